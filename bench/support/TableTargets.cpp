// The table's last section: every target with the figure it is judged by, met or NOT met; and
// the table as a whole.

#include "support/TablePrinter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Quenda {
namespace Bench {
namespace Table {

namespace {

// The limits the figures are held against (checked here, never in a test).
constexpr double kLibyuvLimit = 1.1;
// The messages in Targets spell these figures out by hand, so a changed limit needs its message
// changed as well.
constexpr double kVideoconvertLimit = 1.0;
constexpr double kSingleThreadFFmpegFactor = 1.5;
constexpr double kPassThroughLimitUs = 3.0;
constexpr double kFinishLimitSeconds = 0.5;
constexpr double kRecordingMemoryLimitMiB = 600.0;
constexpr double kPluginShareLimit = 0.05;
constexpr double kFirstFrameLimitMs = 200.0;
constexpr double kLargestCheckLimitMs = 10.0;
// An exponent, not a ratio of times: 2.0 stands for quadratic growth.
constexpr double kCheckGrowthLimit = 2.0;
constexpr double kJpegPeerLimit = 1.5;

} // namespace

// Each Check call hands over whether the figure was measured, whether it meets its limit, and the
// text to print. A missing figure shows up as NaN or as a null row; NaN fails <= and >= alike, so
// the first argument is what tells a missing figure from a missed target.
void Printer::Targets()
{
    // The texts below say 1080p, so this index has to go on naming the 1080p entry if kFrameSizes
    // is reordered.
    const FrameSize& hd = kFrameSizes[2];
    const double plugin = Frame(VideoName("plugin", hd));
    out << "Targets (1080p, distinct frames unless said)\n";
    // Judged on the pair measured in turn, frame by frame; the rows timed apart are shown beside.
    const double libyuv = Counter(VideoName("plugin-libyuv-paired", hd), "ratio");
    // NaN if either row is missing, which spoils just the bracketed figure: the verdict rests on
    // the paired ratio.
    const double apart = plugin / Frame(VideoName("libyuv", hd));
    Check(!std::isnan(libyuv), libyuv <= kLibyuvLimit,
        "plug-in path <= 1.1x libyuv alone (paired): " + Ratio(libyuv) + " (rows timed apart: " + Ratio(apart) + ")");
    const double gst = plugin / Frame(VideoName("gst-videoconvert", hd));
    Check(!std::isnan(gst), gst <= kVideoconvertLimit, "plug-in path <= 1.0x GStreamer videoconvert: " + Ratio(gst));
    // Turned the other way round from the ratios above, so bigger is better and the limit is a
    // floor: 300 us for the tool against 150 us for the plug-in gives 2.0, which meets 1.5.
    const double single = Frame(VideoName("ffmpeg-tool-1thread", hd)) / plugin;
    Check(!std::isnan(single), single >= kSingleThreadFFmpegFactor,
        "plug-in path at least 1.5x cheaper than the single-threaded ffmpeg tool: " + Ratio(single));
    double worstPassThrough = 0;
    bool passKnown = true;
    for (const FrameSize& size : kFrameSizes)
        for (const char* kind : {"passthrough", "passthrough-rotating", "passthrough-hot"}) {
            const double value = Frame(VideoName(kind, size));
            passKnown = passKnown && !std::isnan(value);
            // std::max keeps its first argument when the second is NaN, so a missing figure leaves
            // the worst value alone; passKnown is what remembers it.
            worstPassThrough = std::max(worstPassThrough, value);
        }
    Check(passKnown, worstPassThrough <= kPassThroughLimitUs,
        "pass-through <= 3 us per frame at every size, all three cases: worst " + Format("%.2f us", worstPassThrough));

    for (const Recording& recording : kRecordings) {
        const std::string name = RecordingName("kestrix-capture", recording.size, recording.rate);
        const Row* row = Ok(name);
        const bool known = row && row->Has("dropped") && row->Has("overrun_s");
        // The memory limit is for HD: at 4K the FFV1 encoder's own slice contexts take more than
        // that (the ffmpeg tool's row shows it on the same output).
        const bool limitMemory = recording.size.height <= 1080;
        // known comes first so that a null row is not dereferenced. One frame short fails here:
        // with a nominal 300, 299 written is not enough. Above 1080 lines the memory term is true
        // whatever the peak.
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

    const Row* capture = Ok(kCapture);
    // The && guards against a null row. Delivery may fall one frame short of the nominal count,
    // but not of the expected one: with 300 nominal and 299 expected, 299 passes and 298 does not.
    Check(capture != nullptr,
        capture && capture->Counter("gaps") == 0 && capture->Counter("delivered") >= capture->Counter("expected")
            && capture->Counter("delivered") + 1 >= capture->Counter("nominal"),
        "every frame delivered at 1080p30 for 10 s, raw camera"
            + (capture ? ": " + Format("%.0f", capture->Counter("delivered")) + " of "
                       + Format("%.0f", capture->Counter("expected"))
                       : std::string()));
    const Row* share = Ok(kShare);
    // NAN needs no test of its own, since it fails the comparison below. Shares of 0.02, 0.01 and
    // 0.01 add up to 0.04, printed as 4.00% and within the limit.
    const double cores =
        share ? share->Counter("plugin_cores") + share->Counter("host_cores") + share->Counter("libyuv_cores") : NAN;
    Check(share != nullptr, cores <= kPluginShareLimit,
        "plug-in's share of a 1080p30 recording <= 5% of a core (perf): " + Format("%.2f%%", cores * 100.0));
    const double firstFrame = Counter(kStartUp, "consumer_ms");
    Check(!std::isnan(firstFrame), firstFrame <= kFirstFrameLimitMs,
        "Start to the first frame at the consumer <= 200 ms (median): " + Format("%.1f ms", firstFrame));
    const double largeMs = Counter("discovery/check/256", "check_ms");
    Check(!std::isnan(largeMs), largeMs <= kLargestCheckLimitMs, "256-device check <= 10 ms: " + Format("%.2f ms", largeMs));
    const double small = Counter("discovery/check/16", "check_ms");
    // If the time grows as n to the power e, going from 16 to 256 devices multiplies it by 16 to
    // the power e, and the logarithms solve for e. A check 64 times slower gives 1.5. Either time
    // missing makes the result NaN.
    const double exponent = std::log(largeMs / small) / std::log(16.0);
    Check(!std::isnan(exponent), exponent <= kCheckGrowthLimit,
        "check grows no faster than quadratically: exponent " + Format("%.2f", exponent));

    // Also the size of the paired rows further down, whose messages say 1080p too.
    const FrameSize& jpeg = kJpegFrameSizes[0];
    const double jpegPlugin = Frame(JpegName("plugin", jpeg));
    double bestPeer = NAN;
    std::string bestName;
    for (const char* peer : {"libyuv", "gst-jpegdec", "ffmpeg-tool-1thread", "ffmpeg-tool"}) {
        const double value = Frame(JpegName(peer, jpeg));
        // NaN in bestPeer means no peer yet, and since no value compares less than NaN, the first
        // measured one needs the isnan test to get in. Peers without a figure are skipped, and a
        // tie keeps the earlier name.
        if (!std::isnan(value) && (std::isnan(bestPeer) || value < bestPeer)) {
            bestPeer = value;
            bestName = peer;
        }
    }
    // The quotient is formed just to be NaN when either side is missing. The times are in
    // microseconds, hence the division by 1e3 for ms.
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
    const Row* jpegRecording = Ok(RecordingName("kestrix-capture-mjpeg", kJpegRecording.size, kJpegRecording.rate));
    // Drops and frames written decide this one; unlike in the recordings above, finishing time and
    // memory are not judged.
    Check(jpegRecording && jpegRecording->Has("dropped"),
        jpegRecording && jpegRecording->Counter("dropped") == 0
            && jpegRecording->Counter("written") >= jpegRecording->Counter("nominal"),
        "recording 1080p30 from the MJPEG camera: 0 dropped, all frames written"
            + (jpegRecording ? ": " + Format("%.0f dropped", jpegRecording->Counter("dropped")) + ", "
                                 + Format("%.0f", jpegRecording->Counter("written")) + " of "
                                 + Format("%.0f", jpegRecording->Counter("nominal"))
                             : std::string()));
    // Judged on the pair measured in turn on the same frame, per content; the peer as libyuv ships
    // it (its fast inverse DCT) with the range pass the plug-in must do after it. Beside it the
    // accurate-IDCT peer and FFmpeg's decoder alone against libjpeg-turbo alone: above 1.5x the
    // decoder alone leaves the target out of reach while the session decodes with it.
    for (const JpegPairedContent& content : kJpegPairedContents) {
        const std::string name = JpegName(std::string("paired-") + content.name, jpeg);
        const double ratio = Counter(name, "ratio");
        Check(!std::isnan(ratio), ratio <= kJpegPeerLimit,
            std::string("MJPEG 1080p, ") + content.name
                + ": plug-in CPU per frame <= 1.5x libjpeg-turbo+libyuv with its range pass (paired): " + Ratio(ratio)
                + " (accurate IDCT peer " + Ratio(Counter(name, "accurate_ratio")) + "; decoder alone "
                + Ratio(Counter(name, "fast_decoder_ratio")) + " against libyuv's fast IDCT, "
                + Ratio(Counter(name, "decoder_ratio")) + " against the accurate one)");
    }
    // The braced list needs both pairs to be of one type; make_pair turns the literals, whose
    // lengths differ, into const char*.
    for (const auto& entry : {std::make_pair(kRepeatedUhd, "raw 3840x2160@30"),
             std::make_pair(kRepeatedJpeg60, "MJPEG 1920x1080@60")}) {
        const Row* row = Ok(entry.first);
        Check(row != nullptr, row && row->Counter("dropping_runs") == 0,
            std::string("recording ") + entry.second + " for 10 s: 0 dropped in ten runs of ten"
                + (row ? ": " + Format("%.0f", row->Counter("dropping_runs")) + " runs dropped, at most "
                            + Format("%.0f", row->Counter("most_dropped")) + "; peak up to "
                            + Format("%.0f MiB", row->Counter("most_rss_mib"))
                       : std::string()));
    }
    const double uhd = Frame(JpegName("plugin", kJpegFrameSizes[1]));
    // Microseconds per frame times 30 frames is the CPU time needed per second, and 1e6 is one
    // thread's whole second. At 30000 us a frame that is 900000, printed as 90%.
    Check(!std::isnan(uhd), uhd * 30.0 <= 1e6,
        "MJPEG 4K30 within one decoding thread: " + Format("%.0f%% of it busy", uhd * 30.0 / 1e4));
    // At 60 frames a second the budget is about 16667 us a frame; 12000 us gives 720000, or 72%.
    Check(!std::isnan(jpegPlugin), jpegPlugin * 60.0 <= 1e6,
        "MJPEG 1080p60 within one decoding thread: " + Format("%.0f%% of it busy", jpegPlugin * 60.0 / 1e4));
}


} // namespace Table

void PrintTable(const CollectingReporter& results, std::ostream& out)
{
    Table::Printer printer(results, out);
    printer.Video();
    printer.Jpeg();
    printer.JpegPaired();
    printer.Audio();
    printer.Capture();
    printer.Recordings();
    printer.Share();
    printer.Repeated();
    printer.Codecs();
    printer.StartUp();
    printer.Discovery();
    printer.ProcessStart();
    printer.Targets();
}

} // namespace Bench
} // namespace Quenda
