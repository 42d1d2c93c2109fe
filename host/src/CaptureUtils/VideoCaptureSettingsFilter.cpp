#include "CaptureUtils/VideoCaptureSettingsFilter.h"

#include <algorithm>
#include <array>

namespace Quenda {
namespace Kestrix {
namespace {

typedef VideoCaptureSettingsFilter::Rate Rate;

const std::array<Rate, 10> commonRates = {Rate(60), Rate(50), Rate(30), Rate(30000, 1001), Rate(25),
    Rate(24), Rate(20), Rate(15), Rate(10), Rate(5)};

} // namespace

void VideoCaptureSettingsFilter::Process(
    unsigned width, unsigned height, const std::pair<Rate, Rate>& rates, SizeRateMap& map)
{
    if (width == 0 || height == 0)
        return;
    // Strict about the order, as a caller must not rely on the host putting it right: a pair
    // the wrong way round spans no rate, so only its two bounds are offered.
    const Rate lowest = rates.first;
    const Rate highest = rates.second;
    const Rate zero(0);
    if (highest <= zero && lowest <= zero)
        return;

    std::set<Rate> offered;
    if (highest > zero)
        offered.insert(highest);
    if (lowest > zero)
        offered.insert(lowest);
    for (const Rate& rate : commonRates) {
        if (rate >= lowest && rate <= highest)
            offered.insert(rate);
    }
    map[std::make_pair(width, height)].insert(offered.begin(), offered.end());
}

} // namespace Kestrix
} // namespace Quenda
