#pragma once

#include "CaptureSource.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>

namespace Emulation {
namespace CaptureSources {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputContext = std::unique_ptr<AVFormatContext, InputCloser>;

// FFmpeg's lavfi device over a graph of ours, read as fast as it makes frames: rawvideo packets
// of the graph's one output. Null when lavfi refuses the graph (error holds why).
InputContext OpenLavfi(const std::string& graph, int& error);

} // namespace CaptureSources
} // namespace Emulation
