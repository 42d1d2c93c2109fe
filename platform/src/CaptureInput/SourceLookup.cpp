#include "SourceLookup.h"

namespace Emulation {
namespace CaptureInput {

std::optional<VideoSource> FindVideoSource(const std::string&)
{
    return std::nullopt;
}

std::optional<AudioSource> FindAudioSource(const std::string&)
{
    return std::nullopt;
}

} // namespace CaptureInput
} // namespace Emulation
