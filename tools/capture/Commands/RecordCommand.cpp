/*
 * Records the selected devices into one file or stream and reports how it went. The output,
 * container and coding are checked first, then CaptureRun feeds a CaptureQueue that FileWriter
 * empties, while a timer on the Qt event loop prints progress and decides when to end. Shutdown
 * runs in a fixed order: stop the run, close the queue, finish the writer, then commit the output.
 * The helpers turn the run's counts and the writer's result into the progress line, the JSON lines
 * and the final summary.
 */
#include "CommandLine/TextEscape.h"
#include "CommandLine/ToolError.h"
#include "Commands/Commands.h"
#include "Hosting/DeviceSelection.h"
#include "Hosting/Interrupt.h"
#include "Hosting/PluginHost.h"
#include "Output/OutputFile.h"
#include "Recording/CaptureRun.h"
#include "Recording/FileWriter.h"
#include "Recording/ProgressReport.h"
#include "Recording/RecordingEnd.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureInterfaces/ICaptureSettings.h"

#include "Format/IFormatCodecAudio.h"
#include "Format/IFormatCodecVideo.h"
#include "Format/PixFmtDescription.h"

#include <glog/logging.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>
#include <memory>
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
// With --seconds the run goes on until the streams filled the span on their common timeline
// (they start a little after the clock here does), but never this much longer.
constexpr double SPAN_WAIT_SECONDS = 3.0;

// The text progress line rewrites itself with a carriage return, which suits a terminal but not a
// log file or a pipe.
bool StderrIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

// One set of figures shared by the text line, the JSON lines and the summary. During the run the
// stream counts are what the devices delivered; at the end RunRecord adds what the writer left
// behind to the dropped counts.
struct Progress {
    double seconds = 0;
    StreamStats video;
    StreamStats audio;
    // At the end of a completed recording: the frames its span had room for that the file did
    // not get and that were not dropped, so came too late to be placed in it.
    std::int64_t lateInSpan = 0;
};

// Estimates missing frames from the timestamps of the first and last frame. At 30/1 the interval
// is 33333.3 us, so timestamps 0 and 333333 span 10 intervals and call for 11 frames; if 9
// arrived, 2 are late. Fewer than two frames span nothing, and an unknown rate gives no interval,
// so both yield 0.
std::int64_t LateFrames(const CaptureRun& run, const StreamStats& stats)
{
    const auto format = run.VideoFormat();
    if (!format || format->GetFrameRate().numerator() == 0 || stats.frames < 2)
        return 0;
    // Frames missing from the nominal rate over the span captured.
    const double interval = 1e6 * format->GetFrameRate().denominator() / format->GetFrameRate().numerator();
    const double span = static_cast<double>(stats.lastTimestamp - stats.firstTimestamp);
    // Adding 1 / 1.5, about 0.67, before truncating makes a part interval count once it passes a
    // third: 10.2 intervals stay 10, while 10.4 become 11. This keeps small timestamp jitter from
    // showing up as a late frame.
    const auto expected = static_cast<std::int64_t>(span / interval + 1.0 / LATE_FACTOR);
    return std::max<std::int64_t>(0, expected + 1 - stats.frames);
}

// The late frames a progress figure gives: those missing from the nominal rate over all that
// was delivered (which the start-up burst and the run past the span may make up for), and at
// least those the recorded span went without.
std::int64_t Late(const CaptureRun& run, const Progress& p)
{
    // The larger figure is taken, not the sum, because the same missing frame can appear in both.
    return std::max(LateFrames(run, p.video), p.lateInSpan);
}

// Gives JSON null when the run has no video stream, so a reader can tell that from a stream with
// zero frames. "frames" and the timestamps describe what was delivered, while "frames_written" and
// "duration_s" describe what reached the output; the two may differ.
QJsonValue VideoSummary(const CaptureRun& run, const Progress& p, const WrittenStreams& written)
{
    if (!run.HasVideo())
        return QJsonValue::Null;
    const StreamStats& stats = p.video;
    const auto format = run.VideoFormat();
    QJsonObject video{{"frames", static_cast<qint64>(stats.frames)},
        {"frames_written", static_cast<qint64>(written.videoFrames)},
        {"duration_s", static_cast<double>(written.videoDurationUs) / 1e6},
        {"late", static_cast<qint64>(Late(run, p))}, {"dropped", static_cast<qint64>(stats.dropped)},
        {"first_timestamp_us", static_cast<qint64>(stats.firstTimestamp)},
        {"last_timestamp_us", static_cast<qint64>(stats.lastTimestamp)},
        {"mean_duration_us", stats.frames > 0 ? static_cast<double>(stats.durationSum) / stats.frames : 0.0},
        {"max_duration_us", static_cast<qint64>(stats.maxDuration)}};
    // Without a known format these keys are left out rather than filled with zeros.
    if (format) {
        video["width"] = static_cast<qint64>(format->GetWidth());
        video["height"] = static_cast<qint64>(format->GetHeight());
        video["pixel_format"] = QString::fromStdString(Proc::PixFmtDescription::Find(format->GetPixelFormat()).name);
        video["frame_rate"] = QString("%1/%2").arg(format->GetFrameRate().numerator()).arg(format->GetFrameRate().denominator());
    }
    return video;
}

// Converts a sample count to seconds at the run's rate: 96000 samples at 48000 Hz are 2.0 s. An
// unknown format or a rate of 0 gives 0.0 instead of a division by zero.
double AudioSeconds(const CaptureRun& run, std::int64_t samples)
{
    const auto format = run.AudioFormat();
    return format && format->GetSampleRate() > 0 ? static_cast<double>(samples) / format->GetSampleRate() : 0.0;
}

// Follows VideoSummary: null without an audio stream, and no rate or channel keys without a
// format. Both the written samples and the gap samples pass through AudioSeconds, so "duration_s"
// and "resync_s" share one time base.
QJsonValue AudioSummary(const CaptureRun& run, const StreamStats& stats, const WrittenStreams& written)
{
    if (!run.HasAudio())
        return QJsonValue::Null;
    const auto format = run.AudioFormat();
    QJsonObject audio{{"frames", static_cast<qint64>(stats.frames)}, {"samples", static_cast<qint64>(stats.samples)},
        {"samples_written", static_cast<qint64>(written.audioSamples)},
        {"packets_written", static_cast<qint64>(written.audioPackets)},
        {"duration_s", AudioSeconds(run, written.audioSamples)}, {"resyncs", static_cast<qint64>(written.audioResyncs)},
        {"resync_s", AudioSeconds(run, written.audioGapSamples)},
        {"dropped", static_cast<qint64>(stats.dropped)}};
    if (format) {
        audio["sample_rate"] = format->GetSampleRate();
        audio["channels"] = format->GetChannels();
    }
    return audio;
}

// The rate shown is the average since the start, not the current one: 150 frames after 5 s read as
// 30.0 fps.
void PrintProgress(const CaptureRun& run, const Progress& p, bool final)
{
    const double fps = p.seconds > 0 ? p.video.frames / p.seconds : 0.0;
    // The carriage return writes over the previous line, and the trailing spaces cover leftovers
    // when the new text is shorter. The final call ends with a newline instead, so that later
    // output starts on a line of its own.
    std::fprintf(stderr, "\r%6.1f s  video %6lld frames %5.1f fps  audio %6.2f s  late %lld  dropped %lld%s",
        p.seconds, static_cast<long long>(p.video.frames), fps, AudioSeconds(run, p.audio.samples),
        static_cast<long long>(Late(run, p)), static_cast<long long>(p.video.dropped + p.audio.dropped),
        final ? "\n" : "   ");
    std::fflush(stderr);
}

// One line of --progress: the progress line's figures, and "end" with the end's reason last.
QJsonObject ProgressLine(const CaptureRun& run, const Progress& p, const char* ended)
{
    // A null reason marks a line written during the run; any other value marks the last line.
    QJsonObject line{{"seconds", p.seconds}, {"late", static_cast<qint64>(Late(run, p))},
        {"dropped", static_cast<qint64>(p.video.dropped + p.audio.dropped)},
        {"progress", ended != nullptr ? "end" : "continue"}};
    // Keys of a stream the run does not have are omitted, so their absence differs from a count of
    // 0.
    if (run.HasVideo()) {
        line["video_frames"] = static_cast<qint64>(p.video.frames);
        line["fps"] = p.seconds > 0 ? p.video.frames / p.seconds : 0.0;
    }
    if (run.HasAudio())
        line["audio_seconds"] = AudioSeconds(run, p.audio.samples);
    if (ended != nullptr)
        line["ended"] = ended;
    return line;
}

// The session reports only that it did not start; with two devices, try each alone so that the
// error names the one that refused.
[[noreturn]] void ThrowStartFailure(PluginHost& host, const Quenda::Kestrix::CaptureUnits& units, const RunError& failure)
{
    // With a single device the original error already concerns that device, and a second try would
    // tell nothing new.
    if (units.size() < 2)
        throw failure;
    std::string refused;
    int refusing = 0;
    for (const auto& unit : units) {
        // Each trial gets its own queue and run, both destroyed at the end of the loop body, so
        // one trial is over before the next device is tried.
        CaptureQueue queue;
        CaptureRun alone(host, {unit}, queue, nullptr);
        try {
            // An interruption must end the search at once. Interrupted derives from RunError, so
            // its handler has to stand first or Ctrl-C would count as a refusal.
            alone.Start();
        } catch (const Interrupted&) {
            throw;
        } catch (const RunError& error) {
            refused = error.what();
            ++refusing;
        }
    }
    // Only a single refusal singles out a culprit. If both devices start alone, or both refuse,
    // the fault may lie in the combination or in several places, so the session's own error is
    // kept.
    if (refusing == 1)
        throw RunError(refused);
    throw failure;
}

// An extension decides whenever there is one, even for a FIFO or a device.
Container ContainerFor(const OutputFile& output)
{
    const std::string extension = output.Extension();
    // Standard output, a FIFO or a device named without an extension get Matroska.
    if (extension.empty() && (output.IsStandardOutput() || !output.Seekable()))
        return Container::Matroska;
    const auto container = ContainerForExtension(extension);
    if (!container)
        throw RunError(EscapeText(output.Path()) + ": the file name must end in " + SUPPORTED_CONTAINERS);
    return *container;
}

// A stream asked for that the session started without.
struct MissingStream {
    const char* kind;
    std::string device;
};

// The session starts with the streams that delivered something usable in its start-up time and
// gives up on the others; a recording without one the user asked for is no success.
std::vector<MissingStream> MissingStreams(const Quenda::Kestrix::CaptureUnits& units, const CaptureRun& run)
{
    std::vector<MissingStream> missing;
    for (const auto& unit : units) {
        const bool video = unit.second->GetType() & Quenda::Kestrix::CaptureType::CAPTURE_TYPE_VIDEO;
        if (video ? !run.HasVideo() : !run.HasAudio())
            missing.push_back({video ? "video" : "audio", unit.first->GetName()});
    }
    return missing;
}

constexpr const char* MISSING_REASON = "delivered nothing usable while the session started (nothing within its "
                                       "start-up limit, or nothing that could be decoded)";

} // namespace

// Runs one recording from the checks to the exit code. It returns 0 only if the recording ended
// well, no requested stream was missing and the file got the name asked for; otherwise it returns
// 1 or throws.
int RunRecord(PluginHost& host, const Options& options)
{
    OutputFile output(options.output, options.overwrite);
    // The name and coding are checked before any device is opened, so a wrong extension costs no
    // start-up wait.
    const Container container = ContainerFor(output);
    VideoCoding coding;
    coding.codec = *VideoCodecNamed(options.codec);
    coding.crf = options.crf;
    coding.preset = options.preset;
    // No stream has started yet, so the check goes by what was asked for, not by what the devices
    // will deliver.
    CheckCodingFits(coding, container, !options.noVideo, !options.noAudio, output.Path());
    std::unique_ptr<ProgressReport> progress;
    if (options.progress)
        progress = std::make_unique<ProgressReport>(*options.progress, options.overwrite);
    // With the recording on standard output, everything meant for people goes to stderr.
    std::ostream& report = output.IsStandardOutput() ? std::cerr : std::cout;
    const std::string shownPath = output.IsStandardOutput() ? "standard output" : options.output;

    const auto devices = host.Monitor()->GetDevices(0xFFFFFFFFu);
    const Quenda::Kestrix::CaptureUnits units = SelectUnits(devices, options, true);
    CaptureQueue queue;
    CaptureRun run(host, units, queue, nullptr);
    // Interrupted is caught ahead of its base class so that Ctrl-C during start-up does not set
    // off the single-device trials of ThrowStartFailure.
    try {
        run.Start();
    } catch (const Interrupted&) {
        throw;
    } catch (const RunError& failure) {
        ThrowStartFailure(host, units, failure);
    }
    const std::vector<MissingStream> missing = MissingStreams(units, run);
    for (const MissingStream& stream : missing) {
        std::fprintf(stderr, "kestrix-capture: \"%s\" %s; recording without %s\n", EscapeText(stream.device).c_str(),
            MISSING_REASON, stream.kind);
        std::fflush(stderr);
    }

    // The rate is read from the started run. It stays 0/1 when there is no video format, and a
    // numerator of 0 therefore means that no rate is known.
    int rateNum = 0;
    int rateDen = 1;
    if (const auto format = run.VideoFormat()) {
        rateNum = static_cast<int>(format->GetFrameRate().numerator());
        rateDen = static_cast<int>(format->GetFrameRate().denominator());
    }
    queue.SetVideoRate(rateNum, rateDen);
    // The span is in microseconds, so 2.5 s become 2500000, and 0 stands for no limit. Rounding
    // keeps a product just below a whole number from losing a microsecond.
    const std::int64_t spanUs = options.seconds ? static_cast<std::int64_t>(std::llround(*options.seconds * 1e6)) : 0;
    // The writer is created after Start because it needs to know which streams really came up,
    // which may be fewer than requested.
    FileWriter writer(output, container, queue, run.HasVideo(), run.HasAudio(), rateNum, rateDen, spanUs, coding);
    RecordingEnd end(host.Monitor(), units, run);
    // JSON progress on stderr takes the text line's place.
    const bool terminal = StderrIsTerminal() && !options.json && !options.quiet && options.progress != "json";
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;
    int ticks = 0;
    EndReason reason = EndReason::Completed;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double seconds = elapsed.elapsed() / 1000.0;
        // The timer fires every 50 ms and the end is checked each time, but progress goes out on
        // every fifth tick, about four times a second.
        if (++ticks % 5 == 0) {
            const Progress now{seconds, run.VideoStats(), run.AudioStats()};
            if (terminal)
                PrintProgress(run, now, false);
            if (progress)
                progress->Write(ProgressLine(run, now, nullptr));
        }
        // The first condition that holds names the reason, so an interruption outranks a write
        // failure, and both outrank the device checks and the time limit. With --seconds 10 the
        // last test keeps going until 10 s, then until the writer has its span, and gives up
        // waiting at 13 s. Without --seconds it always returns, so only the first three can end
        // the run.
        if (WasInterrupted())
            reason = EndReason::Interrupted;
        else if (writer.Failed())
            reason = EndReason::WriteFailed;
        else if (end.Check())
            reason = end.Reason();
        else if (!options.seconds || seconds < *options.seconds
            || (!writer.SpanReceived() && seconds < *options.seconds + SPAN_WAIT_SECONDS))
            return;
        QCoreApplication::quit();
    });
    tick.start(50);
    if (terminal && !options.seconds)
        std::fprintf(stderr, "Recording to %s; Ctrl-C ends.\n", EscapeText(shownPath).c_str());
    QCoreApplication::exec();
    tick.stop();

    const qint64 stopAsked = elapsed.elapsed();
    // The run stops before the queue closes, so the devices are no longer feeding it. Finish comes
    // last and lets the writer work through what is still queued before it gives its result.
    run.Stop();
    const double seconds = elapsed.elapsed() / 1000.0;
    const qint64 stopped = elapsed.elapsed();
    queue.Close();
    output.EndWaiting();
    const FileWriter::Result result = writer.Finish();
    VLOG(30) << "Recording stop: session stopped in " << stopped - stopAsked << " ms, writer drained in "
             << elapsed.elapsed() - stopped << " ms";
    // A failure found while finishing turns a good ending into a failed one. A reason that was
    // already bad is kept, as it came first.
    if (!result.failure.empty() && EndedWell(reason))
        reason = EndReason::WriteFailed;
    // What never reached the output counts as dropped, also when the file cannot be finished.
    Progress last{seconds, run.VideoStats(), run.AudioStats()};
    last.video.dropped += result.left.video;
    last.audio.dropped += result.left.audio;
    // This must follow the additions above, since a dropped frame also leaves a slot empty: 5
    // empty slots with 3 dropped frames leave 2 late ones. Other endings have no complete span to
    // measure against.
    if (reason == EndReason::Completed && run.HasVideo())
        last.lateInSpan = std::max<std::int64_t>(0, result.written.videoSlotsEmpty - last.video.dropped);
    const std::int64_t dropped = last.video.dropped + last.audio.dropped;
    if (dropped > 0)
        std::fprintf(stderr, "kestrix-capture: %lld video frames and %lld audio packets dropped: %s\n",
            static_cast<long long>(last.video.dropped), static_cast<long long>(last.audio.dropped),
            result.failure.empty() ? "the writer could not keep up with the devices" : "the output stopped taking them");
    // The closing line is written before the throws below, so a reader of the progress sees an end
    // and its reason even when the command fails there.
    if (progress)
        progress->Write(ProgressLine(run, last, EndReasonText(reason)));
    const std::string failure = EscapeText(result.failure);
    // Both throws leave before Commit, so an unplayable or interrupted result does not take the
    // place of an existing file.
    if (result.interrupted)
        throw Interrupted(failure);
    if (!result.playable)
        throw RunError(failure);
    // Only a recording that is what the user asked for replaces a file.
    const bool wellEnded = EndedWell(reason) && missing.empty();
    const OutputFile::Placement placement = output.Commit(wellEnded);
    if (!failure.empty())
        std::fprintf(stderr, "kestrix-capture: %s\n", failure.c_str());
    if (!placement.message.empty())
        std::fprintf(stderr, "kestrix-capture: %s\n", placement.message.c_str());
    // A non-empty keptAs means the recording lies under another name than the one asked for, and
    // the report has to show that name.
    const std::string writtenTo = placement.keptAs.empty() ? shownPath : placement.keptAs;

    if (options.json) {
        // "seconds" is clock time up to the end of the stop, so it can exceed both --seconds and
        // the written durations given per stream.
        QJsonObject summary{{"output", QString::fromStdString(options.output)}, {"seconds", seconds},
            {"ended", EndReasonText(reason)}, {"late", static_cast<qint64>(Late(run, last))},
            {"dropped", static_cast<qint64>(last.video.dropped + last.audio.dropped)},
            {"video", VideoSummary(run, last, result.written)},
            {"audio", AudioSummary(run, last.audio, result.written)}};
        if (!result.failure.empty())
            summary["error"] = QString::fromStdString(result.failure);
        if (!placement.keptAs.empty()) {
            summary["kept_as"] = QString::fromStdString(placement.keptAs);
            summary["error"] = QString::fromStdString(placement.message);
        }
        QJsonArray missingList;
        for (const MissingStream& stream : missing)
            missingList.append(QJsonObject{{"kind", stream.kind}, {"device", QString::fromStdString(stream.device)},
                {"reason", MISSING_REASON}});
        summary["missing"] = missingList;
        report << QJsonDocument(summary).toJson(QJsonDocument::Indented).toStdString();
    } else if (!options.quiet) {
        // This last call completes the line that was being rewritten; without its newline the
        // summary would run into it.
        if (terminal)
            PrintProgress(run, last, true);
        report << "Recorded " << seconds << " s to " << EscapeText(writtenTo) << " (" << EndReasonText(reason) << "): ";
        if (run.HasVideo())
            report << result.written.videoFrames << " video frames ("
                   << static_cast<double>(result.written.videoDurationUs) / 1e6 << " s)";
        if (run.HasVideo() && run.HasAudio())
            report << ", ";
        if (run.HasAudio())
            report << result.written.audioSamples << " audio samples ("
                   << AudioSeconds(run, result.written.audioSamples) << " s)";
        report << "; late " << Late(run, last) << ", dropped " << last.video.dropped + last.audio.dropped;
        if (run.HasAudio())
            report << ", audio resyncs " << result.written.audioResyncs << " ("
                   << AudioSeconds(run, result.written.audioGapSamples) << " s of samples missing)";
        for (const MissingStream& stream : missing)
            report << "; no " << stream.kind << " from \"" << EscapeText(stream.device) << "\"";
        report << "\n";
    }
    report.flush();
    return wellEnded && placement.keptAs.empty() ? 0 : EXIT_RUN_FAILURE;
}

} // namespace Capture
} // namespace Kestrix
