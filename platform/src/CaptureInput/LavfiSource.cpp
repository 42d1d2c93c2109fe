/*
 * Opens FFmpeg's lavfi demuxer on a filter graph passed as its "graph" option, so the url is only
 * a label, and closes it again with an error unless it has exactly one stream.
 */
#include "LavfiSource.h"

namespace Emulation {
namespace CaptureSources {

InputContext OpenLavfi(const std::string& graph, int& error)
{
    error = AVERROR_DEMUXER_NOT_FOUND;
    const AVInputFormat* lavfi = av_find_input_format("lavfi");
    if (lavfi == nullptr)
        return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "graph", graph.c_str(), 0);
    AVFormatContext* context = nullptr;
    error = avformat_open_input(&context, "emulated-camera", lavfi, &options);
    av_dict_free(&options);
    if (error < 0)
        return nullptr;
    if (context->nb_streams != 1) {
        avformat_close_input(&context);
        error = AVERROR_BUG;
        return nullptr;
    }
    return InputContext(context);
}

} // namespace CaptureSources
} // namespace Emulation
