#pragma once

#include <boost/rational.hpp>

#include <optional>
#include <string>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// What FFmpeg's dshow input does with a "framerate" text: it reads the rate with its terms
// bounded by 1001000 (10000000/333333, 29.97 fps as a driver gives it, arrives as 1000001/33333)
// and asks the device for the interval den*10^7/num, truncated, accepting a capability only when
// that interval lies within [MinFrameInterval, MaxFrameInterval], with no slack. Some intervals
// have no text at all that comes back as themselves: 1 to 8, 1249999, 1666667, 1999999, 3333334,
// and most intervals past a few seconds. All functions here: any thread.

// The interval, in 100 ns units, the dshow input asks for when given rate's text; 0 for a rate
// of 10^7 frames per second or more (FFmpeg then asks for no interval).
long long FFmpegInterval(const boost::rational<long long>& rate);

// The "framerate" text FFmpeg reads back as the very interval of rate: the rate itself when its
// terms are within FFmpeg's bound, else the fraction nearest below it that is. None when no
// text gives that interval back; the rate is then left out and the size alone selects the
// capability.
std::optional<std::string> FrameRateOption(const boost::rational<long long>& rate);

// The rate to list for one edge of a capability's interval range, edge and otherEdge in 100 ns
// units, both positive: 10^7/edge when a text opens that interval, else the rate of the interval
// nearest the edge, towards otherEdge, that a text opens; 10^7/edge as it is when none inside
// the range does.
boost::rational<long long> OpenableEdgeRate(long long edge, long long otherEdge);

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
