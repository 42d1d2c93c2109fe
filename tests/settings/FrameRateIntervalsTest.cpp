#include "CaptureSession/FrameRateOption.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Quenda::Kestrix::DShow;
using Rate = boost::rational<long long>;

namespace {

constexpr long long kUnits = 10000000;
constexpr long long kMaxTerm = 1001000;

// What FFmpeg 5.1's dshow input makes of a "framerate" text: av_parse_video_rate, then its
// den*10^7/num truncated (libavdevice/dshow.c, dshow_cycle_formats).
long long ParsedInterval(const std::string& text)
{
    AVRational parsed{0, 1};
    if (av_parse_video_rate(&parsed, text.c_str()) < 0 || parsed.num <= 0)
        return -1;
    return static_cast<long long>(parsed.den) * kUnits / parsed.num;
}

// Whether some fraction with terms FFmpeg keeps gives back the interval, by trying every
// denominator: p must lie in (10^7 q/(interval+1), 10^7 q/interval].
bool SomeTextGivesBack(long long interval)
{
    for (long long q = 1; q <= kMaxTerm; ++q) {
        const long long p = std::min(kMaxTerm, kUnits * q / interval);
        if (p >= 1 && p <= kMaxTerm && p * (interval + 1) > kUnits * q)
            return true;
    }
    return false;
}

// Sanitizer builds run every interval through the plug-in's arithmetic but FFmpeg's parser (its
// expression evaluator allocates on every call) on a sample only: the release build reads every
// text through it, and the rest are read by the rule the parser was seen to follow there, that
// a reduced fraction with terms up to 1001000 comes back as itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long long kParseEvery = 61;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr long long kParseEvery = 61;
#else
constexpr long long kParseEvery = 1;
#endif
#else
constexpr long long kParseEvery = 1;
#endif

// The interval of a text FFmpeg keeps exactly: "p/q", reduced, both terms within its bound.
long long KeptInterval(const std::string& text)
{
    long long p = 0;
    long long q = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%lld/%lld%c", &p, &q, &rest) != 2 || p < 1 || q < 1 || p > kMaxTerm || q > kMaxTerm
        || std::gcd(p, q) != 1)
        return -1;
    return q * kUnits / p;
}

struct Finding {
    long long interval;
    std::string what;
};

// Every interval a driver can plausibly report, read back through FFmpeg's own parser. The
// intervals go to several threads: av_parse_video_rate is reentrant, and one thread would take
// half a minute.
TEST(FrameRateIntervals, EveryIntervalComesBackOrIsLeftOut)
{
    std::vector<long long> intervals;
    for (const long long base : {1LL << 31, 1LL << 32, 1000000000000LL})
        for (long long delta = -3; delta <= 3; ++delta)
            intervals.push_back(base + delta);
    intervals.push_back(9223372036854775807LL);
    constexpr long long kExhaustive = 30000000;

    std::mutex mutex;
    std::vector<Finding> findings;
    std::vector<long long> leftOut;
    std::atomic<long long> next{1};
    auto check = [&](long long interval) {
        const std::optional<std::string> text = FrameRateOption(Rate(kUnits, interval));
        if (!text) {
            const std::lock_guard<std::mutex> lock(mutex);
            leftOut.push_back(interval);
            return;
        }
        const long long parsed = interval % kParseEvery == 0 ? ParsedInterval(*text) : KeptInterval(*text);
        if (parsed != interval) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (findings.size() < 20)
                findings.push_back({interval, *text + " comes back as " + std::to_string(parsed)});
        }
    };
    auto work = [&] {
        constexpr long long kChunk = 65536;
        for (;;) {
            const long long first = next.fetch_add(kChunk);
            if (first > kExhaustive)
                return;
            const long long last = std::min(kExhaustive, first + kChunk - 1);
            for (long long interval = first; interval <= last; ++interval)
                check(interval);
        }
    };
    const unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back(work);
    for (std::thread& thread : pool)
        thread.join();
    for (const long long interval : intervals)
        check(interval);

    for (const Finding& finding : findings)
        ADD_FAILURE() << "interval " << finding.interval << ": " << finding.what;
    std::sort(leftOut.begin(), leftOut.end());
    // The intervals no text gives back, each confirmed by trying every denominator.
    for (const long long interval : {1LL, 2LL, 3LL, 4LL, 5LL, 6LL, 7LL, 8LL, 1249999LL, 1666667LL, 1999999LL, 3333334LL})
        EXPECT_TRUE(std::binary_search(leftOut.begin(), leftOut.end(), interval)) << interval;
    for (const long long interval : {1LL, 8LL, 1249999LL, 1666667LL, 3333334LL})
        EXPECT_FALSE(SomeTextGivesBack(interval)) << interval;
    EXPECT_TRUE(SomeTextGivesBack(9)) << "the first interval a text gives back";
    EXPECT_FALSE(std::binary_search(leftOut.begin(), leftOut.end(), 9LL));
    // Beyond 10^7 * 1001000 no bounded fraction is slow enough: huge intervals are left out,
    // without overflowing on the way.
    EXPECT_TRUE(std::binary_search(leftOut.begin(), leftOut.end(), 9223372036854775807LL));
    for (const long long interval : leftOut) {
        if (interval > kExhaustive)
            continue;
        const long long sampleEvery = 997;
        if (interval <= 8 || interval % sampleEvery == 0) {
            EXPECT_FALSE(SomeTextGivesBack(interval)) << interval;
        }
    }
}

// A capability's edge whose interval no text gives back is listed as the nearest interval inside
// its range that one does, so the listed rate opens that capability; a range with none keeps
// the driver's rate, and the option then leaves the rate out.
TEST(FrameRateIntervals, EdgesAreListedAtTheNearestIntervalThatOpens)
{
    const struct {
        long long edge;
        long long otherEdge;
        long long listed; // the interval of the listed rate; 0: the nearest found by trying each
    } cases[] = {
        {333333, 666666, 333333},
        {1666667, 10000000, 0},
        {1666667, 1000000, 0},
        {1666667, 1666667, 1666667},
        {1, 400000, 9},
        {1, 5, 1},
        {8, 1, 8},
        {1249999, 2000000, 0},
        {1249999, 1000000, 0},
        {3333334, 5000000, 0},
        {3333334, 3333333, 3333333},
        {1999999, 1999999, 1999999},
        {1000000000000LL, 2000000000000LL, 1000000000000LL},
        {9223372036854775807LL, 1, 10010000000000LL},
        {9223372036854775807LL, 9223372036854775806LL, -1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.edge) + " towards " + std::to_string(test.otherEdge));
        const Rate rate = OpenableEdgeRate(test.edge, test.otherEdge);
        long long listed = test.listed;
        if (listed == 0) {
            const long long step = test.otherEdge > test.edge ? 1 : -1;
            for (long long interval = test.edge; listed == 0; interval += step) {
                if (SomeTextGivesBack(interval))
                    listed = interval;
            }
            EXPECT_NE(listed, test.edge);
        }
        if (listed < 0) {
            EXPECT_EQ(rate, Rate(kUnits, test.edge));
            EXPECT_FALSE(FrameRateOption(rate).has_value());
            continue;
        }
        EXPECT_EQ(rate, Rate(kUnits, listed));
        const std::optional<std::string> text = FrameRateOption(rate);
        if (listed == test.edge && !SomeTextGivesBack(test.edge)) {
            EXPECT_FALSE(text.has_value());
            continue;
        }
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(ParsedInterval(*text), listed) << *text;
    }
    // Rates FFmpeg keeps exact pass as they are.
    EXPECT_EQ(FrameRateOption(Rate(30000, 1001)), std::optional<std::string>("30000/1001"));
    EXPECT_EQ(FrameRateOption(Rate(25)), std::optional<std::string>("25/1"));
    EXPECT_EQ(FFmpegInterval(Rate(30000, 1001)), 333666);
    EXPECT_EQ(FFmpegInterval(Rate(1, 9223372036854775807LL)), 9223372036854775807LL);
}

} // namespace
