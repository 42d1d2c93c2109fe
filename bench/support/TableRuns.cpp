// The sections of whole runs: captures, recordings, the CPU attribution, start-up, discovery and
// the tool as a process.

#include "support/TablePrinter.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Quenda {
namespace Bench {
namespace Table {

// Prints the sections whose rows describe whole runs or processes, mostly by passing a row's
// counters straight to fixed snprintf layouts. A row is fetched with Ok first; when that gives
// null, the section prints "not run" or "n/a", adds the error through Note, and goes on to the
// next item or ends. Past that check the row can be read directly, with Has guarding the counters
// that some rows lack. Each section refills one local text buffer, so a line must reach the stream
// before the next is formatted. Capture also draws on the per-frame rows for an estimate of its
// own.
void Printer::Capture()
{
    out << "Capture end to end, 10 s at 1920x1080 30 fps with 48 kHz stereo, through the emulated input\n";
    char text[256];
    for (const char* name : {kCapture, kJpegCapture}) {
        // Compares addresses, not text. That works because the loop takes its names from the very
        // constants it compares with.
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
        // This line and the next two appear only for rows that carry the counter.
        if (row->Has("worker_cpu_per_s")) {
            std::snprintf(text, sizeof(text), "    the session's worker (its thread's clock) %.3f = %.1f%% of one core\n",
                row->Counter("worker_cpu_per_s"), row->Counter("worker_cpu_per_s") * 100.0);
            out << text;
        }
        // The source's own figure decides whether the line appears, but what is printed is the
        // counter for the remainder. A row that sets one has to set the other.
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
        // The captures run at 1920x1080, so these indexes must keep pointing at that size: first
        // in kJpegFrameSizes, third in kFrameSizes.
        const double frame = Frame(jpeg ? JpegName("plugin", kJpegFrameSizes[0]) : VideoName("plugin", kFrameSizes[2]));
        const Row* audio = Ok("audio/plugin/40ms");
        // Both figures are needed, since the estimate is their sum. With 1000 us a frame and 40 us
        // a packet, (1000 * 30 + 40 * 25) / 1e6 = 0.031 CPU seconds per second, or 3.1% of one
        // core.
        if (!std::isnan(frame) && audio) {
            // 30 frames and 25 packets a second, from the per-frame figures above.
            const double derived = (frame * 30.0 + audio->FrameCpuMicroseconds() * 25.0) / 1e6;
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

// Builds the list of runs once and walks it three times: for the table, for the start-up lines and
// for the errors. That keeps all three in the same order.
void Printer::Recordings()
{
    out << "Recording 10 s into Matroska (FFV1 + PCM) from the raw camera (the MJPEG one last), one run each\n";
    char text[256];
    std::snprintf(text, sizeof(text), "  %-34s %15s %8s %7s %7s %9s %9s\n", "", "written/nominal", "dropped", "CPU s",
        "wall s", "overrun s", "peak MiB");
    out << text;
    std::vector<std::pair<std::string, Recording>> rows;
    // Puts kestrix-capture and the ffmpeg tool next to each other for each recording, which makes
    // six rows. The MJPEG one is added after them without a counterpart.
    for (const Recording& recording : kRecordings)
        for (const char* who : {"kestrix-capture", "ffmpeg-tool"})
            rows.emplace_back(who, recording);
    rows.emplace_back("kestrix-capture-mjpeg", kJpegRecording);
    for (const auto& entry : rows) {
        {
            const char* who = entry.first.c_str();
            const Recording& recording = entry.second;
            const std::string name = RecordingName(who, recording.size, recording.rate);
            const std::string label = std::string(who) + " " + std::to_string(recording.size.width) + "x"
                + std::to_string(recording.size.height) + "@" + std::to_string(recording.rate);
            const Row* row = Ok(name);
            if (!row) {
                std::snprintf(text, sizeof(text), "  %-34s %s\n", label.c_str(), results.Find(name) ? "n/a" : "not run");
                out << text;
                continue;
            }
            // A dash means the row has no such counter. That is different from "0", which says
            // that drops were counted and there were none.
            const std::string dropped = row->Has("dropped") ? Format("%.0f", row->Counter("dropped")) : "-";
            const std::string overrun = row->Has("overrun_s") ? Format("%.2f", row->Counter("overrun_s")) : "-";
            // The widths have to agree with the heading above. The first pair takes 7 + 3 + 5 = 15
            // characters, the same as "written/nominal" there.
            std::snprintf(text, sizeof(text), "  %-34s %7.0f / %-5.0f %8s %7.2f %7.2f %9s %9.0f\n", label.c_str(),
                row->Counter("written"), row->Counter("nominal"), dropped.c_str(), row->Counter("cpu_s"),
                row->Counter("wall_s"), overrun.c_str(), row->Counter("peak_rss_mib"));
            out << text;
        }
    }
    out << "  (overrun: the process ended this long after the requested 10 s from the session's start;\n"
           "   the tool's start-up before that and its stop-to-exit are below)\n";
    for (const auto& entry : rows) {
        const Recording& recording = entry.second;
        const Row* row = Ok(RecordingName(entry.first, recording.size, recording.rate));
        // start_s is the sign that start-up was timed separately for this run, and stop_to_exit_s
        // is read along with it. Other rows are passed over without a word.
        if (row && row->Has("start_s")) {
            std::snprintf(text, sizeof(text), "  %s %dx%d@%d: start-up %.2f s, stop to exit %.2f s\n",
                entry.first.c_str(), recording.size.width, recording.size.height, recording.rate,
                row->Counter("start_s"), row->Counter("stop_to_exit_s"));
            out << text;
        }
    }
    for (const auto& entry : rows)
        Note(RecordingName(entry.first, entry.second.size, entry.second.rate));
    out << "\n";
}

void Printer::Share()
{
    for (const char* name : {kShare, kJpegShare})
        ShareOf(name);
}

// Expects one of the two share constants. The pointer itself is compared, so an equal string
// stored elsewhere would be titled as the raw camera.
void Printer::ShareOf(const char* name)
{
    const bool jpeg = name == kJpegShare;
    out << "Where a 1080p30 recording's CPU goes (kestrix-capture, perf sampling every thread"
        << (jpeg ? ", MJPEG camera: the decoder and the range pass inside the recording" : ", raw camera")
        << "), cores\n";
    const Row* row = Ok(name);
    if (!row) {
        out << "  " << (results.Find(name) ? "n/a" : "not run") << "\n\n";
        Note(name);
        return;
    }
    // Each key plus "_cores" is a counter of the row. The order matters: the sum below is labelled
    // "first three", so the plug-in, the host and libyuv must stay at the top.
    const Label parts[] = {
        {"plugin", "the plug-in's own library"},
        {"host", "the host's libraries (data objects, converter and its range pass, splitter)"},
        {"libyuv", "libyuv (the raw camera's conversion)"},
        {"codecs", "libavcodec (the FFV1 writer; the raw or mjpeg decoder)"},
        {"source", "the emulated source (lavfi, libswscale, platform)"},
        {"loader", "the dynamic loader"},
        {"other", "the rest (kernel, libc, Qt, the tool)"},
    };
    char text[256];
    for (const Label& part : parts) {
        const double cores = row->Counter(std::string(part.key) + "_cores");
        std::snprintf(text, sizeof(text), "  %-58s %.4f (%.2f%%)\n", part.label, cores, cores * 100.0);
        out << text;
    }
    // Adds the host's libraries and libyuv to the plug-in's own, as its path runs through them.
    // 0.01, 0.03 and 0.02 cores come to 0.06, printed as 6.00% of one core.
    const double plugin = row->Counter("plugin_cores") + row->Counter("host_cores") + row->Counter("libyuv_cores");
    std::snprintf(text, sizeof(text), "  %-58s %.4f = %.2f%% of one core (%.0f samples in all)\n",
        "the plug-in's path (first three)", plugin, plugin * 100.0, row->Counter("samples"));
    out << text;
    // Two independent measures of the same process, side by side. If they lie far apart, the
    // sampling missed or overcounted work and the split above deserves less weight.
    std::snprintf(text, sizeof(text), "  %-58s %.3f sampled, %.3f by the kernel's accounting\n",
        "whole process", row->Counter("cores"), row->Counter("process_cores"));
    out << text << "\n";
}

// Everything comes from a single row, so without it the section ends after one line and its error.
// The counters are already in milliseconds and are printed unscaled.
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
    // The same list names the rows, fills the first column and orders the errors. The growth
    // figure below looks up 16 and 256 by literal names, so it disappears if those rows are no
    // longer measured.
    const int counts[] = {1, 16, 64, 256};
    char text[256];
    std::snprintf(text, sizeof(text), "  %-10s %18s %22s\n", "devices", "construction (ms)", "changed check (ms)");
    out << text;
    for (int count : counts) {
        const std::string construct = "discovery/construct/" + std::to_string(count);
        const std::string check = "discovery/check/" + std::to_string(count);
        const Row* built = Ok(construct);
        // The two columns come from different places: construction is the row's own CPU time in
        // microseconds, divided by 1000, while the check is a counter already in milliseconds.
        const double checkMs = Counter(check, "check_ms");
        // The strings made by Format are temporaries that live until this whole call ends. Keeping
        // their c_str() in a variable for a later statement would leave it dangling.
        std::snprintf(text, sizeof(text), "  %-10d %18s %22s\n", count,
            built ? Format("%.2f", built->cpuMicroseconds / 1000.0).c_str() : "n/a",
            std::isnan(checkMs) ? "n/a" : Format("%.2f", checkMs).c_str());
        out << text;
    }
    const double small = Counter("discovery/check/16", "check_ms");
    const double large = Counter("discovery/check/256", "check_ms");
    // If the cost grows as devices to the power k, then k = log(large / small) / log(256 / 16).
    // From 2 ms at 16 devices, 32 ms at 256 gives 1.00 (linear) and 512 ms gives 2.00 (quadratic).
    // Without both figures the line is left out.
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
    // Here a key is the complete row name, passed to Ok and Note as it stands.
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
    // Read again through Counter because the loop's rows are out of scope and may have been
    // missing. A missing one is NAN here and ends as "n/a" below.
    const double devices = Counter("process/kestrix-capture-devices", "cpu_ms");
    const double ffmpeg = Counter("process/ffmpeg-lavfi-frame", "cpu_ms");
    const double loading = Counter("process/kestrix-capture-version", "cpu_ms");
    // The version run does little beyond loading, so its share of the devices run estimates the
    // loading cost: 45 ms of 60 ms prints "75%".
    out << "  ratio devices / ffmpeg: " << Ratio(devices / ffmpeg)
        << "; loading alone: " << (std::isnan(loading / devices) ? "n/a" : Format("%.0f%%", 100.0 * loading / devices))
        << " of devices\n";
    const double loader = Counter("process/kestrix-capture-devices", "loader_fraction");
    const double kernel = Counter("process/kestrix-capture-devices", "kernel_fraction");
    // The perf figures are optional, and the loader's fraction stands for both. Without it there
    // is no line at all, not even "n/a".
    if (!std::isnan(loader))
        out << "  kestrix-capture devices by perf: " << Format("%.0f%%", loader * 100.0) << " in the dynamic loader, "
            << Format("%.0f%%", kernel * 100.0) << " in the kernel (mapping and faulting in the libraries)\n";
    out << "\n";
}

} // namespace Table
} // namespace Bench
} // namespace Quenda

namespace Quenda {
namespace Bench {
namespace Table {

// Each row sums up a whole series of runs, so the counters are extremes over the series and not
// medians. One bad run is enough to show.
void Printer::Repeated()
{
    out << "Recording 10 s, ten runs in a row (the drop targets): runs that dropped anything, the most\n"
           "dropped, the fewest frames written, peak memory and the load average over the runs\n";
    char text[256];
    // make_pair turns the labels into plain const char pointers. Without that, literals of
    // different lengths would give pairs of different types, and the braced list could not be
    // deduced.
    for (const auto& entry : {std::make_pair(kRepeatedUhd, "raw camera 3840x2160@30"),
             std::make_pair(kRepeatedJpeg60, "MJPEG camera 1920x1080@60")}) {
        const Row* row = Ok(entry.first);
        if (!row) {
            std::snprintf(text, sizeof(text), "  %-28s %s\n", entry.second, results.Find(entry.first) ? "n/a" : "not run");
            out << text;
            Note(entry.first);
            continue;
        }
        // The worst case is shown on both sides: the most frames dropped in a run and the fewest
        // written. These two need not come from the same run.
        std::snprintf(text, sizeof(text),
            "  %-28s %.0f of %.0f runs dropped, at most %.0f; written >= %.0f of %.0f; peak %.0f-%.0f MiB; load %.1f-%.1f\n",
            entry.second, row->Counter("dropping_runs"), row->Counter("runs"), row->Counter("most_dropped"),
            row->Counter("least_written"), row->Counter("nominal"), row->Counter("least_rss_mib"),
            row->Counter("most_rss_mib"), row->Counter("least_load"), row->Counter("most_load"));
        out << text;
        Note(entry.first);
    }
    out << "\n";
}

// Crosses three encoders with two kinds of content, six rows in all. A missing combination takes
// one short line and the rest still print.
void Printer::Codecs()
{
    out << "Lossless encoders at 3840x2160@30, 10 s from the raw camera, clean pattern and sensor-like noise, one run each\n";
    char text[256];
    std::snprintf(text, sizeof(text), "  %-22s %9s %9s %10s %9s %9s\n", "", "CPU s", "peak MiB", "file MiB", "written",
        "dropped");
    out << text;
    for (const char* codec : {"ffv1", "ffvhuff", "utvideo"}) {
        for (const char* content : {"clean", "noisy"}) {
            // Gives names such as "codec/ffv1/clean/3840x2160@30". The size and rate are fixed
            // here and in the title, so they change together.
            const std::string name = std::string("codec/") + codec + "/" + content + "/3840x2160@30";
            const std::string label = std::string(codec) + ", " + content;
            const Row* row = Ok(name);
            if (!row) {
                std::snprintf(text, sizeof(text), "  %-22s %s\n", label.c_str(), results.Find(name) ? "n/a" : "not run");
                out << text;
                Note(name);
                continue;
            }
            // The column widths 22, 9, 9, 10, 9 and 9 repeat those of the heading, so a change to
            // one needs the same change in the other.
            std::snprintf(text, sizeof(text), "  %-22s %9.2f %9.0f %10.0f %9.0f %9.0f\n", label.c_str(),
                row->Counter("cpu_s"), row->Counter("peak_rss_mib"), row->Counter("file_mib"), row->Counter("written"),
                row->Counter("dropped"));
            out << text;
            Note(name);
        }
    }
    out << "\n";
}

} // namespace Table
} // namespace Bench
} // namespace Quenda
