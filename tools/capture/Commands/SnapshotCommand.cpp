/*
 * Captures a single video frame and writes it as a still image. The output format is settled
 * first, then a CaptureRun fills a queue until its callback reports a frame, an interruption
 * arrives or the timeout passes. After the run has stopped, the first video item in the queue is
 * encoded, committed and reported.
 */
#include "CommandLine/TextEscape.h"
#include "CommandLine/ToolError.h"
#include "Commands/Commands.h"
#include "Hosting/DeviceSelection.h"
#include "Hosting/Interrupt.h"
#include "Hosting/PluginHost.h"
#include "Output/OutputFile.h"
#include "Recording/CaptureRun.h"
#include "Recording/StillWriter.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <optional>
#include <iostream>

extern "C" {
#include <libavutil/frame.h>
}

namespace Kestrix {
namespace Capture {
namespace {

// The first frame normally comes within a frame interval of the start.
constexpr int FIRST_FRAME_TIMEOUT_MS = 5000;

} // namespace

int RunSnapshot(PluginHost& host, const Options& options)
{
    OutputFile output(options.output, options.overwrite);
    // Standard output gets a PNG.
    const auto still = output.IsStandardOutput() ? std::optional<StillFormat>(StillFormat::Png)
                                                 : StillFormatForExtension(output.Extension());
    if (!still)
        throw RunError(EscapeText(options.output) + ": the file name must end in " + SUPPORTED_STILLS);
    // A copy of the options switches audio off, so that SelectUnits does not pick an audio device
    // whatever the user passed.
    Options videoOnly = options;
    videoOnly.noAudio = true;
    const auto devices = host.Monitor()->GetDevices(0xFFFFFFFFu);
    const Quenda::Kestrix::CaptureUnits units = SelectUnits(devices, videoOnly, false);

    CaptureQueue queue;
    std::atomic<bool> gotFrame{false};
    // The callback merely sets an atomic flag; leaving the event loop is left to the timer below.
    CaptureRun run(host, units, queue, [&gotFrame] { gotFrame.store(true); });
    run.Start();
    if (!run.HasVideo())
        throw RunError("the session delivered no video stream");

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (gotFrame.load() || WasInterrupted())
            QCoreApplication::quit();
    });
    poll.start(10);
    // Either timer may end the loop, and nothing records which did. The queue's content decides
    // afterwards. The error text below repeats this limit as 5 s, so the two must change together.
    QTimer::singleShot(FIRST_FRAME_TIMEOUT_MS, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    run.Stop();
    queue.Close();

    CaptureQueue::Item item;
    // Closing the queue leaves its items readable, and a wait of 0 is enough because the run has
    // stopped. Items without video are skipped.
    while (queue.Pop(item, std::chrono::milliseconds(0)) == CaptureQueue::PopResult::Item) {
        if (item.video)
            break;
    }
    // The interruption counts only when no frame arrived; a frame already captured is still
    // written.
    if (!item.video && WasInterrupted())
        return InterruptExitCode();
    if (!item.video)
        throw RunError("\"" + EscapeText(units.front().first->GetName()) + "\" delivered no frame within 5 s");
    // The frame belongs to the queue item, which stays in scope until its size has been reported.
    const AVFrame* frame = item.video->GetFrame();
    WriteStill(output, *still, *frame);
    const OutputFile::Placement placement = output.Commit();
    if (!placement.message.empty())
        std::fprintf(stderr, "kestrix-capture: %s\n", placement.message.c_str());
    const std::string writtenTo = output.IsStandardOutput() ? "standard output"
        : placement.keptAs.empty()                          ? options.output
                                                            : placement.keptAs;
    if (!options.quiet)
        (output.IsStandardOutput() ? std::cerr : std::cout)
            << "Wrote " << frame->width << "x" << frame->height << " snapshot to " << EscapeText(writtenTo) << "\n";
    // A snapshot kept under another name was written, but not where the user asked, so it counts
    // as a failure.
    return placement.keptAs.empty() ? 0 : EXIT_RUN_FAILURE;
}

} // namespace Capture
} // namespace Kestrix
