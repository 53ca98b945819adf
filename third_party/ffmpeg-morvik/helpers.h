/* Small native functions for what C++ cannot take from FFmpeg's headers directly
 * (value macros written as C compound literals, a callback with a va_list), the
 * functions that put the binding's entry points into FFmpeg's structures and
 * settings, and the entry points themselves.
 *
 * The entry points have C linkage and FFmpeg's callback signatures, so their own
 * addresses are what FFmpeg stores and calls: no forwarding function stands
 * between FFmpeg and them. They are defined on the C++ side (avio.cpp,
 * get_format.cpp, log.cpp). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <libavcodec/avcodec.h>
#include <libavformat/avio.h>
#include <libavutil/buffer.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>

/* AV_TIME_BASE_Q. */
AVRational morvik_time_base_q(void);

/* ------------------------------------------------------------------------
 * Entry points. For I/O and buffer release, opaque is a key of the binding's
 * registration table; a value that is not a live key of the matching kind is
 * answered as an empty registration. */

/* read_packet: the registered read function's byte count; 0 bytes and a missing
 * function give AVERROR_EOF. */
int qzbAVIOReadPacket(void* opaque, uint8_t* buf, int buf_size);
/* write_packet: the registered write function's result; a missing function
 * gives AVERROR_EOF. The buffer is not const in this FFmpeg's signature. */
int qzbAVIOWritePacket(void* opaque, uint8_t* buf, int buf_size);
/* seek: the registered seek function's result; a missing function gives
 * AVERROR_EOF. */
int64_t qzbAVIOSeek(void* opaque, int64_t offset, int whence);
/* free of av_buffer_create: calls the registered release function, then deletes
 * the key. */
void qzbAVBufferFree(void* opaque, uint8_t* data);
/* get_format: the format that the chooser registered for the context picks, or
 * the first one offered without a registration. */
enum AVPixelFormat qzbGetFormat(struct AVCodecContext* ctx, const enum AVPixelFormat* fmt);
/* Hands one formatted log message to the log handler, when one is set. */
void qzbLogCallback(void* ctx, int64_t level, char* text);

/* ------------------------------------------------------------------------
 * Native functions. */

/* avio_alloc_context with the binding's entry points in the slots whose flag is
 * non-zero and NULL in the others. */
AVIOContext* qzb_avio_alloc_context(unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                                    int has_read, int has_write, int has_seek);
/* av_buffer_create with qzbAVBufferFree as the release function. */
AVBufferRef* qzb_av_buffer_create(uint8_t* data, size_t size, void* opaque, int flags);
/* Releases a context made by qzb_avio_alloc_context and its current buffer;
 * nothing for NULL. */
void qzb_avio_context_free(AVIOContext* ctx);
/* Puts qzbGetFormat into the context's get_format. */
void qzb_set_get_format(AVCodecContext* ctx);
/* Puts FFmpeg's own chooser, avcodec_default_get_format, back into the context's
 * get_format: a decoder calls get_format without testing it, so an empty slot
 * would crash the next format negotiation. */
void qzb_clear_get_format(AVCodecContext* ctx);
/* The log callback: drops flag bits and messages above FFmpeg's log level,
 * formats the message and hands it to qzbLogCallback. */
void qzb_log_callback(void* ctx, int level, const char* fmt, va_list args);
/* Installs qzb_log_callback as FFmpeg's log callback. */
void qzb_set_log_callback(void);
/* Calls a class's item_name function on a context. */
const char* invokeItemNameFunc(const char* (*fn)(void* ctx), void* ctx);
/* Calls fn with the four values. */
void invokeFourArgFunc(void (*fn)(uintptr_t, uintptr_t, uintptr_t, uintptr_t), uintptr_t a, uintptr_t b,
                       uintptr_t c, uintptr_t d);

#ifdef __cplusplus
}
#endif
