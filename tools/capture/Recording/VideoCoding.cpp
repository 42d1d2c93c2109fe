#include "Recording/VideoCoding.h"

#include "CommandLine/ToolError.h"
#include "Recording/MediaWriter.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace Kestrix {
namespace Capture {
namespace {

constexpr AVRational MICROSECONDS = {1, 1000000};
// FFV1 version 3: slices coded independently (and so on several threads) with CRCs.
constexpr int FFV1_LEVEL = 3;

struct CodecEntry {
    VideoCodec codec;
    const char* name;
    // The encoder as FFmpeg names it.
    const char* encoder;
};

const CodecEntry CODECS[] = {
    {VideoCodec::Ffv1, "ffv1", "ffv1"},
    {VideoCodec::Ffvhuff, "ffvhuff", "ffvhuff"},
    {VideoCodec::Utvideo, "utvideo", "utvideo"},
    {VideoCodec::H264, "h264", "libx264"},
};

const CodecEntry& Entry(VideoCodec codec)
{
    for (const CodecEntry& entry : CODECS) {
        if (entry.codec == codec)
            return entry;
    }
    return CODECS[0];
}

const char* const X264_PRESET_LIST[] = {
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow", "placebo"};

const char* MuxerName(Container container)
{
    switch (container) {
    case Container::Nut:
        return "nut";
    case Container::Mp4:
        return "mp4";
    default:
        return "matroska";
    }
}

const char* ContainerName(Container container)
{
    switch (container) {
    case Container::Nut:
        return "NUT";
    case Container::Mp4:
        return "MP4";
    default:
        return "Matroska";
    }
}

bool Offers(const AVCodec* codec, AVPixelFormat format)
{
    for (const AVPixelFormat* it = codec->pix_fmts; it != nullptr && *it != AV_PIX_FMT_NONE; ++it) {
        if (*it == format)
            return true;
    }
    return false;
}

// A semi-planar or packed capture format is written as the planar format with the same chroma
// subsampling, which loses nothing; failing that, the nearest the encoder has.
AVPixelFormat EncoderFormatFor(const AVCodec* codec, AVPixelFormat format)
{
    if (Offers(codec, format))
        return format;
    AVPixelFormat planar = AV_PIX_FMT_NONE;
    switch (format) {
    case AV_PIX_FMT_NV12:
    case AV_PIX_FMT_NV21:
        planar = AV_PIX_FMT_YUV420P;
        break;
    case AV_PIX_FMT_YUYV422:
    case AV_PIX_FMT_UYVY422:
    case AV_PIX_FMT_NV16:
        planar = AV_PIX_FMT_YUV422P;
        break;
    default:
        break;
    }
    if (planar != AV_PIX_FMT_NONE && Offers(codec, planar))
        return planar;
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, format, 0, nullptr);
}

// Slices are what FFV1 encodes in parallel: enough for the cores a large frame needs, few for
// a small one, where each slice's context costs compression.
int Ffv1SlicesFor(int width, int height)
{
    const long pixels = static_cast<long>(width) * height;
    if (pixels <= 640L * 480)
        return 4;
    if (pixels <= 1280L * 720)
        return 6;
    if (pixels <= 1920L * 1080)
        return 16;
    return 24;
}

// Matroska answers for its own codec ids only, but writes any codec with a VfW tag (ffvhuff's
// FFVH, Ut Video's ULY0 ...) as V_MS/VFW/FOURCC, as FFmpeg's own command does.
bool Holds(const AVOutputFormat& muxer, Container container, AVCodecID codec)
{
    if (avformat_query_codec(&muxer, codec, FF_COMPLIANCE_NORMAL) == 1)
        return true;
    const AVCodecTag* const vfw[] = {avformat_get_riff_video_tags(), nullptr};
    return container == Container::Matroska && av_codec_get_tag(vfw, codec) != 0;
}

} // namespace

std::optional<VideoCodec> VideoCodecNamed(const std::string& name)
{
    for (const CodecEntry& entry : CODECS) {
        if (name == entry.name)
            return entry.codec;
    }
    return std::nullopt;
}

const char* VideoCodecName(VideoCodec codec)
{
    return Entry(codec).name;
}

bool IsX264Preset(const std::string& preset)
{
    for (const char* name : X264_PRESET_LIST) {
        if (preset == name)
            return true;
    }
    return false;
}

void CheckCodingFits(
    const VideoCoding& coding, Container container, bool withVideo, bool withAudio, const std::string& path)
{
    const CodecEntry& entry = Entry(coding.codec);
    const AVCodec* encoder = avcodec_find_encoder_by_name(entry.encoder);
    if (withVideo && encoder == nullptr)
        throw RunError(std::string("this FFmpeg has no ") + entry.encoder + " encoder for --codec " + entry.name);
    const AVOutputFormat* muxer = av_guess_format(MuxerName(container), nullptr, nullptr);
    if (muxer == nullptr)
        throw RunError(std::string("this FFmpeg has no ") + ContainerName(container) + " muxer");
    if (withVideo && !Holds(*muxer, container, encoder->id))
        throw RunError(path + ": " + ContainerName(container) + " cannot hold " + entry.name
            + " video; record it to .mkv");
    // The devices' PCM is what is written; MP4 has no place for it.
    if (withAudio && avformat_query_codec(muxer, AV_CODEC_ID_PCM_S16LE, FF_COMPLIANCE_NORMAL) != 1)
        throw RunError(path + ": " + ContainerName(container)
            + " cannot hold the PCM audio the tool writes; record to .mkv, or give --no-audio");
}

CodecContextPtr OpenVideoEncoder(const VideoCoding& coding, int width, int height, AVPixelFormat& pixelFormat,
    int rateNum, int rateDen, bool globalHeader)
{
    const CodecEntry& entry = Entry(coding.codec);
    const AVCodec* codec = avcodec_find_encoder_by_name(entry.encoder);
    if (codec == nullptr)
        throw RunError(std::string("this FFmpeg has no ") + entry.encoder + " encoder");
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        throw RunError("out of memory");
    AVCodecContext* c = context.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = EncoderFormatFor(codec, pixelFormat);
    c->time_base = MICROSECONDS;
    c->thread_count = 0;
    if (rateNum > 0)
        c->framerate = {rateNum, rateDen};
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    switch (coding.codec) {
    case VideoCodec::Ffv1:
        c->level = FFV1_LEVEL;
        c->slices = Ffv1SlicesFor(width, height);
        c->thread_type = FF_THREAD_SLICE;
        break;
    case VideoCodec::H264:
        if (coding.preset && av_opt_set(c->priv_data, "preset", coding.preset->c_str(), 0) < 0)
            throw RunError("libx264 refused the preset " + *coding.preset);
        if (coding.crf && av_opt_set_double(c->priv_data, "crf", *coding.crf, 0) < 0)
            throw RunError("libx264 refused the crf " + std::to_string(*coding.crf));
        break;
    default:
        // ffvhuff and Ut Video encode whole frames on frame threads.
        break;
    }
    const int result = avcodec_open2(c, codec, nullptr);
    if (result < 0)
        throw RunError(std::string("cannot open the ") + entry.encoder + " encoder (" + ErrorText(result) + ")");
    pixelFormat = c->pix_fmt;
    return context;
}

} // namespace Capture
} // namespace Kestrix
