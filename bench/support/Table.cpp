#include "support/BenchRegistry.h"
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
constexpr double kVideoconvertLimit = 1.0;
constexpr double kVideoconvertGoal = 0.9;
constexpr double kFFmpegToolFactor = 2.5;
constexpr double kMemcpyLimit = 2.5;
constexpr double kPassThroughLimitUs = 5.0;
constexpr double kPluginShareLimit = 0.15;
constexpr double kStartUpLimitMs = 50.0;
constexpr double kLargestCheckLimitMs = 50.0;
constexpr double kCheckGrowthLimit = 2.0;

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

class Printer {
public:
    Printer(const CollectingReporter& results, std::ostream& out) : results(results), out(out) {}

    void Video();
    void Audio();
    void Capture();
    void StartUp();
    void Discovery();
    void Targets();

private:
    const Row* Ok(const std::string& name) const
    {
        const Row* row = results.Find(name);
        return row && !row->failed ? row : nullptr;
    }
    std::string Cell(const std::string& name, double (*value)(const Row&), const char* format) const
    {
        const Row* row = results.Find(name);
        if (!row)
            return "not run";
        if (row->failed)
            return "n/a";
        return Format(format, value(*row));
    }
    void Note(const std::string& name)
    {
        const Row* row = results.Find(name);
        if (row && row->failed)
            out << "    (" << name << ": " << row->error << ")\n";
    }
    void Check(bool known, bool met, const std::string& text)
    {
        out << "  [" << (!known ? "not measured" : met ? "met" : "NOT met") << "] " << text << "\n";
    }
    double Frame(const std::string& what, const FrameSize& size) const
    {
        const Row* row = Ok(VideoName(what, size));
        return row ? row->FrameCpuMicroseconds() : NAN;
    }

    const CollectingReporter& results;
    std::ostream& out;
};

void Printer::Video()
{
    struct Line {
        const char* key;
        const char* label;
    };
    const Line lines[] = {
        {"plugin", "plug-in path: decode, convert, wrap, push"},
        {"passthrough", "plug-in path, yuv420p in (pass-through)"},
        {"libyuv", "libyuv YUY2ToI420 called directly"},
        {"swscale", "libswscale called directly"},
        {"gst-videoconvert", "GStreamer videoconvert (gst-launch-1.0)"},
        {"ffmpeg-tool", "ffmpeg tool (-f rawvideo ... -f null -)"},
        {"memcpy", "memcpy of the frame's bytes"},
    };
    char text[256];
    out << "Per-frame video path, yuyv422 to yuv420p, CPU per frame in microseconds\n";
    std::snprintf(text, sizeof(text), "  %-44s %11s %11s %11s\n", "", "640x480", "1280x720", "1920x1080");
    out << text;
    for (const Line& line : lines) {
        std::string cells[3];
        for (int index = 0; index < 3; ++index)
            cells[index] = Cell(VideoName(line.key, kFrameSizes[index]), [](const Row& row) { return row.FrameCpuMicroseconds(); },
                "%.1f");
        std::snprintf(text, sizeof(text), "  %-44s %11s %11s %11s\n", line.label, cells[0].c_str(), cells[1].c_str(),
            cells[2].c_str());
        out << text;
    }
    struct Ratio {
        const char* label;
        const char* top;
        const char* bottom;
    };
    const Ratio ratios[] = {
        {"ratio plug-in / videoconvert", "plugin", "gst-videoconvert"},
        {"ratio ffmpeg tool / plug-in", "ffmpeg-tool", "plugin"},
        {"ratio plug-in / memcpy", "plugin", "memcpy"},
        {"ratio plug-in / libyuv alone", "plugin", "libyuv"},
    };
    for (const Ratio& ratio : ratios) {
        std::string cells[3];
        for (int index = 0; index < 3; ++index) {
            const double value = Frame(ratio.top, kFrameSizes[index]) / Frame(ratio.bottom, kFrameSizes[index]);
            cells[index] = std::isnan(value) ? "n/a" : Format("%.2fx", value);
        }
        std::snprintf(text, sizeof(text), "  %-44s %11s %11s %11s\n", ratio.label, cells[0].c_str(), cells[1].c_str(),
            cells[2].c_str());
        out << text;
    }
    for (const Line& line : lines)
        for (const FrameSize& size : kFrameSizes)
            Note(VideoName(line.key, size));
    out << "\n";
}

void Printer::Audio()
{
    out << "Audio path per 40 ms packet (48 kHz stereo s16: decode, wrap, push)\n";
    out << "  CPU per packet: " << Cell("audio/plugin/40ms", [](const Row& row) { return row.cpuMicroseconds; }, "%.2f us")
        << "\n\n";
    Note("audio/plugin/40ms");
}

void Printer::Capture()
{
    const std::string name = "capture/1920x1080@30+48k-stereo/10s";
    out << "Capture end to end, 10 s at 1920x1080 30 fps with 48 kHz stereo, through the emulated input\n";
    const Row* row = Ok(name);
    if (!row) {
        out << "  " << Cell(name, [](const Row&) { return 0.0; }, "") << "\n\n";
        Note(name);
        return;
    }
    char text[256];
    std::snprintf(text, sizeof(text),
        "  frames delivered / stamped by the input  %.0f / %.0f (gaps: %.0f; nominal for 10 s: %.0f)\n",
        row->Counter("delivered"), row->Counter("expected"), row->Counter("gaps"), row->Counter("nominal"));
    out << text;
    std::snprintf(text, sizeof(text), "  audio packets delivered / expected       %.0f / %.0f\n",
        row->Counter("audio_delivered"), row->Counter("audio_expected"));
    out << text;
    std::snprintf(text, sizeof(text), "  CPU s per s of capture, whole process    %.3f\n", row->Counter("cpu_per_s"));
    out << text;
    if (row->Has("source_cpu_per_s"))
        std::snprintf(text, sizeof(text), "  emulated source alone (ffmpeg tool)      %.3f\n", row->Counter("source_cpu_per_s"));
    else
        std::snprintf(text, sizeof(text), "  emulated source alone (ffmpeg tool)      n/a\n");
    out << text;
    std::snprintf(text, sizeof(text), "  plug-in's share (total less source)      %.3f = %.1f%% of one core\n",
        row->Counter("plugin_cpu_per_s"), row->Counter("plugin_cpu_per_s") * 100.0);
    out << text;
    if (row->Has("source_read_cpu_per_s")) {
        std::snprintf(text, sizeof(text), "  emulated source read alone in-process    %.3f\n", row->Counter("source_read_cpu_per_s"));
        out << text;
        std::snprintf(text, sizeof(text), "  plug-in's share (total less that)        %.3f = %.1f%% of one core\n",
            row->Counter("plugin_read_cpu_per_s"), row->Counter("plugin_read_cpu_per_s") * 100.0);
        out << text;
    }
    if (row->Counter("plugin_cpu_per_s") < 0 || row->Counter("plugin_read_cpu_per_s") < 0)
        out << "    (below what the subtraction can resolve on this machine)\n";
    const Row* video = Ok(VideoName("plugin", kFrameSizes[2]));
    const Row* audio = Ok("audio/plugin/40ms");
    if (video && audio) {
        // 30 frames and 25 packets a second, from the per-frame figures above.
        const double derived = (video->FrameCpuMicroseconds() * 30.0 + audio->cpuMicroseconds * 25.0) / 1e6;
        std::snprintf(text, sizeof(text), "  the same from the per-frame paths above  %.3f = %.1f%% of one core\n", derived,
            derived * 100.0);
        out << text;
    }
    std::snprintf(text, sizeof(text), "  resident memory at the end / growth      %.1f MiB / %.1f MiB\n",
        row->Counter("rss_mib"), row->Counter("rss_growth_mib"));
    out << text << "\n";
}

void Printer::StartUp()
{
    const std::string name = "startup/1920x1080@30+48k-stereo/median20";
    out << "Start-up, median of 20 sessions (1920x1080 30 fps with 48 kHz stereo)\n";
    const Row* row = Ok(name);
    if (!row) {
        out << "  " << Cell(name, [](const Row&) { return 0.0; }, "") << "\n\n";
        Note(name);
        return;
    }
    char text[256];
    std::snprintf(text, sizeof(text), "  Start to the first frame from the input  %.1f ms (video %.1f ms, audio %.1f ms)\n",
        row->Counter("first_frame_ms"), row->Counter("first_video_ms"), row->Counter("first_audio_ms"));
    out << text;
    std::snprintf(text, sizeof(text), "  Start to OnSessionStarted                %.1f ms\n", row->Counter("started_ms"));
    out << text;
    std::snprintf(text, sizeof(text), "  OnSessionStarted after the first frame   %.1f ms (worst of 20: %.1f ms)\n",
        row->Counter("after_first_ms"), row->Counter("after_first_max_ms"));
    out << text;
    std::snprintf(text, sizeof(text), "  OnSessionStarted after the later stream's first frame  %.1f ms\n",
        row->Counter("after_last_ms"));
    out << text << "\n";
}

void Printer::Discovery()
{
    out << "Device discovery and checks (emulated cameras of 50 capabilities each), CPU\n";
    const int counts[] = {1, 16, 64, 256};
    char text[256];
    std::snprintf(text, sizeof(text), "  %-10s %18s %22s\n", "devices", "construction (ms)", "changed check (ms)");
    out << text;
    bool any = false;
    for (int count : counts) {
        const std::string construct = "discovery/construct/" + std::to_string(count);
        const std::string check = "discovery/check/" + std::to_string(count);
        any = any || results.Find(construct) || results.Find(check);
        std::snprintf(text, sizeof(text), "  %-10d %18s %22s\n", count,
            Cell(construct, [](const Row& row) { return row.cpuMicroseconds / 1000.0; }, "%.2f").c_str(),
            Cell(check, [](const Row& row) { return row.Counter("check_ms"); }, "%.2f").c_str());
        out << text;
    }
    const Row* small = Ok("discovery/check/16");
    const Row* large = Ok("discovery/check/256");
    if (small && large)
        out << "  growth exponent of the check, 16 to 256 devices: "
            << Format("%.2f", std::log(large->Counter("check_ms") / small->Counter("check_ms")) / std::log(16.0))
            << "\n";
    const Row* smallBuild = Ok("discovery/construct/16");
    const Row* largeBuild = Ok("discovery/construct/256");
    if (smallBuild && largeBuild)
        out << "  growth exponent of construction, 16 to 256 devices: "
            << Format("%.2f", std::log(largeBuild->cpuMicroseconds / smallBuild->cpuMicroseconds) / std::log(16.0))
            << "\n";
    if (!any)
        out << "  not run\n";
    for (int count : counts) {
        Note("discovery/construct/" + std::to_string(count));
        Note("discovery/check/" + std::to_string(count));
    }
    out << "\n";
}

void Printer::Targets()
{
    const FrameSize& hd = kFrameSizes[2];
    const double plugin = Frame("plugin", hd);
    const double gst = Frame("gst-videoconvert", hd);
    const double tool = Frame("ffmpeg-tool", hd);
    const double copy = Frame("memcpy", hd);
    out << "Targets\n";
    Check(!std::isnan(plugin / gst), plugin / gst <= kVideoconvertLimit,
        "1080p converted path <= 1.0x videoconvert (goal 0.9x): " + Format("%.2fx", plugin / gst)
            + (plugin / gst <= kVideoconvertGoal ? ", goal met" : ", goal not met"));
    Check(!std::isnan(tool / plugin), tool / plugin >= kFFmpegToolFactor,
        "1080p converted path at least 2.5x cheaper than the ffmpeg tool: " + Format("%.2fx", tool / plugin));
    Check(!std::isnan(plugin / copy), plugin / copy <= kMemcpyLimit,
        "1080p converted path <= 2.5x memcpy: " + Format("%.2fx", plugin / copy));
    double worstPassThrough = 0;
    bool passKnown = true;
    for (const FrameSize& size : kFrameSizes) {
        const double value = Frame("passthrough", size);
        passKnown = passKnown && !std::isnan(value);
        worstPassThrough = std::max(worstPassThrough, value);
    }
    Check(passKnown, worstPassThrough < kPassThroughLimitUs,
        "pass-through under 5 us per frame at every size: worst " + Format("%.2f us", worstPassThrough));

    const Row* capture = Ok("capture/1920x1080@30+48k-stereo/10s");
    Check(capture != nullptr,
        capture && capture->Counter("gaps") == 0 && capture->Counter("delivered") >= capture->Counter("expected")
            && capture->Counter("delivered") + 1 >= capture->Counter("nominal"),
        "every frame delivered at 1080p30 for 10 s"
            + (capture ? ": " + Format("%.0f", capture->Counter("delivered")) + " of "
                       + Format("%.0f", capture->Counter("expected"))
                       : std::string()));
    // Judged by the larger of the two subtractions.
    const double share = capture
        ? std::max(capture->Has("source_cpu_per_s") ? capture->Counter("plugin_cpu_per_s") : -1.0,
            capture->Has("source_read_cpu_per_s") ? capture->Counter("plugin_read_cpu_per_s") : -1.0)
        : -1.0;
    Check(capture && (capture->Has("source_cpu_per_s") || capture->Has("source_read_cpu_per_s")),
        share < kPluginShareLimit,
        "plug-in's share under 15% of one core (larger of the two subtractions): " + Format("%.1f%%", share * 100.0));

    const Row* startUp = Ok("startup/1920x1080@30+48k-stereo/median20");
    Check(startUp != nullptr, startUp && startUp->Counter("after_first_ms") <= kStartUpLimitMs,
        "start-up within 50 ms of the first frame (median)"
            + (startUp ? ": " + Format("%.1f ms", startUp->Counter("after_first_ms")) : std::string()));

    const Row* small = Ok("discovery/check/16");
    const Row* large = Ok("discovery/check/256");
    const double largeMs = large ? large->Counter("check_ms") : NAN;
    Check(large != nullptr, largeMs < kLargestCheckLimitMs, "256-device check under 50 ms: " + Format("%.2f ms", largeMs));
    const double exponent =
        small && large ? std::log(large->Counter("check_ms") / small->Counter("check_ms")) / std::log(16.0) : NAN;
    Check(!std::isnan(exponent), exponent <= kCheckGrowthLimit,
        "check grows no faster than quadratically: exponent " + Format("%.2f", exponent));
}

} // namespace

void PrintTable(const CollectingReporter& results, std::ostream& out)
{
    Printer printer(results, out);
    printer.Video();
    printer.Audio();
    printer.Capture();
    printer.StartUp();
    printer.Discovery();
    printer.Targets();
}

} // namespace Bench
} // namespace Quenda
