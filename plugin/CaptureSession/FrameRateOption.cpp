#include "CaptureSession/FrameRateOption.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>

#if defined(_WIN32) || !defined(__SIZEOF_INT128__)
#include <boost/multiprecision/cpp_int.hpp>
#endif

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

// FFmpeg's bound on the terms of a parsed video rate, and DirectShow's time unit.
constexpr std::uint64_t kMaxRateTerm = 1001000;
constexpr std::uint64_t kUnitsPerSecond = 10000000;

// Products of a 64-bit interval and a rate's terms need more than 64 bits: a driver may report
// any REFERENCE_TIME.
// MSVC has no 128-bit integer; GCC's is much the faster where it exists.
#if !defined(_WIN32)
#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Wide;
#else
typedef boost::multiprecision::uint128_t Wide;
#endif
#else
typedef boost::multiprecision::uint128_t Wide;
#endif

struct Fraction {
    std::uint64_t num;
    std::uint64_t den;
};

struct Bracket {
    Fraction below; // the largest fraction <= the target, 0/1 when none
    Fraction above; // the smallest fraction > the target, 1/0 when none
};

// The neighbours of a/b (a, b > 0) among the fractions whose terms are at most kMaxRateTerm: a
// Stern-Brocot descent taking each run of steps to one side at once. Every fraction strictly
// between two Stern-Brocot neighbours has terms at least those of their mediant, so once the
// mediant is out of bounds the two are the answer.
Bracket Neighbours(std::uint64_t a, std::uint64_t b)
{
    const Wide wa = a;
    const Wide wb = b;
    Fraction low{0, 1};
    Fraction high{1, 0};
    for (;;) {
        const std::uint64_t mediantNum = low.num + high.num;
        const std::uint64_t mediantDen = low.den + high.den;
        if (mediantNum > kMaxRateTerm || mediantDen > kMaxRateTerm)
            break;
        const Wide lowGap = wa * low.den - Wide(low.num) * wb; // b*a*(x - low), >= 0
        const Wide highGap = Wide(high.num) * wb - wa * high.den; // b*a*(high - x), > 0
        if (Wide(mediantNum) * wb <= wa * mediantDen) {
            // low + k*high stays <= x for k <= lowGap / highGap.
            std::uint64_t steps = static_cast<std::uint64_t>(lowGap / highGap);
            if (high.num != 0 && steps > (kMaxRateTerm - low.num) / high.num)
                steps = (kMaxRateTerm - low.num) / high.num;
            if (high.den != 0 && steps > (kMaxRateTerm - low.den) / high.den)
                steps = (kMaxRateTerm - low.den) / high.den;
            low.num += steps * high.num;
            low.den += steps * high.den;
        } else {
            // high + k*low stays > x for k * lowGap < highGap.
            std::uint64_t steps = kMaxRateTerm;
            if (lowGap != 0 && (highGap - 1) / lowGap < Wide(steps))
                steps = static_cast<std::uint64_t>((highGap - 1) / lowGap);
            if (low.num != 0 && steps > (kMaxRateTerm - high.num) / low.num)
                steps = (kMaxRateTerm - high.num) / low.num;
            if (steps > (kMaxRateTerm - high.den) / low.den)
                steps = (kMaxRateTerm - high.den) / low.den;
            high.num += steps * low.num;
            high.den += steps * low.den;
        }
    }
    return Bracket{low, high};
}

// The simplest fraction in (a1/b1, a2/b2] (all terms > 0, a1/b1 < a2/b2), 0/1 when its terms
// pass kMaxRateTerm. It has the smallest numerator and the smallest denominator of every fraction
// in the range, so when it is out of bounds so is every other. The first Stern-Brocot node inside
// the range, found by runs of steps.
Fraction Simplest(std::uint64_t a1, std::uint64_t b1, std::uint64_t a2, std::uint64_t b2)
{
    const Fraction none{0, 1};
    Fraction low{0, 1};
    Fraction high{1, 0};
    for (;;) {
        const Fraction mediant{low.num + high.num, low.den + high.den};
        if (mediant.num > kMaxRateTerm || mediant.den > kMaxRateTerm)
            return none;
        if (Wide(mediant.num) * b1 <= Wide(a1) * mediant.den) {
            // Skip every node low + k*high that is still at or below the lower end.
            const Wide gap = Wide(a1) * low.den - Wide(low.num) * b1;
            const Wide step = Wide(high.num) * b1 - Wide(a1) * high.den;
            const std::uint64_t steps = static_cast<std::uint64_t>(std::min<Wide>(gap / step, 2 * kMaxRateTerm));
            low.num += steps * high.num;
            low.den += steps * high.den;
        } else if (Wide(mediant.num) * b2 > Wide(a2) * mediant.den) {
            // Skip every node high + k*low that is still above the upper end.
            const Wide gap = Wide(high.num) * b2 - Wide(a2) * high.den;
            const Wide step = Wide(a2) * low.den - Wide(low.num) * b2;
            const std::uint64_t steps = static_cast<std::uint64_t>(std::min<Wide>((gap - 1) / step, 2 * kMaxRateTerm));
            high.num += steps * low.num;
            high.den += steps * low.den;
        } else {
            return mediant;
        }
    }
}

// The simplest text FFmpeg reads back as the interval: a fraction in (10^7/(interval+1), 10^7/interval].
Fraction SimplestOfInterval(std::uint64_t interval)
{
    return Simplest(kUnitsPerSecond, interval + 1, kUnitsPerSecond, interval);
}

// FFmpeg's truncated interval of a fraction with bounded terms; 0 for none.
std::uint64_t IntervalOf(const Fraction& rate)
{
    if (rate.num == 0 || rate.den == 0)
        return 0;
    return kUnitsPerSecond * rate.den / rate.num;
}

std::string Text(long long num, long long den)
{
    std::ostringstream text;
    text << num << "/" << den;
    return text.str();
}

// Whether some text comes back from FFmpeg as exactly this interval.
bool Openable(std::uint64_t interval)
{
    return SimplestOfInterval(interval).num != 0;
}

boost::rational<long long> RateOfInterval(std::uint64_t interval)
{
    return boost::rational<long long>(static_cast<long long>(kUnitsPerSecond), static_cast<long long>(interval));
}

} // namespace

long long FFmpegInterval(const boost::rational<long long>& rate)
{
    if (rate.numerator() <= 0 || rate.denominator() <= 0)
        return 0;
    const Wide interval =
        Wide(kUnitsPerSecond) * static_cast<std::uint64_t>(rate.denominator()) / static_cast<std::uint64_t>(rate.numerator());
    constexpr long long kLongest = std::numeric_limits<long long>::max();
    return interval > Wide(kLongest) ? kLongest : static_cast<long long>(interval);
}

std::optional<std::string> FrameRateOption(const boost::rational<long long>& rate)
{
    const long long num = rate.numerator();
    const long long den = rate.denominator();
    if (num <= 0 || den <= 0)
        return std::nullopt;
    if (static_cast<std::uint64_t>(num) <= kMaxRateTerm && static_cast<std::uint64_t>(den) <= kMaxRateTerm)
        return Text(num, den);
    const long long interval = FFmpegInterval(rate);
    if (interval <= 0)
        return std::nullopt;
    // Past this no bounded fraction is slow enough, and interval + 1 stays in range.
    if (static_cast<std::uint64_t>(interval) > kUnitsPerSecond * kMaxRateTerm)
        return std::nullopt;
    const Fraction simplest = SimplestOfInterval(static_cast<std::uint64_t>(interval));
    if (simplest.num == 0)
        return std::nullopt;
    return Text(static_cast<long long>(simplest.num), static_cast<long long>(simplest.den));
}

boost::rational<long long> OpenableEdgeRate(long long edge, long long otherEdge)
{
    // A negative bound gives a negative rate, which the host's filter leaves out.
    if (edge == 0)
        return boost::rational<long long>(0);
    if (edge < 0)
        return boost::rational<long long>(static_cast<long long>(kUnitsPerSecond), edge);
    const std::uint64_t from = static_cast<std::uint64_t>(edge);
    if (otherEdge <= 0 || (from <= kUnitsPerSecond * kMaxRateTerm && Openable(from)))
        return RateOfInterval(from);
    const std::uint64_t to = static_cast<std::uint64_t>(otherEdge);
    if (to > from) {
        // Longer intervals, lower rates: the largest rate below 10^7/edge.
        const std::uint64_t nearest = IntervalOf(Neighbours(kUnitsPerSecond, from).below);
        if (nearest != 0 && nearest <= to)
            return RateOfInterval(nearest);
    } else if (to < from) {
        // Shorter intervals, higher rates: the smallest rate above 10^7/(edge+1).
        const std::uint64_t nearest = IntervalOf(Neighbours(kUnitsPerSecond, from + 1).above);
        if (nearest != 0 && nearest >= to)
            return RateOfInterval(nearest);
    }
    return RateOfInterval(from);
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
