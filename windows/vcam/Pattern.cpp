#include "Pattern.h"

#include <cmath>

namespace VirtualCapture {
namespace {

struct Yuv {
    BYTE y, u, v;
};

// BT.601 limited range: white, yellow, cyan, green, magenta, red, blue, black.
constexpr Yuv BARS[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                         {106, 202, 222}, {81, 90, 240}, {41, 240, 110}, {16, 128, 128}};
constexpr LONG BAND_LINES = 8;
constexpr double TONE_HZ = 440.0;
constexpr double TONE_AMPLITUDE = 8000.0;

} // namespace

void FillYuy2Frame(BYTE* data, LONG width, LONG height, LONGLONG frameIndex)
{
    const LONG bandTop = static_cast<LONG>(frameIndex % height);
    for (LONG row = 0; row < height; ++row) {
        BYTE* line = data + static_cast<size_t>(row) * width * 2;
        const bool band = row >= bandTop && row < bandTop + BAND_LINES;
        for (LONG x = 0; x < width; x += 2) {
            const Yuv c = band ? BARS[0] : BARS[x * 8 / width];
            line[x * 2 + 0] = c.y;
            line[x * 2 + 1] = c.u;
            line[x * 2 + 2] = c.y;
            line[x * 2 + 3] = c.v;
        }
    }
}

void FillPcm16(BYTE* data, DWORD frames, WORD channels, DWORD sampleRate, LONGLONG firstFrame)
{
    auto* out = reinterpret_cast<SHORT*>(data);
    const double step = 2.0 * 3.14159265358979323846 * TONE_HZ / sampleRate;
    for (DWORD i = 0; i < frames; ++i) {
        const double phase = std::fmod(static_cast<double>(firstFrame + i) * step, 2.0 * 3.14159265358979323846);
        const auto value = static_cast<SHORT>(std::lround(TONE_AMPLITUDE * std::sin(phase)));
        for (WORD c = 0; c < channels; ++c)
            *out++ = value;
    }
}

} // namespace VirtualCapture
