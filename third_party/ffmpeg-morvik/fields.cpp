// Hand-written accessors over fields that the generated family leaves out: the
// quantisation matrices of a codec context (uint16_t runs of 64 coefficients) and
// the plane pointers of a frame (uint8_t **), each giving the absent view for a
// NULL field and having no setter; and a class's item_name function.
#include "third_party/ffmpeg-morvik/fields.h"

#include "third_party/ffmpeg-morvik/helpers.h"
#include "third_party/ffmpeg-morvik/structs.gen.h"

namespace morvik {

namespace {

Array<std::uint16_t> matrixView(std::uint16_t* matrix) {
  if (matrix == nullptr) return {};
  return ToUint16Array(matrix);
}

}  // namespace

Array<std::uint16_t> AVCodecContext::IntraMatrix() const { return matrixView(ptr->intra_matrix); }

Array<std::uint16_t> AVCodecContext::InterMatrix() const { return matrixView(ptr->inter_matrix); }

Array<std::uint16_t> AVCodecContext::ChromaIntraMatrix() const {
  return matrixView(ptr->chroma_intra_matrix);
}

Array<void*> AVFrame::ExtendedData() const {
  if (ptr->extended_data == nullptr) return {};
  return ToUint8PtrArray(ptr->extended_data);
}

ItemNameFunc AVClass::ItemName() const {
  // Read now: a later change of the class's field does not reach this function.
  const auto fn = ptr->item_name;
  return [fn](void* ctx) {
    // A class without item_name names nothing, rather than calling NULL.
    if (fn == nullptr) return CStr();
    return wrapStaticCStr(invokeItemNameFunc(fn, ctx));
  };
}

}  // namespace morvik
