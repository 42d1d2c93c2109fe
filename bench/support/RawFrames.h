#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <vector>

namespace Quenda {
namespace Bench {

// Bytes of one frame as a capture driver hands it over: planes packed without row padding.
std::vector<std::uint8_t> MakeRawFrame(AVPixelFormat format, int width, int height, int seed);

// A reference-counted packet holding a copy of bytes, as the capture input delivers it, so a
// decoder can take it without copying. Move-only.
class RawPacket {
public:
    explicit RawPacket(const std::vector<std::uint8_t>& bytes);
    ~RawPacket();
    RawPacket(RawPacket&& other) noexcept;
    RawPacket(const RawPacket&) = delete;
    RawPacket& operator=(const RawPacket&) = delete;
    RawPacket& operator=(RawPacket&&) = delete;
    const AVPacket& Get() const { return *packet; }
    // Says the packet holds its first size bytes (at most what it was made with).
    void Resize(std::size_t size) { packet->size = int(size); }

private:
    AVPacket* packet;
};

// An opened decoder for raw frames of one format and size (what the session opens for a
// camera's stream). Move-only.
class RawDecoder {
public:
    RawDecoder(AVPixelFormat format, int width, int height);
    // A decoder of compressed video (mjpeg) as the session opens one: its options as they come.
    RawDecoder(AVCodecID codec, int width, int height);
    // The same with the decoder's options set from options ("idct=int:flags2=+fast", FFmpeg's
    // names), to measure what each changes.
    RawDecoder(AVCodecID codec, int width, int height, const char* options);
    RawDecoder(AVCodecID codec, int sampleRate, int channels, AVSampleFormat format);
    ~RawDecoder();
    RawDecoder(const RawDecoder&) = delete;
    RawDecoder& operator=(const RawDecoder&) = delete;
    AVCodecContext* Get() const { return context; }

private:
    void Open(AVCodecID codec, const char* options = "");
    AVCodecContext* context = nullptr;
};

} // namespace Bench
} // namespace Quenda
