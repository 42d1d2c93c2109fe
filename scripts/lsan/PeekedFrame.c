/* Reads a few packets from FFmpeg's lavfi input and closes the input. With the argument "two"
 * the graph has two outputs, and FFmpeg 5.1 leaks the frame the input peeked on the output it
 * did not choose; with one output FFmpeg leaks nothing. With the argument "leak" the program
 * also forgets to unreference one packet, as a reader missing its av_packet_unref would.
 * Exit status 0 when every step worked. */
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    int leak = 0;
    int two = 0;
    for (int i = 1; i < argc; ++i) {
        leak |= strcmp(argv[i], "leak") == 0;
        two |= strcmp(argv[i], "two") == 0;
    }
    avdevice_register_all();
    AVDictionary* options = NULL;
    av_dict_set(&options, "graph",
                two ? "testsrc=size=64x48:rate=30[out0];sine=frequency=440[out1]" : "testsrc=size=64x48:rate=30[out0]",
                0);
    AVFormatContext* input = NULL;
    const int opened = avformat_open_input(&input, "", av_find_input_format("lavfi"), &options);
    av_dict_free(&options);
    if (opened < 0) {
        fprintf(stderr, "PeekedFrame: the lavfi input does not open\n");
        return 2;
    }
    for (int i = 0; i < 6; ++i) {
        AVPacket packet;
        memset(&packet, 0, sizeof packet);
        if (av_read_frame(input, &packet) < 0) {
            fprintf(stderr, "PeekedFrame: no packet %d\n", i);
            avformat_close_input(&input);
            return 3;
        }
        if (leak && i == 2)
            continue;
        av_packet_unref(&packet);
    }
    avformat_close_input(&input);
    return 0;
}
