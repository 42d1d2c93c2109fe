#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Quenda {
namespace Bench {

// libjpeg-turbo decoding a webcam's JPEG frame (4:2:2, luma sampled 2x1) to its planes as they
// are coded, full range, no upsampling and no colour conversion: the work FFmpeg's mjpeg decoder
// does for the same frame (it hands out yuvj422p), so the two decoders compare alone. One
// decompressor kept from frame to frame. Not copyable; one thread at a time.
class LibjpegDecoder {
public:
    // The inverse DCT libjpeg-turbo runs. libyuv's MJPGToI420 asks for the fast one (JDCT_IFAST,
    // 16-bit arithmetic, less exact); FFmpeg's simple IDCT is as exact as the accurate integer
    // one (JDCT_ISLOW, libjpeg-turbo's default), so the two name the peer at either precision.
    enum class Transform { Accurate, Fast };

    LibjpegDecoder(int width, int height, Transform transform);
    ~LibjpegDecoder();
    LibjpegDecoder(const LibjpegDecoder&) = delete;
    LibjpegDecoder& operator=(const LibjpegDecoder&) = delete;

    // False for a frame that is not 4:2:2 of the size given, or that libjpeg-turbo refuses.
    bool Decode(const std::uint8_t* bytes, std::size_t size);
    const std::uint8_t* Plane(int plane) const { return planes[std::size_t(plane)].data(); }
    int Line(int plane) const { return plane == 0 ? width : (width + 1) / 2; }

private:
    struct State;
    std::unique_ptr<State> state;
    int width;
    int height;
    Transform transform;
    std::vector<std::uint8_t> planes[3];
};

} // namespace Bench
} // namespace Quenda
