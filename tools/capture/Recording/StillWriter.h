#pragma once

#include <optional>
#include <string>

struct AVFrame;

namespace Kestrix {
namespace Capture {

class OutputFile;

enum class StillFormat { Png, Jpeg };
// "png", "jpg" and "jpeg"; nothing for any other extension.
std::optional<StillFormat> StillFormatForExtension(const std::string& extension);
constexpr const char* SUPPORTED_STILLS = ".png, .jpg or .jpeg";

// Encodes one video frame with FFmpeg's PNG or JPEG encoder and writes it to the output (which
// the caller commits). Throws RunError.
void WriteStill(OutputFile& output, StillFormat format, const AVFrame& frame);

} // namespace Capture
} // namespace Kestrix
