/*
 * Maps the ChannelLayout enumeration to FFmpeg's channel bit masks and derives the channel count
 * from the mask. The table is indexed by the enumerator's value, so a new layout must be added at
 * the same position in both.
 */
#include "Format/ChannelLayout.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <array>
#include <bitset>

namespace Quenda {
namespace Proc {
namespace {

// Indexed by ChannelLayout; the order of FFmpeg's declarations.
const std::array<std::uint64_t, 29> masks = {
    0,
    AV_CH_LAYOUT_MONO,
    AV_CH_LAYOUT_STEREO,
    AV_CH_LAYOUT_2POINT1,
    AV_CH_LAYOUT_2_1,
    AV_CH_LAYOUT_SURROUND,
    AV_CH_LAYOUT_3POINT1,
    AV_CH_LAYOUT_4POINT0,
    AV_CH_LAYOUT_4POINT1,
    AV_CH_LAYOUT_2_2,
    AV_CH_LAYOUT_QUAD,
    AV_CH_LAYOUT_5POINT0,
    AV_CH_LAYOUT_5POINT1,
    AV_CH_LAYOUT_5POINT0_BACK,
    AV_CH_LAYOUT_5POINT1_BACK,
    AV_CH_LAYOUT_6POINT0,
    AV_CH_LAYOUT_6POINT0_FRONT,
    AV_CH_LAYOUT_HEXAGONAL,
    AV_CH_LAYOUT_6POINT1,
    AV_CH_LAYOUT_6POINT1_BACK,
    AV_CH_LAYOUT_6POINT1_FRONT,
    AV_CH_LAYOUT_7POINT0,
    AV_CH_LAYOUT_7POINT0_FRONT,
    AV_CH_LAYOUT_7POINT1,
    AV_CH_LAYOUT_7POINT1_WIDE,
    AV_CH_LAYOUT_7POINT1_WIDE_BACK,
    AV_CH_LAYOUT_OCTAGONAL,
    AV_CH_LAYOUT_HEXADECAGONAL,
    AV_CH_LAYOUT_STEREO_DOWNMIX,
};

} // namespace

std::uint64_t ChannelLayoutMask(ChannelLayout layout)
{
    const auto index = static_cast<std::size_t>(layout);
    // Values outside the table, negative ones included, get mask 0, the same as entry 0.
    if (layout < 0 || index >= masks.size())
        return 0;
    return masks[index];
}

// Each channel is one bit in the mask, so counting bits gives the channels: AV_CH_LAYOUT_5POINT1
// has six set and yields 6. An out-of-range layout yields 0.
int ChannelLayoutChannels(ChannelLayout layout)
{
    return static_cast<int>(std::bitset<64>(ChannelLayoutMask(layout)).count());
}

} // namespace Proc
} // namespace Quenda
