#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace VirtualCapture {

// A baseline JPEG of a picture made of flat 8x8 blocks, 4:2:2 as USB webcams send MJPG (one MCU is
// 16x8 pixels: two luma blocks, one of each chroma), full range as JFIF has it. A flat block
// needs its DC coefficient only, so the encoder is a few lines and fast enough for 1080p at
// 30 fps on the streaming thread; the quantiser is 1, so a decoder gives the samples back.
//
// Plain C++ on purpose: the same unit can be compiled on the build machine and the output fed
// to FFmpeg there.
class JpegWriter {
public:
    struct Sample {
        std::uint8_t y, cb, cr; // full range (0..255)
    };
    // The colour of the block whose top-left pixel is (x, y); x is a multiple of 8, y of 8.
    using BlockColour = std::function<Sample(int x, int y)>;

    // Writes the picture into out; returns its length, or 0 when it does not fit in capacity.
    // width must be a multiple of 16, height of 8.
    static std::size_t Write(std::uint8_t* out, std::size_t capacity, int width, int height, const BlockColour& colour);
};

} // namespace VirtualCapture
