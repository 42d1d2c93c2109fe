/*
 * Turns the collected rows into the text of the table and holds the helpers that the sections
 * share. A section asks for a row by name, and the helpers reduce a missing row, a failed one or
 * an absent counter to null, NAN or a short word. NAN passes through later arithmetic until a
 * formatter prints "n/a", which lets sections compute first and check last. The printer stores
 * nothing of its own between sections: it reads one reporter and appends to one stream.
 */
#pragma once

// The table kestrix-bench prints after its run, in parts: one printer over the collected rows,
// its sections defined in TableMedia.cpp (per-frame paths), TableRuns.cpp (whole captures,
// recordings, start-up, discovery, process runs) and TableTargets.cpp. Main thread only.

#include "support/BenchRegistry.h"
#include "support/Results.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Quenda {
namespace Bench {
namespace Table {

// These have to match the names the rows are stored under, character for character. A name that
// finds nothing is shown as "not run", not as an error.
inline const char* const kCapture = "capture/1920x1080@30+48k-stereo/10s";
inline const char* const kJpegCapture = "capture-mjpeg/1920x1080@30+48k-stereo/10s";
inline const char* const kStartUp = "startup/1920x1080@30+48k-stereo/median20";
inline const char* const kShare = "share/kestrix-capture/1920x1080@30";
inline const char* const kJpegShare = "share/kestrix-capture-mjpeg/1920x1080@30";
inline const char* const kRepeatedUhd = "repeated/kestrix-capture/3840x2160@30";
inline const char* const kRepeatedJpeg60 = "repeated/kestrix-capture-mjpeg/1920x1080@60";

// The recordings RecordingBench.cpp makes, in the order the table shows them.
struct Recording {
    FrameSize size;
    int rate;
};
inline const Recording kRecordings[] = {{{1920, 1080}, 60}, {{1920, 1080}, 30}, {{3840, 2160}, 30}};
// From the MJPEG camera, by kestrix-capture only.
inline const Recording kJpegRecording = {{1920, 1080}, 30};

// The format must take exactly one double. Text beyond 63 characters is cut off.
inline std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// Covers a missing operand (NAN) as well as a division by zero (infinity), so callers may divide
// unchecked.
inline std::string Ratio(double value)
{
    return std::isnan(value) || std::isinf(value) ? "n/a" : Format("%.2fx", value);
}

class Printer {
public:
    Printer(const CollectingReporter& results, std::ostream& out) : results(results), out(out) {}

    void Video();
    void Jpeg();
    void JpegPaired();
    void Audio();
    void Capture();
    void Recordings();
    void Share();
    void ShareOf(const char* name);
    void Repeated();
    void Codecs();
    void StartUp();
    void Discovery();
    void ProcessStart();
    void Targets();

private:
    // Null means either missing or failed. Callers that must tell the two apart ask results.Find
    // again.
    const Row* Ok(const std::string& name) const
    {
        const Row* row = results.Find(name);
        return row && !row->failed ? row : nullptr;
    }
    // NAN rather than 0 for an absent counter, since 0 can be a real measurement.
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
        // The caller's format is used three times: "%.1f" becomes "%.1f [%.1f-%.1f]". It must
        // therefore hold one conversion for a double.
        const std::string one = std::string(format) + " [" + format + "-" + format + "]";
        char text[96];
        std::snprintf(text, sizeof(text), one.c_str(), row->FrameCpuMicroseconds() * scale, row->FrameCpuLeast() * scale,
            row->FrameCpuMost() * scale);
        return text;
    }
    // "median [least-most]" of a counter over the runs, scaled.
    std::string CounterSpread(const std::string& name, const std::string& counter, double scale, const char* format) const
    {
        const Row* row = results.Find(name);
        if (!row)
            return "not run";
        if (row->failed || !row->Has(counter))
            return "n/a";
        // The bounds live in maps of their own, so a counter may have a value and yet no bound.
        // That bound becomes NAN instead of reading past the end.
        const auto least = row->least.find(counter);
        const auto most = row->most.find(counter);
        const std::string one = std::string(format) + " [" + format + "-" + format + "]";
        char text[96];
        std::snprintf(text, sizeof(text), one.c_str(), row->Counter(counter) * scale,
            (least == row->least.end() ? NAN : least->second) * scale,
            (most == row->most.end() ? NAN : most->second) * scale);
        return text;
    }
    void Note(const std::string& name)
    {
        const Row* row = results.Find(name);
        if (row && row->failed)
            out << "    (" << name << ": " << row->error << ")\n";
    }
    // When known is false, met is ignored.
    void Check(bool known, bool met, const std::string& text)
    {
        out << "  [" << (!known ? "not measured" : met ? "met" : "NOT met") << "] " << text << "\n";
    }
    // Widths are minimums: a longer label or cell pushes the rest to the right. Three cells of
    // width 19 give 2 + 46 + 3 * 20 = 108 characters.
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
    double Frame(const std::string& name) const
    {
        const Row* row = Ok(name);
        return row ? row->FrameCpuMicroseconds() : NAN;
    }

    // Held by reference, so both must outlive the printer.
    const CollectingReporter& results;
    std::ostream& out;
};

struct Label {
    const char* key;
    const char* label;
};

} // namespace Table
} // namespace Bench
} // namespace Quenda
