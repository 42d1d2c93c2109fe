/*
 * Writes frame rates as text and finds the offered rate that a wanted one stands for. Rates stay
 * exact rationals, and doubles serve only for decimals and distances. MatchRate therefore returns
 * a rate from the offered list, not a rounded value.
 */
#include "CommandLine/FrameRateText.h"

#include <cmath>
#include <cstdio>

namespace Kestrix {
namespace Capture {
namespace {

constexpr double MATCH_TOLERANCE = 0.001;

double ToDouble(const FrameRate& rate)
{
    return static_cast<double>(rate.numerator()) / static_cast<double>(rate.denominator());
}

} // namespace

std::string FractionText(const FrameRate& rate)
{
    return std::to_string(rate.numerator()) + "/" + std::to_string(rate.denominator());
}

std::string DecimalText(const FrameRate& rate)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", ToDouble(rate));
    std::string decimal = text;
    const auto point = decimal.find('.');
    // 30/1 goes from "30.000" to "30." to "30"; without a point, stripping zeros would eat into
    // the whole number.
    if (point != std::string::npos) {
        decimal.erase(decimal.find_last_not_of('0') + 1);
        if (decimal.back() == '.')
            decimal.pop_back();
    }
    return decimal;
}

double DecimalValue(const FrameRate& rate)
{
    return std::round(ToDouble(rate) * 1000.0) / 1000.0;
}

std::string RateText(const FrameRate& rate)
{
    return DecimalText(rate) + " (" + FractionText(rate) + ")";
}

std::optional<FrameRate> MatchRate(const std::vector<FrameRate>& offered, const FrameRate& wanted)
{
    std::optional<FrameRate> best;
    double bestDistance = 0;
    const double target = ToDouble(wanted);
    for (const FrameRate& rate : offered) {
        if (rate == wanted)
            return rate;
        // Keeps zero from becoming the divisor below.
        if (rate <= 0)
            continue;
        const double distance = std::abs(ToDouble(rate) - target) / ToDouble(rate);
        // For 29.97 wanted, 30000/1001 is about 0.000001 away. On a tie the earlier offer stays.
        if (distance <= MATCH_TOLERANCE && (!best || distance < bestDistance)) {
            best = rate;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace Capture
} // namespace Kestrix
