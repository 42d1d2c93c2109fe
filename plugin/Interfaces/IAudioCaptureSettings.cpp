#include "Interfaces/IAudioCaptureSettings.h"

#include "core/Raise.h"

#include <vector>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

typedef IAudioCaptureSettingsDShow::ChannelLayoutDescription Row;

// Filled during static initialisation, before the host can reach Registrator; never changed.
const std::vector<Row> channelLayouts = {
    {1, Proc::CH_LAYOUT_MONO, "Mono"},
    {2, Proc::CH_LAYOUT_STEREO, "Stereo"},
    {4, Proc::CH_LAYOUT_QUAD, "Quadro"},
    {6, Proc::CH_LAYOUT_5POINT1, "5.1"},
    {8, Proc::CH_LAYOUT_7POINT1, "7.1"},
};

} // namespace

const Row& Row::Find(int channels)
{
    for (const Row& row : channelLayouts) {
        if (row.channels == channels)
            return row;
    }
    KESTRIX_RAISE_LOGIC("Unsupported channel count: " + std::to_string(channels));
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
