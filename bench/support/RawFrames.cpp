/*
 * Makes test input for decoder benchmarks and holds the FFmpeg objects that consume it.
 * MakeRawFrame computes a packed YUYV picture and converts it when planar 4:2:0 is asked for;
 * RawPacket copies such bytes into a reference-counted packet; RawDecoder opens a codec context to
 * take it. The two classes own their FFmpeg pointer and free it in the destructor, and failures in
 * their constructors are thrown as exceptions.
 */
#include "support/RawFrames.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
}

#include <libyuv.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace Quenda {
namespace Bench {

namespace {

// A moving diagonal gradient with chroma that varies along both axes: content that no
// conversion can short-cut.
std::vector<std::uint8_t> MakeYuyv(int width, int height, int seed)
{
    // Two bytes a pixel: a pair of pixels shares one U and one V, in the order Y U Y V. The loop
    // steps by two, so width must be even or the last pair would run past its row.
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 2);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bytes.data() + std::size_t(y) * width * 2;
        for (int x = 0; x < width; x += 2) {
            // The remainders keep luma in 16 to 235 and chroma in 16 to 239, the limited video
            // range. At x=2, y=1, seed=3 the four bytes are 22, 26, 23, 32.
            row[x * 2 + 0] = std::uint8_t(16 + (x + y + seed) % 220);
            row[x * 2 + 1] = std::uint8_t(16 + (x / 2 + seed * 3) % 224);
            row[x * 2 + 2] = std::uint8_t(16 + (x + 1 + y + seed) % 220);
            row[x * 2 + 3] = std::uint8_t(16 + (y + seed * 5) % 224);
        }
    }
    return bytes;
}

} // namespace

std::vector<std::uint8_t> MakeRawFrame(AVPixelFormat format, int width, int height, int seed)
{
    const std::vector<std::uint8_t> yuyv = MakeYuyv(width, height, seed);
    if (format == AV_PIX_FMT_YUYV422)
        return yuyv;
    if (format != AV_PIX_FMT_YUV420P)
        throw std::invalid_argument("no bench frames for pixel format " + std::to_string(int(format)));
    std::vector<std::uint8_t> bytes(std::size_t(av_image_get_buffer_size(format, width, height, 1)));
    std::uint8_t* data[4] = {};
    int lines[4] = {};
    // Must use the same alignment of 1 as the size above, or the planes would not fit the buffer.
    av_image_fill_arrays(data, lines, bytes.data(), format, width, height, 1);
    libyuv::YUY2ToI420(yuyv.data(), width * 2, data[0], lines[0], data[1], lines[1], data[2], lines[2], width, height);
    return bytes;
}

RawPacket::RawPacket(const std::vector<std::uint8_t>& bytes) : packet(av_packet_alloc())
{
    if (!packet || av_new_packet(packet, int(bytes.size())) < 0)
        throw std::bad_alloc();
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->flags |= AV_PKT_FLAG_KEY;
}

RawPacket::~RawPacket()
{
    av_packet_free(&packet);
}

RawPacket::RawPacket(RawPacket&& other) noexcept : packet(other.packet)
{
    // The source's destructor then frees null, which av_packet_free accepts, so the packet has one
    // owner.
    other.packet = nullptr;
}

RawDecoder::RawDecoder(AVPixelFormat format, int width, int height)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_RAWVIDEO);
    context = avcodec_alloc_context3(codec);
    if (!context)
        throw std::bad_alloc();
    // Raw video carries no header, so the format and size must be set before the codec is opened.
    context->pix_fmt = format;
    context->width = width;
    context->height = height;
    context->time_base = AVRational{1, 30};
    Open(AV_CODEC_ID_RAWVIDEO);
}

RawDecoder::RawDecoder(AVCodecID codecId, int width, int height) : RawDecoder(codecId, width, height, "")
{
}

RawDecoder::RawDecoder(AVCodecID codecId, int width, int height, const char* options)
{
    context = avcodec_alloc_context3(avcodec_find_decoder(codecId));
    if (!context)
        throw std::bad_alloc();
    context->width = width;
    context->height = height;
    context->time_base = AVRational{1, 30};
    Open(codecId, options);
}

RawDecoder::RawDecoder(AVCodecID codecId, int sampleRate, int channels, AVSampleFormat format)
{
    const AVCodec* codec = avcodec_find_decoder(codecId);
    context = avcodec_alloc_context3(codec);
    if (!context)
        throw std::bad_alloc();
    context->sample_rate = sampleRate;
    context->sample_fmt = format;
    av_channel_layout_default(&context->ch_layout, channels);
    Open(codecId);
}

// Each constructor opens its context here, directly or by delegation. A constructor that throws
// does not get its destructor run, so both failure paths free the context themselves before
// throwing.
void RawDecoder::Open(AVCodecID codecId, const char* options)
{
    AVDictionary* dictionary = nullptr;
    if (av_dict_parse_string(&dictionary, options, "=", ":", 0) < 0) {
        av_dict_free(&dictionary);
        avcodec_free_context(&context);
        throw std::invalid_argument(std::string("bad decoder options: ") + options);
    }
    const int opened = avcodec_open2(context, avcodec_find_decoder(codecId), &dictionary);
    // What the decoder did not take is left in the dictionary: a misspelt option would measure
    // the defaults under another name.
    const bool unused = av_dict_count(dictionary) != 0;
    av_dict_free(&dictionary);
    if (opened < 0 || unused) {
        avcodec_free_context(&context);
        throw std::runtime_error(std::string("cannot open the decoder with options \"") + options + "\"");
    }
}

RawDecoder::~RawDecoder()
{
    avcodec_free_context(&context);
}

} // namespace Bench
} // namespace Quenda
