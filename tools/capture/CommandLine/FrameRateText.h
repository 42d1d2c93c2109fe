#pragma once

#include <boost/rational.hpp>

#include <optional>
#include <string>
#include <vector>

namespace Kestrix {
namespace Capture {

typedef boost::rational<long long> FrameRate;

// "30000/1001": exact, as the device offers it.
std::string FractionText(const FrameRate& rate);
// "29.97": at most three decimals, as ffmpeg and v4l2-ctl show rates.
std::string DecimalText(const FrameRate& rate);
// The decimal rounded to three places, for JSON.
double DecimalValue(const FrameRate& rate);
// "29.97 (30000/1001)", or "30 (30/1)": both forms a user may type back.
std::string RateText(const FrameRate& rate);

// The offered rate nearest to wanted when it lies within 0.1 % of it; so 29.97 finds 30000/1001
// and 30 finds 10000000/333333, while an exact fraction always finds itself.
std::optional<FrameRate> MatchRate(const std::vector<FrameRate>& offered, const FrameRate& wanted);

} // namespace Capture
} // namespace Kestrix
