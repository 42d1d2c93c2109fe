/* Stand-in for libavcodec on the smoke run: a session builds an empty decoder context per stream
 * kind before it is started and frees it when released; nothing is opened or decoded. The
 * context is zeroed storage of the real struct's size. */
#include <libavcodec/avcodec.h>

#include <stdlib.h>

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec)
{
    (void)codec;
    return calloc(1, sizeof(AVCodecContext));
}

void avcodec_free_context(AVCodecContext** context)
{
    if (context) {
        free(*context);
        *context = NULL;
    }
}
