/*
 * Paints the test picture and the test sound from position and index alone, so no state carries
 * over between calls. PatternAt picks the colour of one pixel, and both frame writers ask it,
 * which keeps the YUY2 and JPEG pictures alike. Only the JPEG path widens the colours with
 * FullRange.
 */
#include "Pattern.h"

#include "JpegWriter.h"

#include <cmath>

namespace VirtualCapture {
namespace {

struct Yuv {
    BYTE y, u, v;
};

// BT.601 limited range: white, yellow, cyan, green, magenta, red, blue, black.
constexpr Yuv BARS[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                         {106, 202, 222}, {81, 90, 240}, {41, 240, 110}, {16, 128, 128}};
constexpr Yuv WHITE = BARS[0];
constexpr Yuv BLACK = BARS[7];

// Rounds an eighth of the width down to whole cells: 800 gives 100, then 96, so the bars cover 768
// pixels and PatternAt paints the last 32 black. PatternAt divides by the result, so the width
// must be at least 128.
LONG BarWidth(LONG width)
{
    return width / 8 / PATTERN_CELL * PATTERN_CELL;
}

Yuv PatternAt(LONG x, LONG y, LONG width, WORD counter, WORD signature)
{
    if (y < 2 * PATTERN_CELL) {
        const LONG cell = x / PATTERN_CELL;
        if (cell >= PATTERN_BITS)
            return BLACK;
        const WORD value = y < PATTERN_CELL ? counter : signature;
        // Cell 0 tests bit 15 and cell 15 bit 0, so a value of 5 lights cells 13 and 15.
        return (value >> (PATTERN_BITS - 1 - cell)) & 1 ? WHITE : BLACK;
    }
    const LONG bar = x / BarWidth(width);
    return bar < 8 ? BARS[bar] : BLACK;
}

BYTE FullRange(BYTE limited, bool luma)
{
    // Blue's u of 240 maps to 255.5, which would round to 256 and wrap to 0 in a BYTE, so the
    // value is clamped first.
    const double value = luma ? (limited - 16) * 255.0 / 219.0 : (limited - 128) * 255.0 / 224.0 + 128.0;
    return static_cast<BYTE>(std::lround(value < 0 ? 0 : value > 255 ? 255 : value));
}

WORD Crc16(WORD crc, const BYTE* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        crc = static_cast<WORD>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<WORD>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

} // namespace

WORD CapabilitySignature(const VideoCap& cap, LONGLONG interval)
{
    BYTE bytes[20];
    const ULONGLONG fields[4] = {cap.fourcc, static_cast<ULONGLONG>(cap.width), static_cast<ULONGLONG>(cap.height),
                                 static_cast<ULONGLONG>(interval)};
    size_t at = 0;
    // Three fields of 4 bytes and one of 8 fill the 20 bytes exactly.
    for (int f = 0; f < 4; ++f)
        for (int b = 0; b < (f == 3 ? 8 : 4); ++b)
            bytes[at++] = static_cast<BYTE>(fields[f] >> (8 * b));
    return Crc16(0xffff, bytes, at);
}

void FillYuy2Frame(BYTE* data, LONG width, LONG height, LONGLONG frameIndex, WORD signature)
{
    const auto counter = static_cast<WORD>(frameIndex);
    for (LONG row = 0; row < height; ++row) {
        BYTE* line = data + static_cast<size_t>(row) * width * 2;
        // One colour serves two pixels; cells and bars start at multiples of 16, so no pair
        // straddles an edge. The width must be even, or the last pair runs past the row.
        for (LONG x = 0; x < width; x += 2) {
            const Yuv c = PatternAt(x, row, width, counter, signature);
            line[x * 2 + 0] = c.y;
            line[x * 2 + 1] = c.u;
            line[x * 2 + 2] = c.y;
            line[x * 2 + 3] = c.v;
        }
    }
}

std::size_t WriteMjpgFrame(BYTE* data, std::size_t capacity, LONG width, LONG height, LONGLONG frameIndex, WORD signature)
{
    const auto counter = static_cast<WORD>(frameIndex);
    return JpegWriter::Write(data, capacity, width, height, [&](int x, int y) {
        const Yuv c = PatternAt(x, y, width, counter, signature);
        return JpegWriter::Sample{FullRange(c.y, true), FullRange(c.u, false), FullRange(c.v, false)};
    });
}

void FillPcm16(BYTE* data, DWORD frames, WORD channels, LONGLONG firstFrame)
{
    auto* out = reinterpret_cast<SHORT*>(data);
    for (DWORD i = 0; i < frames; ++i) {
        // Keeps the low 16 bits: index 32767 is followed by -32768, and 65535 becomes -1, then 0.
        const auto value = static_cast<SHORT>(static_cast<WORD>(firstFrame + i));
        for (WORD c = 0; c < channels; ++c)
            *out++ = value;
    }
}

} // namespace VirtualCapture
