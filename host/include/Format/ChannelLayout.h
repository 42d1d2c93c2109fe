#pragma once

#include "Core/HostApi.h"

#include <cstdint>

namespace Quenda {
namespace Proc {

// Named channel layouts, numbered in the order FFmpeg declares its AV_CH_LAYOUT_* masks, with 0
// for no layout. The number is what travels in formats; ChannelLayoutMask gives FFmpeg's mask.
enum ChannelLayout : std::int32_t {
    CH_LAYOUT_NONE = 0,
    CH_LAYOUT_MONO = 1,
    CH_LAYOUT_STEREO = 2,
    CH_LAYOUT_2POINT1 = 3,
    CH_LAYOUT_2_1 = 4,
    CH_LAYOUT_SURROUND = 5,
    CH_LAYOUT_3POINT1 = 6,
    CH_LAYOUT_4POINT0 = 7,
    CH_LAYOUT_4POINT1 = 8,
    CH_LAYOUT_2_2 = 9,
    CH_LAYOUT_QUAD = 10,
    CH_LAYOUT_5POINT0 = 11,
    CH_LAYOUT_5POINT1 = 12,
    CH_LAYOUT_5POINT0_BACK = 13,
    CH_LAYOUT_5POINT1_BACK = 14,
    CH_LAYOUT_6POINT0 = 15,
    CH_LAYOUT_6POINT0_FRONT = 16,
    CH_LAYOUT_HEXAGONAL = 17,
    CH_LAYOUT_6POINT1 = 18,
    CH_LAYOUT_6POINT1_BACK = 19,
    CH_LAYOUT_6POINT1_FRONT = 20,
    CH_LAYOUT_7POINT0 = 21,
    CH_LAYOUT_7POINT0_FRONT = 22,
    CH_LAYOUT_7POINT1 = 23,
    CH_LAYOUT_7POINT1_WIDE = 24,
    CH_LAYOUT_7POINT1_WIDE_BACK = 25,
    CH_LAYOUT_OCTAGONAL = 26,
    CH_LAYOUT_HEXADECAGONAL = 27,
    CH_LAYOUT_STEREO_DOWNMIX = 28,
};

// FFmpeg's AV_CH_LAYOUT_* mask of a layout; 0 for CH_LAYOUT_NONE and unknown values.
QUENDA_HOST_API std::uint64_t ChannelLayoutMask(ChannelLayout layout);
// Number of channels of a layout; 0 for CH_LAYOUT_NONE and unknown values.
QUENDA_HOST_API int ChannelLayoutChannels(ChannelLayout layout);

} // namespace Proc
} // namespace Quenda
