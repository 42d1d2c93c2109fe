// The per-frame sections of the table: raw video, MJPEG, audio.

#include "support/TablePrinter.h"
#include "support/FrameFeed.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Quenda {
namespace Bench {
namespace Table {

// Looks up benchmark rows by name, turns their figures into text cells and writes them as padded
// table lines. Local Label tables drive the sections: in Video and Jpeg a key is part of a row
// name, in JpegPaired it names a counter inside a row. Cells are gathered in the order of a size
// or content list and matched to the headings by position alone. A row that is missing or failed
// still yields a cell such as "not run" or "n/a", so a partial run prints whole tables. Errors
// follow the figures through Note.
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
    // These headings are literals while the cells below follow kFrameSizes, so both must name the
    // same sizes in the same order. Line pairs them by position and would not notice a mismatch.
    Line("", {"640x480", "1280x720", "1920x1080"}, 19);
    out << "  distinct frames, each written just before it is converted into a reused buffer (as the tools get them)\n";
    for (const Label& line : fresh) {
        std::vector<std::string> cells;
        // Scale 1.0 keeps the figure in microseconds, as the section's title promises. A cell then
        // reads like "412.5 [405.1-430.0]".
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
    // Both top and bottom are keys for VideoName, and the value shown is top's CPU divided by
    // bottom's. The direction differs between entries: above 1 in "plug-in / libyuv alone" the
    // plug-in costs more, above 1 in "ffmpeg tool / plug-in" it costs less.
    struct Quotient {
        const char* label;
        const char* top;
        const char* bottom;
    };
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
        // No check is needed before dividing: Frame gives NAN for a row without a usable figure,
        // NAN survives the division, and Ratio prints it as "n/a". 300 us over 200 us prints
        // "1.50x".
        for (const FrameSize& size : kFrameSizes)
            cells.push_back(Ratio(Frame(VideoName(quotient.top, size)) / Frame(VideoName(quotient.bottom, size))));
        Line(quotient.label, cells, 19);
    }
    std::vector<std::string> paired;
    for (const FrameSize& size : kFrameSizes) {
        // This ratio was stored by the paired benchmark as a counter. It is not the quotient of
        // the two medians above, so it can differ from the "plug-in / libyuv alone" line.
        const double ratio = Counter(VideoName("plugin-libyuv-paired", size), "ratio");
        paired.push_back(Ratio(ratio));
    }
    Line("ratio plug-in / libyuv alone, paired frame by frame", paired, 19);
    for (const FrameSize& size : kFrameSizes)
        Note(VideoName("plugin-libyuv-paired", size));
    // Errors are held back until the whole section is printed, so they don't split the columns.
    // Rows that succeeded or never ran add nothing here.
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

// Prints the table first, then derives two kinds of summary from the same rows: the plug-in
// against the cheapest peer, and how much of one thread its decoding takes at a given frame rate.
void Printer::Jpeg()
{
    const Label lines[] = {
        {"plugin", "plug-in path: decode, convert, wrap, push"},
        {"plugin-hot", "plug-in path, cache-hot"},
        {"decoder", "its mjpeg decoder alone (FFmpeg, 1 thread)"},
        {"decoder-libyuv", "that decoder + libyuv I422ToI420 (range kept)"},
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
        // The rows hold microseconds and the title says milliseconds, hence 1e-3: 8500 us prints
        // as "8.50".
        for (const FrameSize& size : kJpegFrameSizes)
            cells.push_back(Spread(JpegName(line.key, size), 1e-3, "%.2f"));
        Line(line.label, cells, 22);
    }
    std::vector<std::string> best;
    std::vector<std::string> budget30;
    std::vector<std::string> budget60;
    for (const FrameSize& size : kJpegFrameSizes) {
        // NAN stands for "no peer measured yet". The first measured peer replaces it, and later
        // ones only if they are lower. With 9000, NAN, 7000 and 8000 the result is 7000. If no
        // peer has a figure it stays NAN and the ratio becomes "n/a".
        double least = NAN;
        // These four are the candidates for "best peer". The cache-hot rows and the lines built on
        // the plug-in's own decoder stay out, as they would not be a like-for-like rival for the
        // distinct-frames figure.
        for (const char* peer : {"libyuv", "gst-jpegdec", "ffmpeg-tool-1thread", "ffmpeg-tool"}) {
            const double value = Frame(JpegName(peer, size));
            if (!std::isnan(value) && (std::isnan(least) || value < least))
                least = value;
        }
        const double plugin = Frame(JpegName("plugin", size));
        best.push_back(Ratio(plugin / least));
        // Microseconds per frame times frames per second gives busy microseconds per second.
        // Dividing by 1e6 and multiplying by 100 for a percentage comes to dividing by 1e4. At
        // 8000 us a frame this is 24% at 30 fps and 48% at 60 fps; beyond 100% one thread could
        // not keep up.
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

// Reads one "paired-" row per kind of content, which carries the counters of both sides. Each
// table line picks another counter from those same rows, so a failed row shows "n/a" down its
// whole column.
void Printer::JpegPaired()
{
    // The title and the counters speak of 1080p, so the first entry of kJpegFrameSizes has to
    // remain 1920x1080.
    const FrameSize& hd = kJpegFrameSizes[0];
    // The keys are counter names here, not parts of row names. Labels that start with spaces are
    // the stages of the unindented line above them.
    const Label stages[] = {
        {"plugin_us", "plug-in path: the session's Process"},
        {"decode_us", "  decoding (before the converter)"},
        {"convert_us", "  converter: 4:2:2 full to 4:2:0 limited"},
        {"after_us", "  after it: stamp, push, drop the frames"},
        {"peer_us", "peer: libyuv MJPGToI420 + range pass"},
        {"mjpg_us", "  MJPGToI420 (fast IDCT, then I422ToI420)"},
        {"peer_range_us", "  range pass, 4:2:0 full to limited"},
        {"accurate_peer_us", "peer split, accurate IDCT"},
        {"libjpeg_us", "  libjpeg-turbo alone, accurate IDCT"},
        {"i422_us", "  libyuv I422ToI420"},
        {"split_range_us", "  range pass, 4:2:0 full to limited"},
        {"fast_libjpeg_us", "libjpeg-turbo alone, fast IDCT (libyuv's)"},
    };
    // A key names the median's counter, and the loop below adds "_p10" and "_p90" to it for the
    // percentiles. A new entry therefore needs all three counters in the row.
    const Label ratios[] = {
        {"ratio", "plug-in / peer"},
        {"accurate_ratio", "plug-in / peer split, accurate IDCT"},
        {"decode_peer_ratio", "plug-in's decoding alone / the whole peer"},
        {"decoder_ratio", "FFmpeg's decoder / libjpeg-turbo, accurate"},
        {"fast_decoder_ratio", "FFmpeg's decoder / libjpeg-turbo, fast IDCT"},
    };
    out << "MJPEG 1080p paired: the plug-in path and its peer in turn on the same frame, frame by frame;\n"
           "CPU per frame in ms, the median frame of each run, median of "
        << kRuns << " runs [least-most]\n";
    // The headings come from the same list as the cells, so adding a content adds its column
    // everywhere in this section.
    std::vector<std::string> heads;
    for (const JpegPairedContent& content : kJpegPairedContents)
        heads.push_back(content.name);
    Line("", heads, 22);
    for (const Label& line : stages) {
        std::vector<std::string> cells;
        for (const JpegPairedContent& content : kJpegPairedContents)
            cells.push_back(CounterSpread(JpegName(std::string("paired-") + content.name, hd), line.key, 1e-3, "%.2f"));
        Line(line.label, cells, 22);
    }
    {
        std::vector<std::string> cells;
        // Not a time, so it is printed apart from the stages with scale 1.0 and no decimals.
        for (const JpegPairedContent& content : kJpegPairedContents)
            cells.push_back(CounterSpread(JpegName(std::string("paired-") + content.name, hd), "frame_kb", 1.0, "%.0f"));
        Line("JPEG frame, kB", cells, 22);
    }
    for (const char* who : {"plugin", "peer"}) {
        std::vector<std::string> cells;
        for (const JpegPairedContent& content : kJpegPairedContents)
            cells.push_back(CounterSpread(
                JpegName(std::string("paired-") + content.name, hd), std::string(who) + "_faults", 1.0, "%.1f"));
        Line(std::string("minor page faults per frame, ") + who, cells, 22);
    }
    out << "  ratios per frame: the median frame's [10th-90th percentile], median of the runs\n";
    for (const Label& line : ratios) {
        std::vector<std::string> cells;
        for (const JpegPairedContent& content : kJpegPairedContents) {
            const std::string name = JpegName(std::string("paired-") + content.name, hd);
            // The median alone decides between "n/a" and a figure. A cell reads like "1.25x
            // [1.10-1.40]".
            const double median = Counter(name, line.key);
            cells.push_back(std::isnan(median) ? "n/a"
                                               : Format("%.2fx", median) + " [" + Format("%.2f", Counter(name, std::string(line.key) + "_p10"))
                                                   + "-" + Format("%.2f", Counter(name, std::string(line.key) + "_p90")) + "]");
        }
        Line(line.label, cells, 22);
    }
    out << "  the mjpeg decoder with options / as the session opens it, per frame: median [10th-90th], frames differing\n";
    // Each option has a row of its own per content, named from option.name, while the label shows
    // option.options. The ratio is options over the session's own settings, so below 1 the options
    // are cheaper.
    for (const JpegDecoderOption& option : kJpegDecoderOptions) {
        std::vector<std::string> cells;
        for (const JpegPairedContent& content : kJpegPairedContents) {
            const std::string name = JpegName(std::string("option-") + option.name + "-" + content.name, hd);
            const double median = Counter(name, "ratio");
            // "differing" is a fraction of the frames, so 0.25 prints as "25%". A faster option
            // with a figure above 0% did not give the same pictures throughout.
            cells.push_back(std::isnan(median) ? "n/a"
                                               : Format("%.2fx", median) + " [" + Format("%.2f", Counter(name, "ratio_p10")) + "-"
                                                   + Format("%.2f", Counter(name, "ratio_p90")) + "] "
                                                   + Format("%.0f%%", Counter(name, "differing") * 100.0));
        }
        Line(option.options, cells, 24);
    }
    // Errors are grouped by content: the paired row first, then that content's decoder options.
    for (const JpegPairedContent& content : kJpegPairedContents) {
        Note(JpegName(std::string("paired-") + content.name, hd));
        for (const JpegDecoderOption& option : kJpegDecoderOptions)
            Note(JpegName(std::string("option-") + option.name + "-" + content.name, hd));
    }
    out << "\n";
}

// A "frame" in Spread's terms is one packet here. 40 ms at 48 kHz is 1920 samples per channel, or
// 7680 bytes of stereo s16, and 25 such packets make a second.
void Printer::Audio()
{
    out << "Audio path per 40 ms packet (48 kHz stereo s16: decode, wrap, push)\n";
    out << "  CPU per packet, us: " << Spread("audio/plugin/40ms", 1.0, "%.2f") << "\n\n";
    Note("audio/plugin/40ms");
}

} // namespace Table
} // namespace Bench
} // namespace Quenda
