#pragma once

#include "Recording/CaptureQueue.h"
#include "Recording/MediaWriter.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Kestrix {
namespace Capture {

class OutputFile;

// Writes what the queue brings on a thread of its own, so that encoding never holds up the
// session's worker. The file is opened once the first object of each expected stream arrived,
// when the real pixel and sample formats are known. Constructed, finished and destroyed on the
// command's thread.
class FileWriter {
public:
    // spanUs: how much of the common timeline to write, 0 for all of it.
    FileWriter(OutputFile& output, Container container, CaptureQueue& queue, bool expectVideo, bool expectAudio,
        int rateNum, int rateDen, std::int64_t spanUs = 0, const VideoCoding& coding = {});
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    struct Result {
        // Empty when the file was written to its end.
        std::string failure;
        // The output holds a playable recording (complete, or up to the last frame before a
        // failure) and is worth keeping.
        bool playable = false;
        // Ctrl-C or SIGTERM gave up the wait for the output (a FIFO nobody opened).
        bool interrupted = false;
        WrittenStreams written;
        // What was still waiting when the writer stopped: never written, counted as dropped.
        CaptureQueue::Left left;
    };
    // Call after the queue was closed: waits for the rest to be written and finishes the file.
    Result Finish();
    // Any thread: writing failed (the queue has been closed).
    bool Failed() const { return failed.load(); }
    // Any thread: with a span, what arrived fills it; the devices may be stopped.
    bool SpanReceived() const { return spanReceived.load(); }

private:
    void Run();
    bool Ready() const;
    void Open();
    void Write(const CaptureQueue::Item& item);

    OutputFile& output;
    Container container;
    CaptureQueue& queue;
    bool expectVideo;
    bool expectAudio;
    int rateNum;
    int rateDen;
    std::int64_t spanUs;
    VideoCoding coding;
    std::vector<CaptureQueue::Item> pending;
    std::unique_ptr<MediaWriter> writer;
    std::exception_ptr error;
    std::atomic<bool> failed{false};
    std::atomic<bool> spanReceived{false};
    std::thread thread;
};

} // namespace Capture
} // namespace Kestrix
