#include "support/JpegFrames.h"

#include "support/RawFrames.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <algorithm>
#include <stdexcept>

namespace Quenda {
namespace Bench {

namespace {

// About what UVC webcams send at 1080p: a few hundred kB a frame.
constexpr int kQuality = 90;

// A small fixed generator, so every run decodes the same bits. Uniform in
// -strength/2 .. strength/2 - 1, as FFmpeg's noise filter draws it.
class Noise {
public:
    Noise(int seed, int strength) : state(std::uint32_t(seed) * 2654435761u + 1u), strength(strength) {}
    std::uint8_t Add(std::uint8_t sample)
    {
        state = state * 1664525u + 1013904223u;
        const int value = int(sample) + int((state >> 16) % std::uint32_t(strength)) - strength / 2;
        return std::uint8_t(std::clamp(value, 0, 255));
    }

private:
    std::uint32_t state;
    int strength;
};

int NoiseStrength(JpegContent content)
{
    switch (content) {
    case JpegContent::Pattern:
        break;
    case JpegContent::Grain:
        return 4;
    case JpegContent::Noisy:
        return 12;
    }
    return 0;
}

} // namespace

// libjpeg-turbo writes the layout webcams send (luma sampled 2x1, chroma 1x1); FFmpeg's mjpeg
// encoder writes 4:2:2 as 2x2 and 1x2, which libyuv's MJPGToI420 refuses, so it would leave one
// peer out.
std::vector<std::vector<std::uint8_t>> MakeJpegFrames(int width, int height, int count, JpegContent content)
{
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<JSAMPLE> line(std::size_t(width) * 3);
    for (int seed = 0; seed < count; ++seed) {
        std::vector<std::uint8_t> yuyv = MakeRawFrame(AV_PIX_FMT_YUYV422, width, height, seed);
        if (NoiseStrength(content) > 0) {
            Noise noise(seed, NoiseStrength(content));
            for (std::uint8_t& sample : yuyv)
                sample = noise.Add(sample);
        }
        jpeg_compress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* bytes = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &bytes, &size);
        info.image_width = JDIMENSION(width);
        info.image_height = JDIMENSION(height);
        info.input_components = 3;
        info.in_color_space = JCS_YCbCr;
        jpeg_set_defaults(&info);
        jpeg_set_colorspace(&info, JCS_YCbCr);
        jpeg_set_quality(&info, kQuality, TRUE);
        info.comp_info[0].h_samp_factor = 2;
        info.comp_info[0].v_samp_factor = 1;
        info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
        info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
        info.dct_method = JDCT_ISLOW;
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            const std::uint8_t* row = yuyv.data() + std::size_t(info.next_scanline) * width * 2;
            for (int x = 0; x < width; x += 2) {
                JSAMPLE* pixel = line.data() + std::size_t(x) * 3;
                pixel[0] = row[x * 2];
                pixel[1] = pixel[4] = row[x * 2 + 1];
                pixel[2] = pixel[5] = row[x * 2 + 3];
                pixel[3] = row[x * 2 + 2];
            }
            JSAMPROW rows[1] = {line.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        frames.emplace_back(bytes, bytes + size);
        jpeg_destroy_compress(&info);
        std::free(bytes);
    }
    if (frames.empty())
        throw std::runtime_error("no JPEG frames made");
    return frames;
}

} // namespace Bench
} // namespace Quenda
