#pragma once

#include "Core/HostApi.h"

#include <boost/rational.hpp>

#include <map>
#include <set>
#include <utility>

namespace Quenda {
namespace Kestrix {

// Decides which frame sizes and rates of a video capability a user is offered.
//
// For one capability (its largest output size and its frame-rate range) Process makes or extends
// the map entry of that size and puts into it:
//   - the highest and the lowest rate of the range;
//   - every common rate lying between them, bounds included:
//     60, 50, 30, 30000/1001, 25, 24, 20, 15, 10 and 5 frames per second.
// Capabilities of one size (the same size in several pixel formats) share one entry, whose rates
// are the union of theirs. The range must come lowest first: a pair the wrong way round spans no
// rate, so it gives its two bounds and no common rate between them. Non-positive rates are not rates:
// such a bound is left out, and a range without any positive rate, like a 0x0 size, adds
// nothing, so no entry is ever left without a rate. Entries already in the map are otherwise
// untouched.
//
// A plain function on the caller's map; any thread, one map per thread.
class QUENDA_HOST_API VideoCaptureSettingsFilter {
public:
    typedef boost::rational<long long> Rate;
    typedef std::map<std::pair<unsigned, unsigned>, std::set<Rate>> SizeRateMap;

    // rates: first the lowest, then the highest rate of the capability.
    static void Process(unsigned width, unsigned height, const std::pair<Rate, Rate>& rates, SizeRateMap& map);
};

} // namespace Kestrix
} // namespace Quenda
