/* Stand-in for libavutil on the smoke run: frames and dictionaries a session made before it was
 * started are freed when it is released. A frame is zeroed storage of the real struct's size. */
#include <libavutil/dict.h>
#include <libavutil/frame.h>

#include <stdlib.h>

AVFrame* av_frame_alloc(void)
{
    return calloc(1, sizeof(AVFrame));
}

void av_frame_free(AVFrame** frame)
{
    if (frame) {
        free(*frame);
        *frame = NULL;
    }
}

void av_dict_free(AVDictionary** dictionary)
{
    /* Nothing the smoke run does fills a dictionary. */
    if (dictionary)
        *dictionary = NULL;
}
