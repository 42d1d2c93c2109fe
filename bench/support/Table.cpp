/*
 * Prints the collected benchmark results as a text report: a table for each subject, then a list
 * of targets with a verdict on each. PrintTable builds one Printer and calls its sections in turn;
 * each looks its rows up by name in the CollectingReporter and writes to the stream, leaving the
 * results unchanged. A missing or failed row becomes NAN in the arithmetic and "not run" or "n/a"
 * in the tables, so a partial run can still be printed. The names asked for must equal the names
 * registered, or a row reads as absent.
 */
#include "support/BenchRegistry.h"
#include "support/FrameFeed.h"
#include "support/Results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace Quenda {
namespace Bench {

namespace {

// The limits the figures are held against (checked here, never in a test).
constexpr double kLibyuvLimit = 1.1;
// Targets also spells these limits out in its texts, so a new value here needs the matching text
// there.
constexpr double kVideoconvertLimit = 1.0;
// A floor, where the limits around it are ceilings: the tool's time divided by the plug-in's must
// reach it.
constexpr double kSingleThreadFFmpegFactor = 1.5;
constexpr double kPassThroughLimitUs = 3.0;
constexpr double kFinishLimitSeconds = 0.5;
constexpr double kRecordingMemoryLimitMiB = 600.0;
constexpr double kPluginShareLimit = 0.05;
constexpr double kFirstFrameLimitMs = 200.0;
constexpr double kLargestCheckLimitMs = 10.0;
// An exponent, not a factor: 2 allows the time to grow with the square of the device count.
constexpr double kCheckGrowthLimit = 2.0;

// Full names for lookup in the results. kCapture and kJpegCapture are also told apart by address
// in Capture, so use these constants and not copies of their text.
const char* const kCapture = "capture/1920x1080@30+48k-stereo/10s";
const char* const kJpegCapture = "capture-mjpeg/1920x1080@30+48k-stereo/10s";
const char* const kStartUp = "startup/1920x1080@30+48k-stereo/median20";
const char* const kShare = "share/kestrix-capture/1920x1080@30";

struct Recording {
    FrameSize size;
    int rate;
};
const Recording kRecordings[] = {{{1920, 1080}, 60}, {{1920, 1080}, 30}, {{3840, 2160}, 30}};

// format must hold exactly one conversion, for a double. Text beyond 63 characters is cut, not
// overrun.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// A missing figure makes the quotient NaN and a zero divisor makes it infinite; both print as n/a,
// so callers divide without testing first.
std::string Ratio(double value)
{
    return std::isnan(value) || std::isinf(value) ? "n/a" : Format("%.2fx", value);
}

// Holds references only, so the results and the stream must outlive it. The private helpers turn
// absence into null, NAN or a word, and the sections rely on that when they combine figures.
class Printer {
public:
    Printer(const CollectingReporter& results, std::ostream& out) : results(results), out(out) {}

    void Video();
    void Jpeg();
    void Audio();
    void Capture();
    void Recordings();
    void Share();
    void StartUp();
    void Discovery();
    void ProcessStart();
    void Targets();

private:
    // Null for both a row that was never run and one that failed. Sections that print the
    // difference ask results.Find again.
    const Row* Ok(const std::string& name) const
    {
        const Row* row = results.Find(name);
        return row && !row->failed ? row : nullptr;
    }
    // Unlike Row::Counter, which gives 0 for a missing counter, this gives NAN, so an unmeasured
    // figure cannot pass for a very good one.
    double Counter(const std::string& name, const std::string& counter) const
    {
        const Row* row = Ok(name);
        return row && row->Has(counter) ? row->Counter(counter) : NAN;
    }
    // "median [least-most]" of a per-frame figure, scaled (1 for us, 1e-3 for ms).
    std::string Spread(const std::string& name, double scale, const char* format) const
    {
        const Row* row = results.Find(name);
        if (!row)
            return "not run";
        if (row->failed)
            return "n/a";
        // One number format is repeated three times: "%.1f" becomes "%.1f [%.1f-%.1f]". With scale
        // 1e-3 and "%.2f", a figure of 8123 us prints as 8.12.
        const std::string one = std::string(format) + " [" + format + "-" + format + "]";
        char text[96];
        std::snprintf(text, sizeof(text), one.c_str(), row->FrameCpuMicroseconds() * scale, row->FrameCpuLeast() * scale,
            row->FrameCpuMost() * scale);
        return text;
    }
    void Note(const std::string& name)
    {
        const Row* row = results.Find(name);
        if (row && row->failed)
            out << "    (" << name << ": " << row->error << ")\n";
    }
    // known outranks met: a comparison with NAN is false, which would otherwise read as a missed
    // target.
    void Check(bool known, bool met, const std::string& text)
    {
        out << "  [" << (!known ? "not measured" : met ? "met" : "NOT met") << "] " << text << "\n";
    }
    // The label is padded to 46 columns and each cell right-aligned in width, so rows line up only
    // when they share the width and no text is longer than its column.
    void Line(const std::string& label, const std::vector<std::string>& cells, int width)
    {
        char text[256];
        std::snprintf(text, sizeof(text), "  %-46s", label.c_str());
        out << text;
        for (const std::string& cell : cells) {
            std::snprintf(text, sizeof(text), " %*s", width, cell.c_str());
            out << text;
        }
        out << "\n";
    }
    // NAN for a missing row carries through later divisions and products up to the test that
    // prints n/a or not measured.
    double Frame(const std::string& name) const
    {
        const Row* row = Ok(name);
        return row ? row->FrameCpuMicroseconds() : NAN;
    }

    const CollectingReporter& results;
    std::ostream& out;
};

// What key means depends on the section: the part of a name given to VideoName or JpegName, a
// whole benchmark name in ProcessStart, or the start of a counter name in Share.
struct Label {
    const char* key;
    const char* label;
};

// Prints three tables over the same sizes, then quotients of their figures, then the reasons for
// failed rows. The reasons come last so that they do not break up the columns.
void Printer::Video()
{
    const Label fresh[] = {
        {"plugin", "plug-in path: decode, convert, wrap, push"},
        {"passthrough", "plug-in path, yuv420p in (pass-through)"},
        {"libyuv", "libyuv YUY2ToI420 called directly"},
        {"swscale", "libswscale called directly"},
        {"memcpy", "memcpy of the frame's bytes"},
        {"gst-videoconvert", "GStreamer videoconvert (1 thread, as it is)"},
        {"ffmpeg-tool-1thread", "ffmpeg tool, -threads 1 -filter_threads 1"},
        {"ffmpeg-tool", "ffmpeg tool as it comes (its threads)"},
    };
    const Label rotating[] = {
        {"plugin-rotating", "plug-in path"},
        {"passthrough-rotating", "plug-in path, pass-through"},
        {"libyuv-rotating", "libyuv YUY2ToI420 called directly"},
        {"swscale-rotating", "libswscale called directly"},
        {"memcpy-rotating", "memcpy of the frame's bytes"},
    };
    const Label hot[] = {
        {"plugin-hot", "plug-in path"},
        {"passthrough-hot", "plug-in path, pass-through"},
        {"libyuv-hot", "libyuv YUY2ToI420 called directly"},
        {"swscale-hot", "libswscale called directly"},
        {"memcpy-hot", "memcpy of the frame's bytes"},
    };
    out << "Per-frame video path, yuyv422 to yuv420p: CPU per frame in microseconds,\n"
           "median of "
        << kRuns << " runs (tools: of " << kRuns << " pairs of runs) [least-most]\n";
    // The headings are fixed text and must follow the order of kFrameSizes, which fills the cells.
    // Width 19 is used for all the rows of this section.
    Line("", {"640x480", "1280x720", "1920x1080"}, 19);
    out << "  distinct frames, each written just before it is converted into a reused buffer (as the tools get them)\n";
    for (const Label& line : fresh) {
        std::vector<std::string> cells;
        for (const FrameSize& size : kFrameSizes)
            cells.push_back(Spread(VideoName(line.key, size), 1.0, "%.1f"));
        Line(line.label, cells, 19);
    }
    out << "  the same, each frame in a buffer of its own, " << kFreshFrames << " in turn (memory bound at HD)\n";
    for (const Label& line : rotating) {
        std::vector<std::string> cells;
        for (const FrameSize& size : kFrameSizes)
            cells.push_back(Spread(VideoName(line.key, size), 1.0, "%.1f"));
        Line(line.label, cells, 19);
    }
    out << "  cache-hot: one frame over and over\n";
    for (const Label& line : hot) {
        std::vector<std::string> cells;
        for (const FrameSize& size : kFrameSizes)
            cells.push_back(Spread(VideoName(line.key, size), 1.0, "%.1f"));
        Line(line.label, cells, 19);
    }
    struct Quotient {
        const char* label;
        const char* top;
        const char* bottom;
    };
    // Mind the direction: against a peer, a row with the plug-in on top shows it cheaper when
    // below 1; in the two ffmpeg tool rows it is at the bottom, so there it is cheaper when above
    // 1.
    const Quotient quotients[] = {
        {"ratio plug-in / libyuv alone", "plugin", "libyuv"},
        {"ratio plug-in / videoconvert", "plugin", "gst-videoconvert"},
        {"ratio ffmpeg tool 1 thread / plug-in", "ffmpeg-tool-1thread", "plugin"},
        {"ratio ffmpeg tool as it comes / plug-in", "ffmpeg-tool", "plugin"},
        {"ratio plug-in / memcpy", "plugin", "memcpy"},
        {"ratio plug-in / libyuv alone, cache-hot", "plugin-hot", "libyuv-hot"},
        {"ratio plug-in / libyuv alone, own buffers", "plugin-rotating", "libyuv-rotating"},
        {"ratio distinct frames / cache-hot, plug-in", "plugin", "plugin-hot"},
        {"ratio own buffers / cache-hot, plug-in", "plugin-rotating", "plugin-hot"},
    };
    for (const Quotient& quotient : quotients) {
        std::vector<std::string> cells;
        for (const FrameSize& size : kFrameSizes)
            cells.push_back(Ratio(Frame(VideoName(quotient.top, size)) / Frame(VideoName(quotient.bottom, size))));
        Line(quotient.label, cells, 19);
    }
    for (const Label& line : fresh)
        for (const FrameSize& size : kFrameSizes)
            Note(VideoName(line.key, size));
    for (const Label& line : rotating)
        for (const FrameSize& size : kFrameSizes)
            Note(VideoName(line.key, size));
    for (const Label& line : hot)
        for (const FrameSize& size : kFrameSizes)
            Note(VideoName(line.key, size));
    out << "\n";
}

void Printer::Jpeg()
{
    const Label lines[] = {
        {"plugin", "plug-in path: decode, convert, wrap, push"},
        {"plugin-hot", "plug-in path, cache-hot"},
        {"decoder", "its mjpeg decoder alone (FFmpeg, 1 thread)"},
        {"libyuv", "libjpeg-turbo via libyuv MJPGToI420"},
        {"libyuv-hot", "libjpeg-turbo via libyuv, cache-hot"},
        {"gst-jpegdec", "GStreamer jpegdec ! videoconvert to I420"},
        {"ffmpeg-tool-1thread", "ffmpeg tool decode + scale, 1 thread"},
        {"ffmpeg-tool", "ffmpeg tool decode + scale, as it comes"},
    };
    out << "MJPEG path, JPEG 4:2:2 (webcam layout) to yuv420p: CPU per frame in milliseconds,\n"
           "distinct frames written just before they are decoded, median [least-most]\n";
    Line("", {"1920x1080", "3840x2160"}, 22);
    for (const Label& line : lines) {
        std::vector<std::string> cells;
        for (const FrameSize& size : kJpegFrameSizes)
            cells.push_back(Spread(JpegName(line.key, size), 1e-3, "%.2f"));
        Line(line.label, cells, 22);
    }
    std::vector<std::string> best;
    std::vector<std::string> budget30;
    std::vector<std::string> budget60;
    // Finds the cheapest measured peer for each size. least starts as NAN so the first real value
    // is taken, and missing peers are passed over: NAN, 9000, 7000, NAN gives 7000.
    for (const FrameSize& size : kJpegFrameSizes) {
        double least = NAN;
        // The decoder row is left out since it is a part of the plug-in's own path, not a peer;
        // cache-hot rows are left out since the plug-in figure used here is for distinct frames.
        for (const char* peer : {"libyuv", "gst-jpegdec", "ffmpeg-tool-1thread", "ffmpeg-tool"}) {
            const double value = Frame(JpegName(peer, size));
            if (!std::isnan(value) && (std::isnan(least) || value < least))
                least = value;
        }
        const double plugin = Frame(JpegName("plugin", size));
        best.push_back(Ratio(plugin / least));
        // Microseconds a frame times frames a second, over 1e6 and as a percentage, comes to a
        // division by 1e4: 12000 us * 30 / 1e4 = 36% at 30 fps, and 72% at 60.
        budget30.push_back(std::isnan(plugin) ? "n/a" : Format("%.0f%%", plugin * 30.0 / 1e4));
        budget60.push_back(std::isnan(plugin) ? "n/a" : Format("%.0f%%", plugin * 60.0 / 1e4));
    }
    Line("ratio plug-in / best peer", best, 22);
    Line("plug-in's decoding thread busy at 30 fps", budget30, 22);
    Line("plug-in's decoding thread busy at 60 fps", budget60, 22);
    for (const Label& line : lines)
        for (const FrameSize& size : kJpegFrameSizes)
            Note(JpegName(line.key, size));
    out << "\n";
}

void Printer::Audio()
{
    out << "Audio path per 40 ms packet (48 kHz stereo s16: decode, wrap, push)\n";
    out << "  CPU per packet, us: " << Spread("audio/plugin/40ms", 1.0, "%.2f") << "\n\n";
    Note("audio/plugin/40ms");
}

// Prints the same lines for the raw and the MJPEG camera. A counter missing from a row that did
// run prints as 0, unless its line is guarded by Has.
void Printer::Capture()
{
    out << "Capture end to end, 10 s at 1920x1080 30 fps with 48 kHz stereo, through the emulated input\n";
    char text[256];
    for (const char* name : {kCapture, kJpegCapture}) {
        // Compares addresses, not text. This holds because the loop takes its names from the same
        // two constants.
        const bool jpeg = name == kJpegCapture;
        out << (jpeg ? "  from a camera sending MJPEG\n" : "  from a raw camera (yuyv422)\n");
        const Row* row = Ok(name);
        if (!row) {
            out << "    " << (results.Find(name) ? "n/a" : "not run") << "\n";
            Note(name);
            continue;
        }
        std::snprintf(text, sizeof(text),
            "    frames delivered / stamped by the input  %.0f / %.0f (gaps: %.0f; nominal for 10 s: %.0f)\n",
            row->Counter("delivered"), row->Counter("expected"), row->Counter("gaps"), row->Counter("nominal"));
        out << text;
        std::snprintf(text, sizeof(text), "    audio packets delivered / expected       %.0f / %.0f\n",
            row->Counter("audio_delivered"), row->Counter("audio_expected"));
        out << text;
        std::snprintf(text, sizeof(text), "    CPU s per s of capture, whole process    %.3f\n", row->Counter("cpu_per_s"));
        out << text;
        // One counter guards another: the source's own cost is only tested for, and what is left
        // after taking it off is printed. A benchmark that sets source_cpu_per_s must set
        // plugin_cpu_per_s too, or 0 is shown.
        if (row->Has("source_cpu_per_s")) {
            std::snprintf(text, sizeof(text), "    less the source run by the ffmpeg tool   %.3f = %.1f%% of one core\n",
                row->Counter("plugin_cpu_per_s"), row->Counter("plugin_cpu_per_s") * 100.0);
            out << text;
        }
        if (row->Has("source_read_cpu_per_s")) {
            std::snprintf(text, sizeof(text), "    less the source read alone in-process    %.3f = %.1f%% of one core\n",
                row->Counter("plugin_read_cpu_per_s"), row->Counter("plugin_read_cpu_per_s") * 100.0);
            out << text;
        }
        // Relies on the order of the size arrays: index 0 of kJpegFrameSizes and index 2 of
        // kFrameSizes are read as 1080p, to match the capture's size.
        const double frame = Frame(jpeg ? JpegName("plugin", kJpegFrameSizes[0]) : VideoName("plugin", kFrameSizes[2]));
        const Row* audio = Ok("audio/plugin/40ms");
        if (!std::isnan(frame) && audio) {
            // 30 frames and 25 packets a second, from the per-frame figures above.
            const double derived = (frame * 30.0 + audio->FrameCpuMicroseconds() * 25.0) / 1e6;
            // For 500 us a frame and 40 us a packet: 15000 + 1000 = 16000 us each second, which is
            // 0.016 or 1.6% of one core.
            std::snprintf(text, sizeof(text), "    plug-in's share from its per-frame paths %.3f = %.1f%% of one core\n",
                derived, derived * 100.0);
            out << text;
        }
        std::snprintf(text, sizeof(text), "    resident memory at the end / growth      %.1f MiB / %.1f MiB\n",
            row->Counter("rss_mib"), row->Counter("rss_growth_mib"));
        out << text;
    }
    out << "\n";
}

void Printer::Recordings()
{
    out << "Recording 10 s into Matroska (FFV1 + PCM) from the raw camera, one run each\n";
    char text[256];
    // These widths must match the row format below: "%7.0f / %-5.0f" takes 7 + 3 + 5 = 15 columns,
    // as "%15s" does.
    std::snprintf(text, sizeof(text), "  %-28s %15s %8s %7s %7s %9s %9s\n", "", "written/nominal", "dropped", "CPU s",
        "wall s", "overrun s", "peak MiB");
    out << text;
    for (const Recording& recording : kRecordings) {
        for (const char* who : {"kestrix-capture", "ffmpeg-tool"}) {
            const std::string name = RecordingName(who, recording.size, recording.rate);
            const std::string label = std::string(who) + " " + std::to_string(recording.size.width) + "x"
                + std::to_string(recording.size.height) + "@" + std::to_string(recording.rate);
            const Row* row = Ok(name);
            if (!row) {
                std::snprintf(text, sizeof(text), "  %-28s %s\n", label.c_str(), results.Find(name) ? "n/a" : "not run");
                out << text;
                continue;
            }
            // A dash marks a figure the program did not supply, which a 0 would hide. The other
            // columns have no such guard.
            const std::string dropped = row->Has("dropped") ? Format("%.0f", row->Counter("dropped")) : "-";
            const std::string overrun = row->Has("overrun_s") ? Format("%.2f", row->Counter("overrun_s")) : "-";
            std::snprintf(text, sizeof(text), "  %-28s %7.0f / %-5.0f %8s %7.2f %7.2f %9s %9.0f\n", label.c_str(),
                row->Counter("written"), row->Counter("nominal"), dropped.c_str(), row->Counter("cpu_s"),
                row->Counter("wall_s"), overrun.c_str(), row->Counter("peak_rss_mib"));
            out << text;
        }
    }
    out << "  (overrun: the process ended this long after the requested 10 s from the session's start;\n"
           "   the tool's start-up before that and its stop-to-exit are below)\n";
    for (const Recording& recording : kRecordings) {
        const std::string name = RecordingName("kestrix-capture", recording.size, recording.rate);
        const Row* row = Ok(name);
        if (row && row->Has("start_s")) {
            std::snprintf(text, sizeof(text), "  kestrix-capture %dx%d@%d: start-up %.2f s, stop to exit %.2f s\n",
                recording.size.width, recording.size.height, recording.rate, row->Counter("start_s"),
                row->Counter("stop_to_exit_s"));
            out << text;
        }
    }
    for (const Recording& recording : kRecordings)
        for (const char* who : {"kestrix-capture", "ffmpeg-tool"})
            Note(RecordingName(who, recording.size, recording.rate));
    out << "\n";
}

void Printer::Share()
{
    out << "Where a 1080p30 recording's CPU goes (kestrix-capture, perf sampling every thread), cores\n";
    const Row* row = Ok(kShare);
    if (!row) {
        out << "  " << (results.Find(kShare) ? "n/a" : "not run") << "\n\n";
        Note(kShare);
        return;
    }
    // Each key plus _cores names a counter. The first three parts are added up below as the
    // plug-in's path, so keep them in step with that sum and with the one in Targets.
    const Label parts[] = {
        {"plugin", "the plug-in's own library"},
        {"host", "the host's libraries (data objects, converter, splitter)"},
        {"libyuv", "libyuv (the conversion)"},
        {"codecs", "libavcodec (the FFV1 writer; the raw decoder)"},
        {"source", "the emulated source (lavfi, libswscale, platform)"},
        {"loader", "the dynamic loader"},
        {"other", "the rest (kernel, libc, Qt, the tool)"},
    };
    char text[256];
    for (const Label& part : parts) {
        // A part without a counter shows as 0. The figure is cores in use: 0.0312 prints as 3.12%.
        const double cores = row->Counter(std::string(part.key) + "_cores");
        std::snprintf(text, sizeof(text), "  %-58s %.4f (%.2f%%)\n", part.label, cores, cores * 100.0);
        out << text;
    }
    const double plugin = row->Counter("plugin_cores") + row->Counter("host_cores") + row->Counter("libyuv_cores");
    std::snprintf(text, sizeof(text), "  %-58s %.4f = %.2f%% of one core (%.0f samples in all)\n",
        "the plug-in's path (first three)", plugin, plugin * 100.0, row->Counter("samples"));
    out << text;
    std::snprintf(text, sizeof(text), "  %-58s %.3f sampled, %.3f by the kernel's accounting\n",
        "whole process", row->Counter("cores"), row->Counter("process_cores"));
    out << text << "\n";
}

void Printer::StartUp()
{
    out << "Start-up to the first frame at the consumer, median of 20 sessions (1920x1080 30 fps + 48 kHz stereo)\n";
    const Row* row = Ok(kStartUp);
    if (!row) {
        out << "  " << (results.Find(kStartUp) ? "n/a" : "not run") << "\n\n";
        Note(kStartUp);
        return;
    }
    char text[256];
    std::snprintf(text, sizeof(text), "  Start to the first frame at the consumer %.1f ms [%.1f-%.1f]\n",
        row->Counter("consumer_ms"), row->Counter("consumer_min_ms"), row->Counter("consumer_max_ms"));
    out << text;
    // The indented lines break the first figure into steps, but each is printed from its own
    // counter and nothing here makes them add up to the total.
    std::snprintf(text, sizeof(text), "    Start to opening the input             %.1f ms\n", row->Counter("before_open_ms"));
    out << text;
    std::snprintf(text, sizeof(text), "    opening the input                      %.1f ms\n", row->Counter("open_ms"));
    out << text;
    std::snprintf(text, sizeof(text),
        "    first packets of both streams          %.1f ms (video after %.1f ms, audio after %.1f ms)\n",
        row->Counter("first_packets_ms"), row->Counter("first_video_ms"), row->Counter("first_audio_ms"));
    out << text;
    std::snprintf(text, sizeof(text), "    the pause before capture               %.1f ms\n", row->Counter("pause_ms"));
    out << text;
    std::snprintf(text, sizeof(text), "    first push to the consumer             %.1f ms\n", row->Counter("first_push_ms"));
    out << text;
    std::snprintf(text, sizeof(text), "  (OnSessionStarted came %.1f ms after Start)\n\n", row->Counter("started_ms"));
    out << text;
}

void Printer::Discovery()
{
    out << "Device discovery and checks (emulated cameras of 50 capabilities each), CPU\n";
    const int counts[] = {1, 16, 64, 256};
    char text[256];
    std::snprintf(text, sizeof(text), "  %-10s %18s %22s\n", "devices", "construction (ms)", "changed check (ms)");
    out << text;
    for (int count : counts) {
        const std::string construct = "discovery/construct/" + std::to_string(count);
        const std::string check = "discovery/check/" + std::to_string(count);
        // The two columns differ in source: construction uses the benchmark's CPU time per
        // iteration, in microseconds and so divided by 1000, while the check uses the check_ms
        // counter the benchmark set.
        const Row* built = Ok(construct);
        const double checkMs = Counter(check, "check_ms");
        // The strings from Format are temporaries that live to the end of this call, long enough
        // for snprintf to read them; a pointer kept past it would dangle.
        std::snprintf(text, sizeof(text), "  %-10d %18s %22s\n", count,
            built ? Format("%.2f", built->cpuMicroseconds / 1000.0).c_str() : "n/a",
            std::isnan(checkMs) ? "n/a" : Format("%.2f", checkMs).c_str());
        out << text;
    }
    const double small = Counter("discovery/check/16", "check_ms");
    const double large = Counter("discovery/check/256", "check_ms");
    // Fits time = c * n^k to two points: k = log(large / small) / log(256 / 16). From 0.5 ms to 8
    // ms is 16 times, k = 1 (linear); from 0.5 ms to 128 ms is 256 times, k = 2 (quadratic).
    if (!std::isnan(small) && !std::isnan(large))
        out << "  growth exponent of the check, 16 to 256 devices: "
            << Format("%.2f", std::log(large / small) / std::log(16.0)) << "\n";
    for (int count : counts) {
        Note("discovery/construct/" + std::to_string(count));
        Note("discovery/check/" + std::to_string(count));
    }
    out << "\n";
}

void Printer::ProcessStart()
{
    out << "One run of a tool as a process, median of " << kRuns << " [least-most], CPU ms (wall ms)\n";
    const Label lines[] = {
        {"process/kestrix-capture-devices", "kestrix-capture devices"},
        {"process/kestrix-capture-version", "kestrix-capture --version (loading only)"},
        {"process/ffmpeg-lavfi-frame", "ffmpeg -f lavfi -i testsrc -frames:v 1"},
    };
    char text[256];
    for (const Label& line : lines) {
        const Row* row = Ok(line.key);
        if (!row) {
            std::snprintf(text, sizeof(text), "  %-44s %s\n", line.label, results.Find(line.key) ? "n/a" : "not run");
            out << text;
            Note(line.key);
            continue;
        }
        std::snprintf(text, sizeof(text), "  %-44s %6.1f [%.1f-%.1f] (%.1f), %.0f libraries linked\n", line.label,
            row->Counter("cpu_ms"), row->Counter("cpu_min_ms"), row->Counter("cpu_max_ms"), row->Counter("wall_ms"),
            row->Counter("libraries"));
        out << text;
    }
    // These go through Counter and not the rows above, so a failed tool yields NAN and the summary
    // line still prints, with n/a in place of the ratio.
    const double devices = Counter("process/kestrix-capture-devices", "cpu_ms");
    const double ffmpeg = Counter("process/ffmpeg-lavfi-frame", "cpu_ms");
    const double loading = Counter("process/kestrix-capture-version", "cpu_ms");
    out << "  ratio devices / ffmpeg: " << Ratio(devices / ffmpeg)
        << "; loading alone: " << (std::isnan(loading / devices) ? "n/a" : Format("%.0f%%", 100.0 * loading / devices))
        << " of devices\n";
    const double loader = Counter("process/kestrix-capture-devices", "loader_fraction");
    const double kernel = Counter("process/kestrix-capture-devices", "kernel_fraction");
    if (!std::isnan(loader))
        out << "  kestrix-capture devices by perf: " << Format("%.0f%%", loader * 100.0) << " in the dynamic loader, "
            << Format("%.0f%%", kernel * 100.0) << " in the kernel (mapping and faulting in the libraries)\n";
    out << "\n";
}

// Turns the figures into one verdict a line. It only prints: no result is handed back, so a missed
// target does not stop anything here. Whether a figure is known is passed to Check apart from
// whether it is met.
void Printer::Targets()
{
    const FrameSize& hd = kFrameSizes[2];
    const double plugin = Frame(VideoName("plugin", hd));
    out << "Targets (1080p, distinct frames unless said)\n";
    // Holds the quotient, not libyuv's time; gst and single below are quotients as well. 315 us
    // against 300 us gives 1.05, which meets the limit.
    const double libyuv = plugin / Frame(VideoName("libyuv", hd));
    Check(!std::isnan(libyuv), libyuv <= kLibyuvLimit, "plug-in path <= 1.1x libyuv alone: " + Ratio(libyuv));
    const double gst = plugin / Frame(VideoName("gst-videoconvert", hd));
    Check(!std::isnan(gst), gst <= kVideoconvertLimit, "plug-in path <= 1.0x GStreamer videoconvert: " + Ratio(gst));
    // Turned round: the tool's time is on top, so larger is better and the test is >=. 600 us
    // against 300 us gives 2.00x.
    const double single = Frame(VideoName("ffmpeg-tool-1thread", hd)) / plugin;
    Check(!std::isnan(single), single >= kSingleThreadFFmpegFactor,
        "plug-in path at least 1.5x cheaper than the single-threaded ffmpeg tool: " + Ratio(single));
    // The worst of the three cases over all sizes decides. std::max keeps its first argument when
    // the second is NAN, so a gap does not erase the worst value so far; passKnown records the gap
    // and makes the verdict not measured.
    double worstPassThrough = 0;
    bool passKnown = true;
    for (const FrameSize& size : kFrameSizes)
        for (const char* kind : {"passthrough", "passthrough-rotating", "passthrough-hot"}) {
            const double value = Frame(VideoName(kind, size));
            passKnown = passKnown && !std::isnan(value);
            worstPassThrough = std::max(worstPassThrough, value);
        }
    Check(passKnown, worstPassThrough <= kPassThroughLimitUs,
        "pass-through <= 3 us per frame at every size, all three cases: worst " + Format("%.2f us", worstPassThrough));

    for (const Recording& recording : kRecordings) {
        const std::string name = RecordingName("kestrix-capture", recording.size, recording.rate);
        const Row* row = Ok(name);
        // Both counters must be there, because a missing one would read as 0 and so as a perfect
        // result.
        const bool known = row && row->Has("dropped") && row->Has("overrun_s");
        // The memory limit is for HD: at 4K the FFV1 encoder's own slice contexts take more than
        // that (the ffmpeg tool's row shows it on the same output).
        const bool limitMemory = recording.size.height <= 1080;
        // known comes first and guards row, which may be null. All the conditions must hold: one
        // dropped frame, or one written short of nominal, is enough to miss.
        const bool met = known && row->Counter("dropped") == 0 && row->Counter("written") >= row->Counter("nominal")
            && row->Counter("overrun_s") <= kFinishLimitSeconds
            && (!limitMemory || row->Counter("peak_rss_mib") <= kRecordingMemoryLimitMiB);
        const std::string what = std::to_string(recording.size.width) + "x" + std::to_string(recording.size.height) + "@"
            + std::to_string(recording.rate);
        Check(known, met,
            "recording " + what + " for 10 s: 0 dropped, all frames written, done within 0.5 s"
                + (limitMemory ? ", peak <= 600 MiB" : ", peak shown")
                + (row ? ": " + Format("%.0f dropped", row->Counter("dropped")) + ", "
                            + Format("%.0f", row->Counter("written")) + " of " + Format("%.0f", row->Counter("nominal"))
                            + ", " + Format("%.2f s", row->Counter("overrun_s")) + ", "
                            + Format("%.0f MiB", row->Counter("peak_rss_mib"))
                       : std::string()));
    }

    // Every expected frame must arrive with no gap, while the total may be one short of nominal:
    // with nominal 300, 299 can pass and 298 cannot.
    const Row* capture = Ok(kCapture);
    Check(capture != nullptr,
        capture && capture->Counter("gaps") == 0 && capture->Counter("delivered") >= capture->Counter("expected")
            && capture->Counter("delivered") + 1 >= capture->Counter("nominal"),
        "every frame delivered at 1080p30 for 10 s, raw camera"
            + (capture ? ": " + Format("%.0f", capture->Counter("delivered")) + " of "
                       + Format("%.0f", capture->Counter("expected"))
                       : std::string()));
    const Row* share = Ok(kShare);
    const double cores =
        share ? share->Counter("plugin_cores") + share->Counter("host_cores") + share->Counter("libyuv_cores") : NAN;
    Check(share != nullptr, cores <= kPluginShareLimit,
        "plug-in's share of a 1080p30 recording <= 5% of a core (perf): " + Format("%.2f%%", cores * 100.0));
    const double firstFrame = Counter(kStartUp, "consumer_ms");
    Check(!std::isnan(firstFrame), firstFrame <= kFirstFrameLimitMs,
        "Start to the first frame at the consumer <= 200 ms (median): " + Format("%.1f ms", firstFrame));
    // largeMs serves two targets: the absolute limit at 256 devices and, with the 16-device
    // figure, the growth, by the same formula as in Discovery. A fast result can still miss the
    // second.
    const double largeMs = Counter("discovery/check/256", "check_ms");
    Check(!std::isnan(largeMs), largeMs <= kLargestCheckLimitMs, "256-device check <= 10 ms: " + Format("%.2f ms", largeMs));
    const double small = Counter("discovery/check/16", "check_ms");
    const double exponent = std::log(largeMs / small) / std::log(16.0);
    Check(!std::isnan(exponent), exponent <= kCheckGrowthLimit,
        "check grows no faster than quadratically: exponent " + Format("%.2f", exponent));

    // The same search as in Jpeg, here also keeping the name of the winner. With equal values the
    // earlier peer stays, as the test is a strict less-than.
    const FrameSize& jpeg = kJpegFrameSizes[0];
    const double jpegPlugin = Frame(JpegName("plugin", jpeg));
    double bestPeer = NAN;
    std::string bestName;
    for (const char* peer : {"libyuv", "gst-jpegdec", "ffmpeg-tool-1thread", "ffmpeg-tool"}) {
        const double value = Frame(JpegName(peer, jpeg));
        if (!std::isnan(value) && (std::isnan(bestPeer) || value < bestPeer)) {
            bestPeer = value;
            bestName = peer;
        }
    }
    Check(!std::isnan(jpegPlugin / bestPeer), jpegPlugin <= bestPeer,
        "MJPEG 1080p: plug-in CPU per frame <= the best peer's (" + bestName + "): " + Format("%.2f ms", jpegPlugin / 1e3)
            + " against " + Format("%.2f ms", bestPeer / 1e3));
    const Row* jpegCapture = Ok(kJpegCapture);
    Check(jpegCapture != nullptr,
        jpegCapture && jpegCapture->Counter("gaps") == 0
            && jpegCapture->Counter("delivered") >= jpegCapture->Counter("expected")
            && jpegCapture->Counter("delivered") + 1 >= jpegCapture->Counter("nominal"),
        "every frame delivered at 1080p30 for 10 s, MJPEG camera"
            + (jpegCapture ? ": " + Format("%.0f", jpegCapture->Counter("delivered")) + " of "
                           + Format("%.0f", jpegCapture->Counter("expected"))
                           : std::string()));
    // A second holds 1e6 us, so 30 frames leave about 33333 us for each and 60 frames about 16667.
    // A 4K frame of 30000 us makes the thread 90% busy.
    const double uhd = Frame(JpegName("plugin", kJpegFrameSizes[1]));
    Check(!std::isnan(uhd), uhd * 30.0 <= 1e6,
        "MJPEG 4K30 within one decoding thread: " + Format("%.0f%% of it busy", uhd * 30.0 / 1e4));
    Check(!std::isnan(jpegPlugin), jpegPlugin * 60.0 <= 1e6,
        "MJPEG 1080p60 within one decoding thread: " + Format("%.0f%% of it busy", jpegPlugin * 60.0 / 1e4));
}

} // namespace

// The order of the calls sets only the order of the output, as each section looks up its own rows.
// The benchmarks must have finished by now, since the rows are read as they stand.
void PrintTable(const CollectingReporter& results, std::ostream& out)
{
    Printer printer(results, out);
    printer.Video();
    printer.Jpeg();
    printer.Audio();
    printer.Capture();
    printer.Recordings();
    printer.Share();
    printer.StartUp();
    printer.Discovery();
    printer.ProcessStart();
    printer.Targets();
}

} // namespace Bench
} // namespace Quenda
