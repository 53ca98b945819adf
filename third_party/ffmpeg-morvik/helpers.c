#include "third_party/ffmpeg-morvik/helpers.h"

#include <libavutil/avutil.h>
#include <libavutil/bprint.h>
#include <libavutil/mem.h>

AVRational morvik_time_base_q(void) { return AV_TIME_BASE_Q; }

AVIOContext* qzb_avio_alloc_context(unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                                    int has_read, int has_write, int has_seek) {
  return avio_alloc_context(buffer, buffer_size, write_flag, opaque, has_read ? qzbAVIOReadPacket : NULL,
                            has_write ? qzbAVIOWritePacket : NULL, has_seek ? qzbAVIOSeek : NULL);
}

AVBufferRef* qzb_av_buffer_create(uint8_t* data, size_t size, void* opaque, int flags) {
  return av_buffer_create(data, size, qzbAVBufferFree, opaque, flags);
}

void qzb_avio_context_free(AVIOContext* ctx) {
  if (ctx == NULL) return;
  /* FFmpeg may have replaced the buffer it was given (it resizes it), so the
   * one released is the one the context holds now. */
  av_freep(&ctx->buffer);
  avio_context_free(&ctx);
}

void qzb_set_get_format(AVCodecContext* ctx) { ctx->get_format = qzbGetFormat; }

void qzb_clear_get_format(AVCodecContext* ctx) { ctx->get_format = avcodec_default_get_format; }

void qzb_log_callback(void* ctx, int level, const char* fmt, va_list args) {
  /* Above the low byte FFmpeg carries flags (a colour, AV_LOG_C), not severity. */
  if (level >= 0) level &= 0xff;
  if (level > av_log_get_level()) return;

  AVBPrint buf;
  char* text = NULL;
  av_bprint_init(&buf, 0, AV_BPRINT_SIZE_UNLIMITED);
  av_vbprintf(&buf, fmt, args);
  /* When it cannot make the text, finalize leaves it NULL and the handler gets
   * the empty text; a message cut short for want of memory still comes through. */
  (void)av_bprint_finalize(&buf, &text);
  qzbLogCallback(ctx, level, text);
  av_freep(&text);
}

void qzb_set_log_callback(void) { av_log_set_callback(qzb_log_callback); }

const char* invokeItemNameFunc(const char* (*fn)(void* ctx), void* ctx) { return fn(ctx); }

void invokeFourArgFunc(void (*fn)(uintptr_t, uintptr_t, uintptr_t, uintptr_t), uintptr_t a, uintptr_t b,
                       uintptr_t c, uintptr_t d) {
  fn(a, b, c, d);
}
