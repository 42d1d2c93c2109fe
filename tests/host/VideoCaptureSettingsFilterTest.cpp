/*
 * Checks which frame rates VideoCaptureSettingsFilter::Process offers for a frame size, given a
 * lowest and a highest rate. The first test gives each pair of rates a fresh map and compares the
 * one entry that results, or expects none when no positive rate is left. The second sends several
 * calls through one map, which builds up state: rates for the same size merge, a zero width or
 * height adds nothing, and an entry for another size is left alone.
 */
#include "CaptureUtils/VideoCaptureSettingsFilter.h"

#include <gtest/gtest.h>

#include <vector>

using Quenda::Kestrix::VideoCaptureSettingsFilter;

namespace {

typedef VideoCaptureSettingsFilter::Rate Rate;
typedef VideoCaptureSettingsFilter::SizeRateMap SizeRateMap;

struct FilterCase {
    const char* what;
    std::pair<Rate, Rate> rates;
    std::set<Rate> expected;
};

TEST(VideoCaptureSettingsFilter, OffersBoundsAndTheCommonRatesBetween)
{
    // About 29.97, so the 26 to 29 row must leave it out while the 15 to 30 row offers it just
    // below 30.
    const Rate ntsc(30000, 1001);
    const std::vector<FilterCase> cases = {
        // Intervals 666666 and 333333: just above 15 and just above 30.
        {"15 to 30 by intervals", {Rate(5000000, 333333), Rate(10000000, 333333)},
            {Rate(5000000, 333333), Rate(20), Rate(24), Rate(25), ntsc, Rate(30), Rate(10000000, 333333)}},
        // Lowest first or nothing between: the bounds alone.
        {"reversed", {Rate(30), Rate(15)}, {Rate(15), Rate(30)}},
        {"one rate", {Rate(25), Rate(25)}, {Rate(25)}},
        {"uncommon single", {Rate(7), Rate(7)}, {Rate(7)}},
        {"between commons", {Rate(26), Rate(29)}, {Rate(26), Rate(29)}},
        {"1 to 120", {Rate(1), Rate(120)},
            {Rate(1), Rate(5), Rate(10), Rate(15), Rate(20), Rate(24), Rate(25), ntsc, Rate(30), Rate(50),
                Rate(60), Rate(120)}},
        {"ntsc exact", {ntsc, ntsc}, {ntsc}},
        {"non-positive lowest", {Rate(-5), Rate(12)}, {Rate(5), Rate(10), Rate(12)}},
        {"nothing positive", {Rate(0), Rate(-1)}, {}},
    };
    for (const FilterCase& c : cases) {
        SizeRateMap map;
        VideoCaptureSettingsFilter::Process(640, 480, c.rates, map);
        // An empty set here means no map entry at all, not a size with no rates.
        if (c.expected.empty()) {
            EXPECT_TRUE(map.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(map.size(), 1u) << c.what;
        EXPECT_EQ(map.begin()->first, std::make_pair(640u, 480u)) << c.what;
        EXPECT_EQ(map.begin()->second, c.expected) << c.what;
    }
}

TEST(VideoCaptureSettingsFilter, SameSizeMergesAndOtherEntriesStay)
{
    SizeRateMap map;
    map[{320, 240}] = {Rate(7)};
    VideoCaptureSettingsFilter::Process(1280, 720, {Rate(30), Rate(30)}, map);
    // The union is 10, 15 and 30: the gap between the two calls' ranges is not filled with 20, 24
    // or 25.
    VideoCaptureSettingsFilter::Process(1280, 720, {Rate(10), Rate(15)}, map);
    VideoCaptureSettingsFilter::Process(0, 720, {Rate(10), Rate(15)}, map);
    VideoCaptureSettingsFilter::Process(1280, 0, {Rate(10), Rate(15)}, map);

    const SizeRateMap expected = {
        {{320, 240}, {Rate(7)}},
        {{1280, 720}, {Rate(10), Rate(15), Rate(30)}},
    };
    EXPECT_EQ(map, expected);
}

} // namespace
