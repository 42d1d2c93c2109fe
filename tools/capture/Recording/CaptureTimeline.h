#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace Kestrix {
namespace Capture {

// Places what the session delivered on one timeline of capture instants, shared by video and
// audio. The session stamps an object when its worker handles it, so a stamp is never early
// but late by however long the worker was held: after a hold the objects that waited come in
// a burst with nearly one stamp, and the first objects come in such a burst from start-up.
// An object's capture instant is therefore estimated as the least, over the objects that
// follow it within a window, of their stamp minus the media between (samples, or frame
// intervals). Samples lost on the way show as a lasting excess of stamp over position, which
// no later object takes back; a burst catches up within the window. An object is placed
// once a stamp its stream's lookahead past its own arrived (or at the end).
//
// Pure bookkeeping: no clock, no thread. Called on the writer's thread only.
class CaptureTimeline {
public:
    // Audio waits longer: a gap is filled only when its excess outlasts the burst that follows a
    // hold, and on a loaded machine that burst drains slowly. Audio objects are small; frames
    // wait less, since a misjudged frame only moves, nothing is inserted for it.
    static constexpr std::int64_t VIDEO_LOOKAHEAD_US = 300000;
    static constexpr std::int64_t AUDIO_LOOKAHEAD_US = 1000000;
    // A gap between where an audio object belongs and where the samples before it end is
    // filled with silence only beyond this: the estimates of two neighbours differ by the
    // scheduling noise of their least-late successors.
    static constexpr std::int64_t GAP_TOLERANCE_US = 20000;

    struct Settings {
        bool video = false;
        // The nominal video frame interval.
        std::int64_t videoIntervalUs = 0;
        // 0 when there is no audio.
        int sampleRate = 0;
        // The span to keep from the common start; 0 for all of it.
        std::int64_t spanUs = 0;
        // The container's time resolution for video: successive frames are at least one apart.
        std::int64_t videoTickUs = 1;
    };

    enum class Kind { Video, Audio };

    struct Placement {
        Kind kind = Kind::Video;
        // The object's index among the arrivals of its kind.
        std::int64_t sequence = 0;
        // Video: the frame's time in the file, microseconds from the common start.
        std::int64_t ptsUs = 0;
        std::int64_t durationUs = 0;
        // Audio: silence to write first, then `keep` of the object's samples from `skip`, the
        // first of all (silence included) at file sample `position`.
        std::int64_t silence = 0;
        int skip = 0;
        int keep = 0;
        std::int64_t position = 0;
        // Outside the span (before the common start or after its end): write nothing.
        bool dropped = false;
    };

    explicit CaptureTimeline(const Settings& settings);

    // Arrivals, in the order the session delivered them, with the session's stamps.
    void AddVideo(std::int64_t stampUs);
    void AddAudio(std::int64_t stampUs, int samples);

    // The objects whose place is settled, in file order. final: nothing more arrives; every
    // object is settled.
    std::vector<Placement> Settle(bool final);

    // With a span: every stream has delivered past the span's end by the lookahead, so the
    // objects it holds can be settled.
    bool SpanReceived() const;
    // With a span: the frames it had room for that were not placed in it (lost on the way, or
    // come so late that their estimate fell past its end). 0 without a span or video.
    std::int64_t VideoSlotsEmpty() const;
    // Silences inserted for samples lost on the way.
    std::int64_t Resyncs() const { return resyncs; }
    // The samples of silence those resyncs inserted.
    std::int64_t GapSamples() const { return gapSamples; }
    // Audio placed earlier than the stamps allow (a device clock running fast), in samples;
    // 0 when it never happened.
    std::int64_t AudioAheadSamples() const { return audioAhead; }

private:
    struct Pending {
        std::int64_t sequence = 0;
        std::int64_t stamp = 0;
        // Video: the frame's index; audio: the samples received up to the object's end.
        std::int64_t position = 0;
        int samples = 0;
        // Estimated capture instant: video the frame's, audio its last sample's end.
        std::int64_t estimate = 0;
        bool settled = false;
    };
    struct Stream {
        bool present = false;
        std::deque<Pending> pending;
        std::int64_t arrivals = 0;
        std::int64_t received = 0;
        std::int64_t latestStamp = 0;
        bool started = false;
        // Capture instant of the stream's first media (the first frame, the first sample).
        std::int64_t start = 0;
    };

    void Add(Stream& stream, std::int64_t stampUs, std::int64_t position, int samples);
    void Mark(Stream& stream, bool final);
    std::int64_t LookaheadOf(const Stream& stream) const;
    Placement PlaceVideo(const Pending& frame);
    Placement PlaceAudio(const Pending& packet);
    std::int64_t StartOf(const Stream& stream, const Pending& first) const;

    Settings settings;
    Stream video;
    Stream audio;
    bool haveStart = false;
    std::int64_t start = 0;

    bool videoPlaced = false;
    std::int64_t videoKept = 0;
    std::int64_t lastVideoPts = 0;
    bool audioPlaced = false;
    std::int64_t audioNext = 0;
    std::int64_t resyncs = 0;
    std::int64_t gapSamples = 0;
    std::int64_t audioAhead = 0;
};

} // namespace Capture
} // namespace Kestrix
