/*
 * Records from the selected devices into a file and reports the result. CaptureRun feeds a
 * CaptureQueue that FileWriter takes from, while RunRecord sits in the Qt event loop and a timer
 * decides when to end. Shutdown runs from source to queue to writer, so what was already queued
 * can still be written. Progress and prompts go to stderr and the final summary, as text or JSON,
 * to stdout, so the two can be redirected apart.
 */
#include "CaptureRun.h"
#include "Commands.h"
#include "DeviceSelection.h"
#include "FileWriter.h"
#include "Interrupt.h"
#include "PluginHost.h"
#include "ToolError.h"

#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"
#include "Format/PixFmtDescription.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <iostream>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Kestrix {
namespace Capture {
namespace {

using namespace Quenda;

// A frame whose duration exceeds this share of the nominal interval arrived late.
constexpr double LATE_FACTOR = 1.5;

bool StderrIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

struct Progress {
    double seconds = 0;
    StreamStats video;
    StreamStats audio;
};

// JSON null when no video was captured, so the summary has its key either way. Without an
// announced format the size and rate keys are left out, and no frames give a mean of 0.
QJsonValue VideoSummary(const CaptureRun& run, const StreamStats& stats)
{
    if (!run.HasVideo())
        return QJsonValue::Null;
    const auto format = run.VideoFormat();
    QJsonObject video{{"frames", static_cast<qint64>(stats.frames)},
        {"first_timestamp_us", static_cast<qint64>(stats.firstTimestamp)},
        {"last_timestamp_us", static_cast<qint64>(stats.lastTimestamp)},
        {"mean_duration_us", stats.frames > 0 ? static_cast<double>(stats.durationSum) / stats.frames : 0.0},
        {"max_duration_us", static_cast<qint64>(stats.maxDuration)}};
    if (format) {
        video["width"] = static_cast<qint64>(format->GetWidth());
        video["height"] = static_cast<qint64>(format->GetHeight());
        video["pixel_format"] = QString::fromStdString(Proc::PixFmtDescription::Find(format->GetPixelFormat()).name);
        video["frame_rate"] = QString("%1/%2").arg(format->GetFrameRate().numerator()).arg(format->GetFrameRate().denominator());
    }
    return video;
}

QJsonValue AudioSummary(const CaptureRun& run, const StreamStats& stats)
{
    if (!run.HasAudio())
        return QJsonValue::Null;
    const auto format = run.AudioFormat();
    QJsonObject audio{{"frames", static_cast<qint64>(stats.frames)}, {"samples", static_cast<qint64>(stats.samples)}};
    if (format) {
        audio["sample_rate"] = format->GetSampleRate();
        audio["channels"] = format->GetChannels();
    }
    return audio;
}

std::int64_t LateFrames(const CaptureRun& run, const StreamStats& stats)
{
    const auto format = run.VideoFormat();
    if (!format || format->GetFrameRate().numerator() == 0 || stats.frames < 2)
        return 0;
    // Frames missing from the nominal rate over the span captured.
    const double interval = 1e6 * format->GetFrameRate().denominator() / format->GetFrameRate().numerator();
    const double span = static_cast<double>(stats.lastTimestamp - stats.firstTimestamp);
    // Adding 1 / 1.5 before truncating rounds up once the excess passes a third of an interval. At
    // 30/1 the interval is 33333.3 us: a span of 333333 us gives about 10.67, so 10 intervals and
    // 11 frames expected; with 10 received, one is late.
    const auto expected = static_cast<std::int64_t>(span / interval + 1.0 / LATE_FACTOR);
    return std::max<std::int64_t>(0, expected + 1 - stats.frames);
}

// Rewrites one terminal line: the carriage return goes back to its start, and the trailing blanks
// cover what a slightly longer line left behind. Only the final call moves on to a new line.
void PrintProgress(const CaptureRun& run, const Progress& p, bool final)
{
    const double fps = p.seconds > 0 ? p.video.frames / p.seconds : 0.0;
    std::fprintf(stderr, "\r%6.1f s  video %6lld frames %5.1f fps  audio %6.2f s  late %lld  dropped %lld%s",
        p.seconds, static_cast<long long>(p.video.frames), fps,
        run.AudioFormat() && run.AudioFormat()->GetSampleRate() > 0
            ? static_cast<double>(p.audio.samples) / run.AudioFormat()->GetSampleRate()
            : 0.0,
        static_cast<long long>(LateFrames(run, p.video)), static_cast<long long>(p.video.dropped + p.audio.dropped),
        final ? "\n" : "   ");
    std::fflush(stderr);
}

} // namespace

int RunRecord(PluginHost& host, const Options& options)
{
    const auto devices = host.Monitor()->GetDevices(0xFFFFFFFFu);
    const Quenda::Kestrix::CaptureUnits units = SelectUnits(devices, options, true);
    CaptureQueue queue;
    CaptureRun run(host, units, queue, nullptr);
    run.Start();

    int rateNum = 0;
    int rateDen = 1;
    if (const auto format = run.VideoFormat()) {
        rateNum = static_cast<int>(format->GetFrameRate().numerator());
        rateDen = static_cast<int>(format->GetFrameRate().denominator());
    }
    bool keepFile = false;
    // Deletes a partial output when an exception leaves the function. Declared after Start, so a
    // capture that fails to start leaves an existing file alone, and before the writer, so the
    // writer is destroyed before the removal.
    struct RemoveUnlessKept {
        const std::string& path;
        bool& keep;
        ~RemoveUnlessKept()
        {
            if (!keep)
                std::remove(path.c_str());
        }
    } cleanup{options.output, keepFile};

    FileWriter writer(options.output, queue, run.HasVideo(), run.HasAudio(), rateNum, rateDen);
    const bool terminal = StderrIsTerminal() && !options.json;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double seconds = elapsed.elapsed() / 1000.0;
        // Progress is printed on each fifth 50 ms tick, about four times a second; the end
        // conditions are tested on every tick, so a time limit takes effect at the first tick past
        // it.
        if (terminal && ++ticks % 5 == 0)
            PrintProgress(run, {seconds, run.VideoStats(), run.AudioStats()}, false);
        if (WasInterrupted() || writer.Failed() || (options.seconds && seconds >= *options.seconds))
            QCoreApplication::quit();
    });
    tick.start(50);
    if (terminal && !options.seconds)
        std::fprintf(stderr, "Recording to %s; Ctrl-C ends.\n", options.output.c_str());
    QCoreApplication::exec();
    tick.stop();

    // The order matters: stopping first ends the supply, Close then lets the consumer see the end
    // once the queue is empty, and Finish comes last. Closing earlier would make Push refuse data
    // still arriving.
    run.Stop();
    const double seconds = elapsed.elapsed() / 1000.0;
    queue.Close();
    writer.Finish();
    // Reached only when nothing above threw; until then the guard would remove the file.
    keepFile = true;

    const Progress last{seconds, run.VideoStats(), run.AudioStats()};
    if (options.json) {
        const QJsonObject summary{{"output", QString::fromStdString(options.output)}, {"seconds", seconds},
            {"video", VideoSummary(run, last.video)}, {"audio", AudioSummary(run, last.audio)}};
        std::cout << QJsonDocument(summary).toJson(QJsonDocument::Indented).toStdString();
    } else {
        if (terminal)
            PrintProgress(run, last, true);
        std::cout << "Recorded " << seconds << " s to " << options.output << ": ";
        if (run.HasVideo())
            std::cout << last.video.frames << " video frames";
        if (run.HasVideo() && run.HasAudio())
            std::cout << ", ";
        if (run.HasAudio())
            std::cout << last.audio.samples << " audio samples";
        std::cout << "\n";
    }
    return 0;
}

} // namespace Capture
} // namespace Kestrix
