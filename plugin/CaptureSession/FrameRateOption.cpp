#include "CaptureSession/FrameRateOption.h"

#include <sstream>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

// FFmpeg's bound on the terms of a parsed video rate, and DirectShow's time unit.
constexpr long long kMaxRateTerm = 1001000;
constexpr long long kUnitsPerSecond = 10000000;

std::string Text(long long num, long long den)
{
    std::ostringstream text;
    text << num << "/" << den;
    return text.str();
}

} // namespace

std::string FrameRateOption(const boost::rational<long long>& rate)
{
    const long long num = rate.numerator();
    const long long den = rate.denominator();
    if (num <= 0 || den <= 0 || (num <= kMaxRateTerm && den <= kMaxRateTerm))
        return Text(num, den);
    // The interval FFmpeg would compute from the exact rate; wanted: p/q with
    // floor(q * units / p) == interval, that is 1e7/(interval+1) < p/q <= 1e7/interval.
    const long long interval = kUnitsPerSecond * den / num;
    if (interval <= 0)
        return Text(num, den);
    for (long long q = 1; q <= kMaxRateTerm; ++q) {
        const long long p = kUnitsPerSecond * q / interval; // largest p with p/q <= 1e7/interval
        if (p <= 0 || p > kMaxRateTerm)
            continue;
        if (p * (interval + 1) > kUnitsPerSecond * q)
            return Text(p, q);
    }
    return Text(num, den);
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
