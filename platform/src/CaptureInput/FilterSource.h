#pragma once

#include <cstdint>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
}

#include <memory>
#include <string>

namespace Emulation {
namespace CaptureSources {

// A source graph of ours with one output ("[out0]"), pulled frame by frame as fast as it makes
// them. The graph runs on the calling thread only: FFmpeg's slice threads in a device would
// spend cores a real camera does not, and their lock-free hand-over is invisible to TSan.
class FilterSource {
public:
    // Null (error set) when libavfilter refuses the graph.
    static std::unique_ptr<FilterSource> Open(const std::string& graph, int& error);
    ~FilterSource();

    // The next frame into frame (unreferenced first); an FFmpeg error at the end.
    int Next(AVFrame& frame);
    AVRational TimeBase() const;
    AVRational SampleAspectRatio() const;

private:
    FilterSource() = default;

    AVFilterGraph* graph = nullptr;
    AVFilterContext* sink = nullptr;
};

} // namespace CaptureSources
} // namespace Emulation
