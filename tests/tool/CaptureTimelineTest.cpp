#include "Recording/CaptureTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using Kestrix::Capture::CaptureTimeline;

namespace {

constexpr std::int64_t RATE = 48000;
constexpr int PACKET = 1920; // 40 ms, as the emulated microphone delivers
constexpr std::int64_t INTERVAL = 33333;
constexpr std::int64_t SECOND = 1000000;

struct Window {
    std::int64_t at;
    std::int64_t length;
};

struct Case {
    std::string name;
    // Added to every stamp, from 0 up to this (a deterministic spread).
    std::int64_t jitterUs = 0;
    // The worker handles nothing during these; what was captured meanwhile comes in a burst.
    std::vector<Window> holds;
    // Audio packets captured during these never arrive.
    std::vector<Window> losses;
    std::int64_t spanUs = 0;
};

struct Arrival {
    bool video;
    // The instant the object was captured: a frame's, an audio packet's last sample's end.
    std::int64_t capture;
    std::int64_t stamp;
};

bool Inside(const std::vector<Window>& windows, std::int64_t t, std::int64_t& end)
{
    for (const Window& w : windows) {
        if (t >= w.at && t < w.at + w.length) {
            end = w.at + w.length;
            return true;
        }
    }
    return false;
}

// What the session would deliver over five seconds: video at 30 fps and audio in 40 ms packets
// from capture instants that start at 1 s, with the first 300 ms held back as start-up does.
std::vector<Arrival> Deliver(const Case& c)
{
    std::vector<Window> holds = c.holds;
    holds.push_back({1 * SECOND, 300000});
    std::vector<Arrival> arrivals;
    std::uint32_t noise = 12345;
    auto jitter = [&] {
        noise = noise * 1103515245u + 12345u;
        return c.jitterUs > 0 ? static_cast<std::int64_t>((noise >> 8) % static_cast<std::uint32_t>(c.jitterUs)) : 0;
    };
    for (std::int64_t t = 1 * SECOND; t < 6 * SECOND; t += INTERVAL)
        arrivals.push_back({true, t, 0});
    for (std::int64_t end = 1 * SECOND + PACKET * SECOND / RATE; end < 6 * SECOND; end += PACKET * SECOND / RATE) {
        std::int64_t unused = 0;
        if (!Inside(c.losses, end, unused))
            arrivals.push_back({false, end, 0});
    }
    std::sort(arrivals.begin(), arrivals.end(), [](const Arrival& a, const Arrival& b) { return a.capture < b.capture; });
    std::int64_t worker = 0;
    for (Arrival& a : arrivals) {
        std::int64_t holdEnd = 0;
        const std::int64_t ready = Inside(holds, a.capture, holdEnd) ? holdEnd : a.capture + jitter();
        // One object at a time, each a tenth of a millisecond of work.
        worker = std::max(worker + 100, ready);
        a.stamp = worker;
    }
    return arrivals;
}

TEST(CaptureTimeline, SilenceGoesOnlyWhereSamplesAreMissingAndBothStreamsShareOneTimeline)
{
    const std::vector<Case> cases = {
        {"steady", 0, {}, {}},
        {"jitter", 8000, {}, {}},
        {"hold of 120 ms", 3000, {{2 * SECOND, 120000}}, {}},
        {"hold of 250 ms", 3000, {{2 * SECOND, 250000}}, {}},
        {"hold of 400 ms", 3000, {{2 * SECOND, 400000}}, {}},
        {"holds of 150 and 400 ms", 3000, {{1700000, 150000}, {3 * SECOND, 400000}}, {}},
        {"loss of 200 ms", 3000, {}, {{2 * SECOND, 200000}}},
        {"loss of 400 ms", 3000, {}, {{2 * SECOND, 400000}}},
        {"loss of 200 ms, then a hold of 300 ms", 3000, {{3 * SECOND, 300000}}, {{2 * SECOND, 200000}}},
        {"loss of 200 ms, a hold of 300 ms right after it", 3000, {{2200000, 300000}}, {{2 * SECOND, 200000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureTimeline::Settings settings;
        settings.video = true;
        settings.videoIntervalUs = INTERVAL;
        settings.sampleRate = RATE;
        settings.videoTickUs = 1000;
        CaptureTimeline timeline(settings);
        const std::vector<Arrival> arrivals = Deliver(c);
        std::vector<Arrival> videos;
        std::vector<Arrival> audios;
        std::vector<CaptureTimeline::Placement> placed;
        for (const Arrival& a : arrivals) {
            if (a.video) {
                videos.push_back(a);
                timeline.AddVideo(a.stamp);
            } else {
                audios.push_back(a);
                timeline.AddAudio(a.stamp, PACKET);
            }
            for (const auto& p : timeline.Settle(false))
                placed.push_back(p);
        }
        for (const auto& p : timeline.Settle(true))
            placed.push_back(p);

        // Where each object lands in the file minus when it was captured: one constant for
        // video and audio alike, up to the stamps' spread and the container's millisecond.
        std::int64_t least = std::numeric_limits<std::int64_t>::max();
        std::int64_t most = std::numeric_limits<std::int64_t>::min();
        std::int64_t silence = 0;
        std::int64_t audioEnd = 0;
        std::int64_t lastPts = -1;
        std::int64_t placedVideo = 0;
        std::int64_t placedAudio = 0;
        for (const auto& p : placed) {
            if (p.dropped)
                continue;
            std::int64_t offset = 0;
            if (p.kind == CaptureTimeline::Kind::Video) {
                ++placedVideo;
                EXPECT_GT(p.ptsUs, lastPts) << "timestamps must increase";
                lastPts = p.ptsUs;
                offset = p.ptsUs - videos.at(static_cast<std::size_t>(p.sequence)).capture;
            } else {
                ++placedAudio;
                if (placedAudio > 1) {
                    EXPECT_EQ(p.position, audioEnd) << "audio must be sample-continuous";
                }
                audioEnd = p.position + p.silence + p.keep;
                silence += p.silence;
                const std::int64_t fileSample = p.position + p.silence;
                const std::int64_t captured = audios.at(static_cast<std::size_t>(p.sequence)).capture
                    - (PACKET - p.skip) * SECOND / RATE;
                offset = fileSample * SECOND / RATE - captured;
            }
            least = std::min(least, offset);
            most = std::max(most, offset);
        }
        ASSERT_GT(placedVideo, 100);
        ASSERT_GT(placedAudio, 80);
        EXPECT_LE(most - least, c.jitterUs + 2000) << "video and audio drift apart";

        std::int64_t lost = 0;
        for (const Window& w : c.losses) {
            // Whole packets whose end falls in the window.
            const std::int64_t packetUs = PACKET * SECOND / RATE;
            for (std::int64_t end = 1 * SECOND + packetUs; end < 6 * SECOND; end += packetUs)
                lost += end >= w.at && end < w.at + w.length ? PACKET : 0;
        }
        EXPECT_EQ(timeline.Resyncs(), static_cast<std::int64_t>(c.losses.size()));
        EXPECT_NEAR(static_cast<double>(silence), static_cast<double>(lost), static_cast<double>((c.jitterUs + 2000) * RATE / SECOND));
    }
}

TEST(CaptureTimeline, ASpanKeepsItsFramesAndExactlyItsSamplesHoweverTheStampsCame)
{
    for (const Case& c : std::vector<Case>{{"steady", 0, {}, {}, 3 * SECOND}, {"jitter", 8000, {}, {}, 3 * SECOND},
             {"hold of 400 ms", 3000, {{2 * SECOND, 400000}}, {}, 3 * SECOND},
             {"hold at the end", 3000, {{3900000, 300000}}, {}, 3 * SECOND}, {"two seconds", 3000, {}, {}, 2 * SECOND},
             {"a loss of 200 ms", 3000, {}, {{2 * SECOND, 200000}}, 3 * SECOND}}) {
        SCOPED_TRACE(c.name);
        CaptureTimeline::Settings settings;
        settings.video = true;
        settings.videoIntervalUs = INTERVAL;
        settings.sampleRate = RATE;
        settings.videoTickUs = 1000;
        settings.spanUs = c.spanUs;
        CaptureTimeline timeline(settings);
        std::int64_t frames = 0;
        std::int64_t samples = 0;
        std::int64_t lastEnd = 0;
        std::int64_t firstPts = -1;
        auto count = [&](const std::vector<CaptureTimeline::Placement>& placed) {
            for (const auto& p : placed) {
                if (p.dropped)
                    continue;
                if (p.kind == CaptureTimeline::Kind::Video) {
                    ++frames;
                    if (firstPts < 0)
                        firstPts = p.ptsUs;
                    EXPECT_LT(p.ptsUs, c.spanUs);
                    lastEnd = std::max(lastEnd, p.ptsUs + p.durationUs);
                } else {
                    samples += p.silence + p.keep;
                }
            }
        };
        bool received = false;
        for (const Arrival& a : Deliver(c)) {
            if (received)
                break; // the tool stops the devices here
            if (a.video)
                timeline.AddVideo(a.stamp);
            else
                timeline.AddAudio(a.stamp, PACKET);
            count(timeline.Settle(false));
            received = timeline.SpanReceived();
        }
        EXPECT_TRUE(received);
        count(timeline.Settle(true));
        EXPECT_EQ(frames, c.spanUs / INTERVAL);
        EXPECT_EQ(samples, c.spanUs * RATE / SECOND);
        EXPECT_EQ(firstPts, 0) << "video starts with the span";
        EXPECT_EQ(lastEnd, c.spanUs) << "the span's last frame shows until the span ends";
        EXPECT_EQ(timeline.VideoSlotsEmpty(), 0);
    }
}

// A three-second span at 30 fps, with 48 kHz audio or none.
CaptureTimeline::Settings ThreeSecondSpan(bool audio)
{
    CaptureTimeline::Settings settings;
    settings.video = true;
    settings.videoIntervalUs = INTERVAL;
    settings.sampleRate = audio ? static_cast<int>(RATE) : 0;
    settings.videoTickUs = 1000;
    settings.spanUs = 3 * SECOND;
    return settings;
}

// The video frames placed in the file and where the last of them ends.
struct VideoPlaced {
    std::int64_t frames = 0;
    std::int64_t lastEnd = 0;

    void Add(const std::vector<CaptureTimeline::Placement>& placed)
    {
        for (const auto& p : placed) {
            if (!p.dropped && p.kind == CaptureTimeline::Kind::Video) {
                ++frames;
                lastEnd = std::max(lastEnd, p.ptsUs + p.durationUs);
            }
        }
    }
};

TEST(CaptureTimeline, FramesThatComePastTheSpansEndAreCountedAsTheSlotsItWentWithout)
{
    // A worker that falls behind for good near the end: the last five frames of the span and
    // all after them come 150 ms late, so no later frame takes their lateness back; the first
    // of the five still lands inside the span, the other four past its end.
    const CaptureTimeline::Settings settings = ThreeSecondSpan(false);
    CaptureTimeline timeline(settings);
    VideoPlaced placed;
    for (std::int64_t k = 0; k < 120 && !timeline.SpanReceived(); ++k) {
        timeline.AddVideo(SECOND + k * INTERVAL + (k >= 85 ? 150000 : 0));
        placed.Add(timeline.Settle(false));
    }
    placed.Add(timeline.Settle(true));
    EXPECT_EQ(placed.frames, 86);
    EXPECT_EQ(timeline.VideoSlotsEmpty(), 4);
    EXPECT_LE(placed.lastEnd, settings.spanUs);
}

TEST(CaptureTimeline, TheSpansLastFrameShowsUntilTheSpanEnds)
{
    // Audio starts 10 ms after the first frame: that frame still starts the span, the others
    // keep their instants, so all of them sit 10 ms early and the last one must be drawn out.
    const CaptureTimeline::Settings settings = ThreeSecondSpan(true);
    CaptureTimeline timeline(settings);
    VideoPlaced placed;
    std::int64_t nextFrame = SECOND;
    std::int64_t nextPacketEnd = SECOND + 10000 + PACKET * SECOND / RATE;
    while (!timeline.SpanReceived() && nextFrame < 7 * SECOND) {
        if (nextFrame <= nextPacketEnd) {
            timeline.AddVideo(nextFrame);
            nextFrame += INTERVAL;
        } else {
            timeline.AddAudio(nextPacketEnd, PACKET);
            nextPacketEnd += PACKET * SECOND / RATE;
        }
        placed.Add(timeline.Settle(false));
    }
    placed.Add(timeline.Settle(true));
    EXPECT_EQ(placed.frames, 90);
    EXPECT_EQ(placed.lastEnd, settings.spanUs);
}

} // namespace
