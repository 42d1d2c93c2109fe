#pragma once

#include <boost/rational.hpp>

#include <string>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// The dshow input's "framerate" text for a rate the device offers. FFmpeg reads the option as a
// video rate whose terms it bounds by 1001000 (so 10000000/333333 arrives as 1000001/33333) and
// turns it into a frame interval by truncating division; it then asks the device only for
// intervals inside the capability's range, with no slack. A driver's top rate is the range's
// edge, so the rational must be one that comes out as the very interval: the rate itself when
// FFmpeg keeps it exact, else the simplest fraction that truncates to the same interval (one
// exists for every interval up to about three seconds; beyond, the rate goes as it is).
// Any thread.
std::string FrameRateOption(const boost::rational<long long>& rate);

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
