/*
 * Turns a generated pattern into compressed packets by really encoding it and passing it through a
 * container. On the generator thread, frames go from the FilterSource through the encoder and the
 * NUT muxer into the pipe; on the caller's thread, Next pulls them out through the NUT demuxer.
 * Start must finish the writing side before the thread runs, since the Encoder belongs to that
 * thread from then on. After that the two sides share the pipe, the stopping flag and the
 * unchanging choice.
 */
#include "EncodedVideoFeed.h"

#include "CaptureMarker.h"

#include "SourceGraph.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <pthread.h>

#include <cstring>

namespace Emulation {
namespace CaptureSources {

namespace {

// A few frames of 1080p JPEG: the generator stays close ahead of the device's clock.
constexpr std::size_t kPipeBytes = 4 * 1024 * 1024;
constexpr int kIoBufferBytes = 64 * 1024;
// Webcams' JPEG quality, about 90: a quantiser of 3 on FFmpeg's scale.
constexpr int kJpegQuantiser = 3;
constexpr int kH264BFrames = 2;

struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Frees io->buffer rather than the pointer first allocated, because libavformat may have replaced
// the buffer, and avio_context_free doesn't free it.
void FreeIo(AVIOContext*& io)
{
    if (io == nullptr)
        return;
    av_freep(&io->buffer);
    avio_context_free(&io);
}

// Makes a packet complete no picture: its markers gone, a decoder finds no image in it.
void Damage(AVPacket& packet)
{
    // The size stays as it was, so the NUT framing around the packet remains intact and the damage
    // shows up only in decoding.
    std::memset(packet.data, 0, std::size_t(packet.size));
}

} // namespace

struct EncodedVideoFeed::Encoder {
    std::unique_ptr<FilterSource> source;
    std::unique_ptr<AVCodecContext, CodecCloser> codec;
    AVFormatContext* muxer = nullptr;
    AVIOContext* writeIo = nullptr;
    std::unique_ptr<AVFrame, FrameCloser> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketCloser> packet{av_packet_alloc()};
    std::int64_t framesMade = 0;
    std::int64_t packetsMade = 0;

    // avformat_free_context leaves pb alone, so the write context is freed separately, after the
    // muxer that points to it.
    ~Encoder()
    {
        if (muxer != nullptr)
            avformat_free_context(muxer);
        FreeIo(writeIo);
    }
};

// Start may fail at any step, even with the generator already running; dropping the feed then runs
// the destructor, which stops the thread and frees whatever was set up.
std::unique_ptr<EncodedVideoFeed> EncodedVideoFeed::Open(const VideoChoice& choice, int& error)
{
    std::unique_ptr<EncodedVideoFeed> feed(new EncodedVideoFeed(choice));
    error = feed->Start();
    if (error < 0)
        return nullptr;
    return feed;
}

EncodedVideoFeed::EncodedVideoFeed(const VideoChoice& choice)
    : choice(choice)
    , pipe(kPipeBytes)
    , encoder(new Encoder)
{
}

// The flag is looked at only between frames and packets, so the pipe's reading end is closed too,
// for a generator in the middle of a write. The join comes before anything is freed, as the thread
// uses the pipe and the encoder. The demuxer goes before readIo, which it reads through but, as
// custom I/O, doesn't free.
EncodedVideoFeed::~EncodedVideoFeed()
{
    stopping = true;
    pipe.CloseReading();
    if (generator.joinable())
        generator.join();
    demuxer.reset();
    FreeIo(readIo);
}

int EncodedVideoFeed::Start()
{
    Encoder& e = *encoder;
    if (!e.frame || !e.packet)
        return AVERROR(ENOMEM);
    const bool jpeg = choice.delivery.coding == VideoCoding::Mjpeg;
    int error = 0;
    e.source = FilterSource::Open(BuildVideoGraph(choice, choice.delivery.pixelFormat), error);
    if (!e.source)
        return error;

    const AVCodec* codec = jpeg ? avcodec_find_encoder(AV_CODEC_ID_MJPEG) : avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr)
        return AVERROR_ENCODER_NOT_FOUND;
    e.codec.reset(avcodec_alloc_context3(codec));
    if (!e.codec)
        return AVERROR(ENOMEM);
    AVCodecContext& c = *e.codec;
    c.width = choice.width;
    c.height = choice.height;
    c.pix_fmt = choice.delivery.pixelFormat;
    // One tick is one frame: 30000/1001 frames per second gives a time base of 1001/30000, so
    // Generate can stamp frames 0, 1, 2 and so on.
    c.time_base = AVRational{choice.frameRate.den, choice.frameRate.num};
    c.framerate = choice.frameRate;
    c.thread_count = 1;
    AVDictionary* options = nullptr;
    if (jpeg) {
        c.color_range = AVCOL_RANGE_JPEG;
        c.flags |= AV_CODEC_FLAG_QSCALE;
        // global_quality is in lambda units, so the quantiser 3 is scaled by 118 to 354.
        c.global_quality = FF_QP2LAMBDA * kJpegQuantiser;
    } else {
        c.gop_size = 30;
        // Set in both cases, because this value overrides the preset's own B-frame count, which is
        // 0 for ultrafast.
        c.max_b_frames = choice.faults.bFrames ? kH264BFrames : 0;
        av_dict_set(&options, "preset", "ultrafast", 0);
        // A camera's encoder says nothing in the host's log.
        av_dict_set(&options, "x264-params", "log=-1", 0);
        if (!choice.faults.bFrames)
            av_dict_set(&options, "tune", "zerolatency", 0);
    }
    error = avcodec_open2(&c, codec, &options);
    av_dict_free(&options);
    if (error < 0)
        return error;

    error = avformat_alloc_output_context2(&e.muxer, nullptr, "nut", nullptr);
    if (error < 0)
        return error;
    AVStream* stream = avformat_new_stream(e.muxer, nullptr);
    if (stream == nullptr)
        return AVERROR(ENOMEM);
    error = avcodec_parameters_from_context(stream->codecpar, &c);
    if (error < 0)
        return error;
    stream->time_base = c.time_base;
    auto* writeBuffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    e.writeIo = writeBuffer ? avio_alloc_context(writeBuffer, kIoBufferBytes, 1, this, nullptr, &WriteToPipe, nullptr) : nullptr;
    if (e.writeIo == nullptr) {
        av_free(writeBuffer);
        return AVERROR(ENOMEM);
    }
    e.muxer->pb = e.writeIo;
    // Flushing after each packet keeps a small one from sitting in the 64 KiB buffer until later
    // packets fill it.
    e.muxer->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
    error = avformat_write_header(e.muxer, nullptr);
    if (error < 0)
        return error;
    avio_flush(e.writeIo);

    // Has to start before the demuxer is opened: the NUT demuxer reads past the headers to the
    // first syncpoint, which the muxer writes with the first packet, so opening would otherwise
    // wait for bytes nobody makes.
    generator = std::thread(&EncodedVideoFeed::Generate, this);

    auto* readBuffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    readIo = readBuffer ? avio_alloc_context(readBuffer, kIoBufferBytes, 0, this, &ReadFromPipe, nullptr, nullptr) : nullptr;
    if (readIo == nullptr) {
        av_free(readBuffer);
        return AVERROR(ENOMEM);
    }
    AVFormatContext* opened = avformat_alloc_context();
    if (opened == nullptr)
        return AVERROR(ENOMEM);
    opened->pb = readIo;
    error = avformat_open_input(&opened, "emulated-camera-encoder", av_find_input_format("nut"), nullptr);
    if (error < 0)
        return error;
    demuxer.reset(opened);
    if (demuxer->nb_streams != 1)
        return AVERROR_BUG;
    return 0;
}

void EncodedVideoFeed::Generate()
{
    pthread_setname_np(pthread_self(), "emu-encoder");
    Encoder& e = *encoder;
    while (!stopping) {
        AVFrame* frame = e.frame.get();
        if (e.source->Next(*frame) < 0)
            break;
        // Asked before the pts is overwritten below, since the check needs the stamp in the
        // source's own time base.
        const bool marked
            = CaptureMarker::IsMarkedFrame(frame->pts, e.source->TimeBase(), choice.frameRate, choice.faults.markerEveryMs);
        frame->pts = e.framesMade++;
        frame->color_range = e.codec->color_range;
        if (marked && CaptureMarker::PaintWhite(*frame) < 0)
            break;
        // A picture type carried over from the source would be a request to libx264 for that type;
        // NONE leaves the choice to the encoder.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        if (EncodeAndWrite(frame) < 0)
            break;
    }
    pipe.FinishWriting();
}

int EncodedVideoFeed::EncodeAndWrite(AVFrame* frame)
{
    Encoder& e = *encoder;
    int result = avcodec_send_frame(e.codec.get(), frame);
    while (result >= 0) {
        result = avcodec_receive_packet(e.codec.get(), e.packet.get());
        // The encoder wants another frame before it gives a packet, which is normal while it
        // reorders B-frames, so this counts as success.
        if (result == AVERROR(EAGAIN))
            return 0;
        if (result < 0)
            return result;
        AVPacket& packet = *e.packet;
        ++e.packetsMade;
        // Packets count from 1 in the order they leave the encoder: with 3, packets 3, 6 and 9 are
        // damaged.
        if (choice.faults.corruptEveryNthFrame > 0 && e.packetsMade % choice.faults.corruptEveryNthFrame == 0)
            Damage(packet);
        packet.stream_index = 0;
        av_packet_rescale_ts(&packet, e.codec->time_base, e.muxer->streams[0]->time_base);
        result = av_write_frame(e.muxer, &packet);
        av_packet_unref(&packet);
        if (stopping)
            return AVERROR_EXIT;
    }
    return result;
}

int EncodedVideoFeed::WriteToPipe(void* opaque, std::uint8_t* data, int size)
{
    auto* feed = static_cast<EncodedVideoFeed*>(opaque);
    return feed->pipe.Write(data, std::size_t(size)) ? size : AVERROR_EOF;
}

int EncodedVideoFeed::ReadFromPipe(void* opaque, std::uint8_t* data, int size)
{
    auto* feed = static_cast<EncodedVideoFeed*>(opaque);
    const std::size_t count = feed->pipe.Read(data, std::size_t(size));
    return count > 0 ? int(count) : AVERROR_EOF;
}

int EncodedVideoFeed::Describe(AVStream& stream)
{
    const AVStream& source = *demuxer->streams[0];
    const int copied = avcodec_parameters_copy(stream.codecpar, source.codecpar);
    if (copied < 0)
        return copied;
    stream.codecpar->codec_tag = choice.delivery.codecTag;
    // The encoder's frame clock, not whatever NUT chose to store it in.
    stream.time_base = AVRational{choice.frameRate.den, choice.frameRate.num};
    return 0;
}

int EncodedVideoFeed::Next(AVPacket& packet)
{
    const int result = av_read_frame(demuxer.get(), &packet);
    // Brings the stamps back to the time base Describe gave the stream, where one tick is one
    // frame.
    if (result >= 0)
        av_packet_rescale_ts(&packet, demuxer->streams[0]->time_base, AVRational{choice.frameRate.den, choice.frameRate.num});
    return result;
}

} // namespace CaptureSources
} // namespace Emulation
