/*
 * Runs a filter graph given as text and hands out its frames one at a time. Open builds the graph
 * around a buffer sink, links the text's "out0" output to it and configures the whole; only then
 * can Next pull frames from the sink. The graph owns the sink, so the destructor frees just the
 * graph, also when Open gives up halfway.
 */
#include "FilterSource.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/mem.h>
}

namespace Emulation {
namespace CaptureSources {

std::unique_ptr<FilterSource> FilterSource::Open(const std::string& text, int& error)
{
    std::unique_ptr<FilterSource> source(new FilterSource);
    source->graph = avfilter_graph_alloc();
    if (source->graph == nullptr) {
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    source->graph->nb_threads = 1;
    error = avfilter_graph_create_filter(
        &source->sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, source->graph);
    if (error < 0)
        return nullptr;
    AVFilterInOut* open = avfilter_inout_alloc();
    if (open == nullptr) {
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    open->name = av_strdup("out0");
    open->filter_ctx = source->sink;
    open->pad_idx = 0;
    open->next = nullptr;
    AVFilterInOut* unconnected = nullptr;
    error = avfilter_graph_parse_ptr(source->graph, text.c_str(), &open, &unconnected, nullptr);
    // Whatever the parser couldn't link stays in these lists. A text with a second output or an
    // unfed input can parse without an error, so it is refused here with EINVAL.
    const bool dangling = open != nullptr || unconnected != nullptr;
    avfilter_inout_free(&open);
    avfilter_inout_free(&unconnected);
    if (error >= 0 && dangling)
        error = AVERROR(EINVAL);
    if (error >= 0)
        error = avfilter_graph_config(source->graph, nullptr);
    if (error < 0)
        return nullptr;
    return source;
}

FilterSource::~FilterSource()
{
    avfilter_graph_free(&graph);
}

int FilterSource::Next(AVFrame& frame)
{
    av_frame_unref(&frame);
    return av_buffersink_get_frame(sink, &frame);
}

AVRational FilterSource::TimeBase() const
{
    return av_buffersink_get_time_base(sink);
}

AVRational FilterSource::SampleAspectRatio() const
{
    const AVRational ratio = av_buffersink_get_sample_aspect_ratio(sink);
    // An unknown ratio comes as 0/1 and is reported as square pixels.
    return ratio.num > 0 ? ratio : AVRational{1, 1};
}

} // namespace CaptureSources
} // namespace Emulation
