// The FFmpeg binding `morvik`: the one header that users of the binding include.
//
// It brings in FFmpeg's public headers (C, so inside extern "C"), which also makes
// FFmpeg's constant macros (AVFMT_NOFILE, AVIO_FLAG_WRITE, AV_LOG_ERROR, ...)
// available, then the binding's own types, the generated enumerations and handle
// types, the generated call wrappers, and the callbacks (custom I/O, buffer
// release, pixel-format choice, logging).
//
// The generated units are included by their path from the project root. When the
// build regenerates them for another FFmpeg, it puts the regenerated copies first
// on the quote-include path, so every includer sees the same set.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/avutil.h>
#include <libavutil/bprint.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "third_party/ffmpeg-morvik/array.h"
#include "third_party/ffmpeg-morvik/avio.h"
#include "third_party/ffmpeg-morvik/enums.gen.h"
#include "third_party/ffmpeg-morvik/ffmpeg.h"
#include "third_party/ffmpeg-morvik/functions.gen.h"
#include "third_party/ffmpeg-morvik/get_format.h"
#include "third_party/ffmpeg-morvik/log.h"
#include "third_party/ffmpeg-morvik/structs.gen.h"
