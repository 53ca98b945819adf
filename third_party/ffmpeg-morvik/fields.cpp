// Hand-written accessors over fields that the generated family leaves out: the
// quantisation matrices of a codec context (uint16_t runs of 64 coefficients) and
// the plane pointers of a frame (uint8_t **). Each gives the absent view for a NULL
// field and has no setter.
#include "third_party/ffmpeg-morvik/fields.h"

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

}  // namespace morvik
