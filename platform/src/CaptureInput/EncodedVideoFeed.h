#pragma once

#include "BytePipe.h"
#include "CaptureSource.h"
#include "FilterSource.h"
#include "StreamFeed.h"

#include <atomic>
#include <memory>
#include <thread>

struct AVCodecContext;
struct AVIOContext;

namespace Emulation {
namespace CaptureSources {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputContext = std::unique_ptr<AVFormatContext, InputCloser>;

// A compressed capability's packets, made as a camera's encoder makes them: a generator thread
// encodes the pattern with FFmpeg's own encoder (MJPEG full-range 4:2:2, or H.264 with or
// without B-frames) and writes NUT into a bounded in-memory pipe; FFmpeg's NUT demuxer opened
// over a custom AVIOContext reads it back. FFmpeg 5.1 cannot register an input format of our
// own, but it opens any input over an AVIOContext. Next is called on the device's thread.
class EncodedVideoFeed : public StreamFeed {
public:
    // Null (error set) when the source, the encoder or the pipe cannot be set up.
    static std::unique_ptr<EncodedVideoFeed> Open(const VideoChoice& choice, int& error);
    ~EncodedVideoFeed() override;

    int Describe(AVStream& stream) override;
    int Next(AVPacket& packet) override;

private:
    explicit EncodedVideoFeed(const VideoChoice& choice);
    int Start();
    void Generate();
    int EncodeAndWrite(AVFrame* frame);

    static int WriteToPipe(void* opaque, std::uint8_t* data, int size);
    static int ReadFromPipe(void* opaque, std::uint8_t* data, int size);

    struct Encoder;

    VideoChoice choice;
    BytePipe pipe;
    std::atomic<bool> stopping{false};
    // The generator thread's own, once started.
    std::unique_ptr<Encoder> encoder;
    std::thread generator;
    // The device thread's side.
    AVIOContext* readIo = nullptr;
    InputContext demuxer;
};

} // namespace CaptureSources
} // namespace Emulation
