/* Small native functions for what C++ cannot take from FFmpeg's headers directly:
 * value macros written as C compound literals. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#include <libavutil/rational.h>

/* AV_TIME_BASE_Q. */
AVRational morvik_time_base_q(void);

#ifdef __cplusplus
}
#endif
