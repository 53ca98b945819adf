// A decoder's choice of pixel format (the get_format callback of a codec context)
// served by a function of the program: AVCodecContext::SetGetFormat registers one
// for a context and ClearGetFormat removes it.
//
// The registry is keyed by the context's address, which is the address FFmpeg
// asks with, except in a frame-threaded decoder: its threads ask with their own
// copies of the context, which have no registration. Decode with one thread or
// slice threads when a chooser must be heard.
//
// Included by structs.gen.h, whose AVCodecContext declares those two members, so
// it names the handle type without defining it.
#pragma once

#include <functional>
#include <vector>

#include "third_party/ffmpeg-morvik/enums.gen.h"

namespace morvik {

class AVCodecContext;

// Given the context it was registered for and the formats that the decoder offers
// (in the decoder's order, without the closing AV_PIX_FMT_NONE), gives the format
// to decode to. Runs on the thread that decodes, with no lock of the binding held.
using GetFormatFunc = std::function<AVPixelFormat(AVCodecContext ctx, std::vector<AVPixelFormat> formats)>;

}  // namespace morvik
