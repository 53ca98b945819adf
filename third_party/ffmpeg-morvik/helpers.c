#include "third_party/ffmpeg-morvik/helpers.h"

#include <libavutil/avutil.h>

AVRational morvik_time_base_q(void) { return AV_TIME_BASE_Q; }
