/*
 * Encodes captured frames and samples into a Matroska file, and single frames into PNG files. The
 * constructor opens the encoders, adds the streams and writes the header; WriteVideo and
 * WriteAudio then put their input in a timestamped frame, which Send hands to the encoder and
 * Drain moves on as packets to the muxer. Both streams share one packet, one muxer and one time
 * origin, hence one call at a time. Finish has to come last: destroying the writer frees
 * everything but writes no trailer.
 */
#include "MediaWriter.h"

#include "ToolError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace Kestrix {
namespace Capture {
namespace {

constexpr AVRational MICROSECONDS = {1, 1000000};

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleDeleter>;

// Planar formats, and any other not listed, give NONE; no encoder has that id, so the constructor
// throws.
AVCodecID PcmCodecFor(AVSampleFormat format)
{
    switch (format) {
    case AV_SAMPLE_FMT_U8:
        return AV_CODEC_ID_PCM_U8;
    case AV_SAMPLE_FMT_S16:
        return AV_CODEC_ID_PCM_S16LE;
    case AV_SAMPLE_FMT_S32:
        return AV_CODEC_ID_PCM_S32LE;
    case AV_SAMPLE_FMT_FLT:
        return AV_CODEC_ID_PCM_F32LE;
    case AV_SAMPLE_FMT_DBL:
        return AV_CODEC_ID_PCM_F64LE;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// FFV1 takes most planar formats; a semi-planar or packed capture format is written as the
// planar format with the same chroma subsampling, which loses nothing.
AVPixelFormat Ffv1FormatFor(const AVCodec* codec, AVPixelFormat format)
{
    // A format the encoder lists is kept, and then no scaler is needed. The list ends with
    // AV_PIX_FMT_NONE.
    for (const AVPixelFormat* it = codec->pix_fmts; it != nullptr && *it != AV_PIX_FMT_NONE; ++it) {
        if (*it == format)
            return format;
    }
    switch (format) {
    case AV_PIX_FMT_NV12:
    case AV_PIX_FMT_NV21:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUYV422:
    case AV_PIX_FMT_UYVY422:
    case AV_PIX_FMT_NV16:
        return AV_PIX_FMT_YUV422P;
    default:
        return AV_PIX_FMT_BGR0;
    }
}

} // namespace

// Owns the FFmpeg objects of one writer. If the constructor throws halfway, the State it already
// built is still destroyed, which releases whatever was allocated by then.
struct MediaWriter::State {
    std::string path;
    AVFormatContext* format = nullptr;
    bool headerWritten = false;
    bool finished = false;

    CodecContextPtr videoCodec;
    AVStream* videoStream = nullptr;
    VideoTrack video;
    ScalePtr scale;
    FramePtr scaled;

    CodecContextPtr audioCodec;
    AVStream* audioStream = nullptr;
    AudioTrack audio;
    FramePtr audioFrame;

    PacketPtr packet{av_packet_alloc()};
    bool haveFirst = false;
    std::int64_t first = 0;

    ~State()
    {
        if (format != nullptr) {
            // avformat_free_context does not close the output, so this comes first; avio_closep
            // accepts the null pb left when the file was never opened.
            if (!(format->oformat->flags & AVFMT_NOFILE))
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Callers pass 0 when they have no FFmpeg error code, which leaves out the bracketed text.
    [[noreturn]] void Fail(const std::string& what, int code) const
    {
        throw RunError(path + ": " + what + (code < 0 ? " (" + ErrorText(code) + ")" : std::string()));
    }

    // The first timestamp from either stream becomes zero for both, which keeps them in step. With
    // 5000000 first, 5020000 gives 20000; a later call with an earlier timestamp gives a negative
    // result.
    std::int64_t Relative(std::int64_t timestampUs)
    {
        if (!haveFirst) {
            haveFirst = true;
            first = timestampUs;
        }
        return timestampUs - first;
    }

    // Takes packets until the encoder wants more input (EAGAIN) or, after a flush, has none left
    // (EOF). One frame may yield no packet or several, so both answers are normal ends.
    void Drain(AVCodecContext* codec, AVStream* stream)
    {
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            if (received < 0)
                Fail("cannot encode", received);
            // The muxer may have changed the stream's time base when the header was written, so
            // its current value is read here: 20000 in microseconds becomes 20 in a base of
            // 1/1000.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // can be filled again.
            const int written = av_interleaved_write_frame(format, packet.get());
            if (written < 0)
                Fail("cannot write", written);
        }
    }

    // A null frame starts the flush. From then on the encoder answers EOF to a frame, which is let
    // through, so a write after Finish is dropped without an error.
    void Send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame)
    {
        const int sent = avcodec_send_frame(codec, frame);
        if (sent < 0 && sent != AVERROR_EOF)
            Fail("cannot encode", sent);
        Drain(codec, stream);
    }
};

MediaWriter::MediaWriter(const std::string& path, const VideoTrack& video, const AudioTrack& audio)
    : state(std::make_unique<State>())
{
    State& s = *state;
    s.path = path;
    s.video = video;
    s.audio = audio;
    int result = avformat_alloc_output_context2(&s.format, nullptr, "matroska", path.c_str());
    if (result < 0)
        s.Fail("cannot prepare a Matroska file", result);

    if (video.width > 0) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
        if (codec == nullptr)
            s.Fail("this FFmpeg has no FFV1 encoder", 0);
        s.videoCodec.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = s.videoCodec.get();
        c->width = video.width;
        c->height = video.height;
        c->pix_fmt = Ffv1FormatFor(codec, video.pixelFormat);
        c->time_base = MICROSECONDS;
        if (video.rateNum > 0)
            c->framerate = {video.rateNum, video.rateDen};
        // Has to be set before avcodec_open2, which decides there whether the codec's setup data
        // goes into extradata for the file header.
        if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((result = avcodec_open2(c, codec, nullptr)) < 0)
            s.Fail("cannot open the FFV1 encoder", result);
        // The scaler exists only when the encoder takes another format than the capture's, and
        // WriteVideo converts whenever it exists. The size stays the same.
        if (c->pix_fmt != video.pixelFormat) {
            s.scale.reset(sws_getContext(video.width, video.height, video.pixelFormat, video.width, video.height,
                c->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr));
            s.scaled.reset(av_frame_alloc());
            s.scaled->format = c->pix_fmt;
            s.scaled->width = video.width;
            s.scaled->height = video.height;
            if (!s.scale || av_frame_get_buffer(s.scaled.get(), 0) < 0)
                s.Fail("cannot convert the video for FFV1", 0);
        }
        s.videoStream = avformat_new_stream(s.format, nullptr);
        s.videoStream->time_base = MICROSECONDS;
        if (video.rateNum > 0)
            s.videoStream->avg_frame_rate = {video.rateNum, video.rateDen};
        // Copied after avcodec_open2, because opening the encoder fills in the extradata that the
        // header needs.
        avcodec_parameters_from_context(s.videoStream->codecpar, c);
    }

    if (audio.sampleRate > 0) {
        const AVCodecID id = PcmCodecFor(audio.sampleFormat);
        const AVCodec* codec = avcodec_find_encoder(id);
        if (codec == nullptr)
            s.Fail("no PCM encoder for the sample format", 0);
        s.audioCodec.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = s.audioCodec.get();
        c->sample_rate = audio.sampleRate;
        c->sample_fmt = audio.sampleFormat;
        av_channel_layout_default(&c->ch_layout, audio.channels);
        // One tick is one sample, so audio timestamps count samples per channel.
        c->time_base = {1, audio.sampleRate};
        if ((result = avcodec_open2(c, codec, nullptr)) < 0)
            s.Fail("cannot open the PCM encoder", result);
        s.audioStream = avformat_new_stream(s.format, nullptr);
        s.audioStream->time_base = c->time_base;
        avcodec_parameters_from_context(s.audioStream->codecpar, c);
        s.audioFrame.reset(av_frame_alloc());
    }

    if (!(s.format->oformat->flags & AVFMT_NOFILE)) {
        if ((result = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
            s.Fail("cannot write the file", result);
    }
    // Both streams must be complete by now: the header describes them, and it may also change
    // their time bases.
    if ((result = avformat_write_header(s.format, nullptr)) < 0)
        s.Fail("cannot write the Matroska header", result);
    s.headerWritten = true;
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
MediaWriter::~MediaWriter() = default;

void MediaWriter::WriteVideo(const AVFrame& frame, std::int64_t timestampUs, std::int64_t durationUs)
{
    State& s = *state;
    if (!s.videoCodec)
        return;
    const AVFrame* source = &frame;
    if (s.scale) {
        // The encoder may still hold a reference to the previous picture; the frame then gets new
        // buffers instead of overwriting it.
        if (av_frame_make_writable(s.scaled.get()) < 0)
            s.Fail("cannot convert the video for FFV1", 0);
        // The scaler was set up with the track's size and pixel format, so the frames passed in
        // must match them.
        sws_scale(s.scale.get(), frame.data, frame.linesize, 0, frame.height, s.scaled->data, s.scaled->linesize);
        source = s.scaled.get();
    }
    // The clone shares the pixel buffers but has its own fields, so the timestamp can be set
    // without touching the caller's frame.
    FramePtr copy(av_frame_clone(source));
    if (!copy)
        s.Fail("out of memory", 0);
    copy->pts = s.Relative(timestampUs);
    copy->pkt_duration = durationUs;
    s.Send(s.videoCodec.get(), s.videoStream, copy.get());
}

void MediaWriter::WriteAudio(const std::uint8_t* samples, int sampleCount, std::int64_t timestampUs)
{
    State& s = *state;
    if (!s.audioCodec || sampleCount <= 0)
        return;
    AVFrame* frame = s.audioFrame.get();
    // Lets go of the last block's buffer; the encoder keeps its own reference if it still needs
    // the data. The fields set next determine the size of the new buffer, so they must precede
    // av_frame_get_buffer.
    av_frame_unref(frame);
    frame->nb_samples = sampleCount;
    frame->format = s.audio.sampleFormat;
    frame->sample_rate = s.audio.sampleRate;
    av_channel_layout_copy(&frame->ch_layout, &s.audioCodec->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0)
        s.Fail("out of memory", 0);
    // Interleaved samples all lie in data[0], so one copy is enough. sampleCount is per channel:
    // 1024 stereo S16 samples take 1024 * 2 * 2 = 4096 bytes.
    std::memcpy(frame->data[0], samples,
        static_cast<std::size_t>(sampleCount) * s.audio.channels * av_get_bytes_per_sample(s.audio.sampleFormat));
    // Converts microseconds to samples: 20000 at 48000 Hz becomes 960.
    frame->pts = av_rescale_q(s.Relative(timestampUs), MICROSECONDS, s.audioCodec->time_base);
    s.Send(s.audioCodec.get(), s.audioStream, frame);
}

void MediaWriter::Finish()
{
    State& s = *state;
    if (s.finished || !s.headerWritten)
        return;
    // Set before the flush, so after a Finish that threw, another call returns at once instead of
    // flushing again.
    s.finished = true;
    if (s.videoCodec)
        s.Send(s.videoCodec.get(), s.videoStream, nullptr);
    if (s.audioCodec)
        s.Send(s.audioCodec.get(), s.audioStream, nullptr);
    // Comes after both flushes, since no packet may follow the trailer.
    const int result = av_write_trailer(s.format);
    if (result < 0)
        s.Fail("cannot finish the file", result);
}

void WritePng(const std::string& path, const AVFrame& frame)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (codec == nullptr)
        throw RunError(path + ": this FFmpeg has no PNG encoder");
    CodecContextPtr context(avcodec_alloc_context3(codec));
    context->width = frame.width;
    context->height = frame.height;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    // The encoder needs some time base to open; a single picture has no timing, so the value does
    // not show in the result.
    context->time_base = {1, 25};
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw RunError(path + ": cannot open the PNG encoder");

    FramePtr rgb(av_frame_alloc());
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = frame.width;
    rgb->height = frame.height;
    ScalePtr scale(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
        frame.height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale || av_frame_get_buffer(rgb.get(), 0) < 0)
        throw RunError(path + ": cannot convert the frame to RGB");
    sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, rgb->data, rgb->linesize);

    PacketPtr packet(av_packet_alloc());
    // PNG codes each picture by itself, so its packet is asked for right after the one frame,
    // without a flush.
    if (avcodec_send_frame(context.get(), rgb.get()) < 0 || avcodec_receive_packet(context.get(), packet.get()) < 0)
        throw RunError(path + ": cannot encode the PNG");

    AVIOContext* io = nullptr;
    // Opened only after encoding succeeded, so a failed conversion leaves an existing file of this
    // name untouched.
    int result = avio_open(&io, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0)
        throw RunError(path + ": cannot write the file (" + ErrorText(result) + ")");
    avio_write(io, packet->data, packet->size);
    // avio_write returns nothing and buffers its data; closing flushes it and reports an error
    // from either step, such as a full disk.
    result = avio_closep(&io);
    if (result < 0)
        throw RunError(path + ": cannot write the file (" + ErrorText(result) + ")");
}

} // namespace Capture
} // namespace Kestrix
