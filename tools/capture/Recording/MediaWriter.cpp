/*
 * Encodes captured video and audio and muxes them into a container through callbacks on an
 * OutputFile. The constructor opens the encoders, writes the header and builds the timeline;
 * WriteVideo and WriteAudio then queue an object, report its stamp to the timeline and let Place
 * encode whatever has been settled. Send and Drain carry each packet through to the output at
 * once, so that a recording cut short keeps what came before. Errors go through Fail, which throws
 * and sets a flag that turns later writes and Finish into no-ops. Finish settles the rest, flushes
 * the encoders and writes the trailer.
 */
#include "Recording/MediaWriter.h"

#include "Output/OutputFile.h"
#include "Recording/CaptureTimeline.h"
#include "Recording/FfmpegHolders.h"
#include "Recording/MatroskaDuration.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

#include <glog/logging.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace Kestrix {
namespace Capture {
namespace {

constexpr AVRational MICROSECONDS = {1, 1000000};
constexpr int IO_BUFFER_SIZE = 1 << 16;
// How often a killed recording's claimed duration is brought up to date, in microseconds.
constexpr std::int64_t DURATION_UPDATE_US = 500000;

// Planar formats have no case here and give no codec, which OpenAudio reports as an error. A depth
// of 0 is unknown and keeps all 32 bits of an S32 sample, while 24 selects the three-byte codec.
AVCodecID PcmCodecFor(AVSampleFormat format, int bitsPerSample)
{
    switch (format) {
    case AV_SAMPLE_FMT_U8:
        return AV_CODEC_ID_PCM_U8;
    case AV_SAMPLE_FMT_S16:
        return AV_CODEC_ID_PCM_S16LE;
    case AV_SAMPLE_FMT_S32:
        // 24-bit devices deliver their samples in the high bits of 32-bit words.
        return bitsPerSample > 0 && bitsPerSample <= 24 ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_PCM_S32LE;
    case AV_SAMPLE_FMT_S64:
        return AV_CODEC_ID_PCM_S64LE;
    case AV_SAMPLE_FMT_FLT:
        return AV_CODEC_ID_PCM_F32LE;
    case AV_SAMPLE_FMT_DBL:
        return AV_CODEC_ID_PCM_F64LE;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// FFmpeg expects the number of bytes taken or a negative error code, so a write counts as a whole
// or fails.
int WriteToOutput(void* opaque, std::uint8_t* data, int size)
{
    auto& output = *static_cast<OutputFile*>(opaque);
    return output.Write(data, static_cast<std::size_t>(size)) ? size : AVERROR(output.Error());
}

std::int64_t SeekOutput(void* opaque, std::int64_t offset, int whence)
{
    auto& output = *static_cast<OutputFile*>(opaque);
    // With this flag FFmpeg asks for the size and wants no move. The force flag below is only a
    // hint and is masked out, so that Seek gets a plain whence.
    if (whence & AVSEEK_SIZE)
        return output.Seekable() ? output.Size() : AVERROR(ENOSYS);
    const std::int64_t position = output.Seek(offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(output.Error()) : position;
}

} // namespace

std::optional<Container> ContainerForExtension(const std::string& extension)
{
    if (extension == "mkv")
        return Container::Matroska;
    if (extension == "nut")
        return Container::Nut;
    if (extension == "mp4")
        return Container::Mp4;
    return std::nullopt;
}

// Holds what the encoders, the muxer and the timeline share. The stream pointers belong to the
// format context, which the destructor's body frees before the members go, while the io that it
// points to still exists.
struct MediaWriter::State {
    explicit State(OutputFile& output) : output(output) {}

    OutputFile& output;
    Container container = Container::Matroska;
    AVFormatContext* format = nullptr;
    IoContextPtr io;
    std::unique_ptr<MatroskaDuration> duration;
    bool headerWritten = false;
    bool packetWritten = false;
    bool finished = false;
    bool failed = false;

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

    // Objects wait here until the timeline has settled where they go.
    std::unique_ptr<CaptureTimeline> timeline;
    // Each queue runs in step with the timeline: one entry for each object added, taken off again
    // by one placement of the same kind.
    std::deque<FramePtr> videoWaiting;
    std::deque<std::vector<std::uint8_t>> audioWaiting;
    std::int64_t spanUs = 0;
    bool audioAheadNoted = false;

    WrittenStreams written;
    // -1 until the first frame is encoded. This and the other times here are microseconds on the
    // common timeline.
    std::int64_t videoStart = -1;
    std::int64_t videoEnd = 0;
    std::int64_t audioEnd = 0;
    // Where the audio ends without the packet that the Matroska muxer still holds; heldSamples is
    // the length of that packet, or 0 when none is held.
    std::int64_t flushedAudioEnd = 0;
    std::int64_t heldSamples = 0;
    // The duration last written into the header.
    std::int64_t claimedUs = 0;

    ~State()
    {
        if (format != nullptr)
            avformat_free_context(format);
    }

    // Callers rely on this not returning. A full output and a cancelled one are told apart first,
    // because they may leave a playable file; other failures are reported as not playable. A code
    // of 0 means there is no FFmpeg error text to add.
    [[noreturn]] void Fail(const std::string& what, int code)
    {
        failed = true;
        if (output.OutOfSpace()) {
            output.CutToComplete();
            // A file without a single frame is no recording, and not worth what it replaces.
            if (!packetWritten)
                throw WriteFailure(output.Path() + ": " + std::strerror(output.Error()) + "; nothing could be written", false);
            throw WriteFailure(output.Path() + ": " + std::strerror(output.Error())
                    + "; the file keeps what was written up to the last complete frame",
                true);
        }
        if (output.Error() == ECANCELED)
            throw WriteFailure(output.Path() + ": nobody reads the output; stopped writing once the recording ended",
                packetWritten);
        throw WriteFailure(
            output.Path() + ": " + what + (code < 0 ? " (" + ErrorText(code) + ")" : std::string()), false);
    }

    void MakeTimeline()
    {
        CaptureTimeline::Settings settings;
        settings.video = videoCodec != nullptr;
        // The length of one frame: 30/1 gives 33333 and 30000/1001 gives 33367. Without a rate the
        // timeline's default stays.
        if (video.rateNum > 0)
            settings.videoIntervalUs = av_rescale(MICROSECONDS.den, video.rateDen, video.rateNum);
        // The muxer chose the stream's time base while writing the header.
        if (videoStream != nullptr)
            settings.videoTickUs = av_rescale_q(1, videoStream->time_base, MICROSECONDS);
        settings.sampleRate = audioCodec ? audio.sampleRate : 0;
        settings.spanUs = spanUs;
        timeline = std::make_unique<CaptureTimeline>(settings);
    }

    // Takes the settled placements in order and pairs each with the front of its queue. A dropped
    // object must be popped as well, or each later one would get the stamp of its predecessor.
    // With final set, the timeline is told that nothing more will come.
    void Place(bool final)
    {
        for (const CaptureTimeline::Placement& placed : timeline->Settle(final)) {
            if (placed.kind == CaptureTimeline::Kind::Video) {
                FramePtr frame = std::move(videoWaiting.front());
                videoWaiting.pop_front();
                if (!placed.dropped)
                    EncodeVideo(*frame, placed.ptsUs, placed.durationUs);
            } else {
                const std::vector<std::uint8_t> samples = std::move(audioWaiting.front());
                audioWaiting.pop_front();
                if (!placed.dropped)
                    EncodeAudio(samples, placed);
            }
        }
        // Logged once for a recording, since the lead may persist over many calls. 480 samples at
        // 48000 Hz are reported as 10 ms.
        if (timeline->AudioAheadSamples() > 0 && !audioAheadNoted) {
            audioAheadNoted = true;
            LOG(WARNING) << "Audio runs " << timeline->AudioAheadSamples() * 1000 / audio.sampleRate
                         << " ms ahead of its stamps; kept sample-continuous";
        }
    }

    void EncodeVideo(AVFrame& frame, std::int64_t ptsUs, std::int64_t durationUs)
    {
        frame.pts = ptsUs;
        frame.pkt_duration = durationUs;
        if (videoStart < 0)
            videoStart = ptsUs;
        Send(videoCodec.get(), videoStream, &frame, durationUs);
        ++written.videoFrames;
        // Computed after Send, because Drain moves videoEnd as packets come out.
        written.videoDurationUs = videoEnd - videoStart;
    }

    // Builds one frame from the silence that fills a gap and the kept part of the samples, leaving
    // out the first placed.skip of them. With 480 samples of silence and 960 kept, the frame has
    // 1440 samples and the data starts at sample 480. One plane is enough, since OpenAudio lets no
    // planar format through.
    void EncodeAudio(const std::vector<std::uint8_t>& samples, const CaptureTimeline::Placement& placed)
    {
        const int bytesPerSample = audio.channels * av_get_bytes_per_sample(audio.sampleFormat);
        if (placed.silence > 0) {
            // Samples went missing on the way (the device or the session dropped some): the
            // gap stays where it was rather than shift everything after it.
            LOG(WARNING) << "Audio resynchronised to its stamps: " << placed.silence * 1000 / audio.sampleRate
                         << " ms of samples missing";
        }
        const std::int64_t count = placed.silence + placed.keep;
        AVFrame* frame = audioFrame.get();
        // The encoder may still refer to the last buffer, so it is released and a new one taken
        // rather than overwritten. The size, format and layout must be set before the buffer is
        // requested.
        av_frame_unref(frame);
        frame->nb_samples = static_cast<int>(count);
        frame->format = audio.sampleFormat;
        frame->sample_rate = audio.sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &audioCodec->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0)
            Fail("out of memory", 0);
        // Unsigned 8-bit PCM is silent at its midpoint.
        std::memset(frame->data[0], audio.sampleFormat == AV_SAMPLE_FMT_U8 ? 0x80 : 0,
            static_cast<std::size_t>(placed.silence) * bytesPerSample);
        std::memcpy(frame->data[0] + placed.silence * bytesPerSample, samples.data() + std::size_t(placed.skip) * bytesPerSample,
            static_cast<std::size_t>(placed.keep) * bytesPerSample);
        // The codec's time base is one sample, so the position is used as it is.
        frame->pts = placed.position;
        Send(audioCodec.get(), audioStream, frame, count);
        ++written.audioPackets;
        written.audioSamples += count;
    }

    // Takes out every packet the encoder has ready and writes each through to the output. It
    // returns when the encoder wants more input or, after a flush, has ended. The fallback
    // duration is in the codec's time base and serves packets that carry none.
    void Drain(AVCodecContext* codec, AVStream* stream, std::int64_t fallbackDuration)
    {
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            if (received < 0)
                Fail("cannot encode", received);
            if (packet->duration <= 0)
                packet->duration = fallbackDuration;
            // Taken before the rescale below, as the container's time base may be coarser. A
            // packet at 48000 with a duration of 960 in units of 1/48000 s ends at 1020000.
            const std::int64_t end = av_rescale_q(packet->pts + packet->duration, codec->time_base, MICROSECONDS);
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Written as it comes, not through the muxer's interleaving queue: the objects
            // arrive in time order already, and a packet held back there would be counted as
            // written but missing from a file cut short.
            int result = av_write_frame(format, packet.get());
            if (result < 0)
                Fail("cannot write", result);
            // Ends the cluster, so that the file up to here plays whatever comes next.
            if ((result = av_write_frame(format, nullptr)) < 0)
                Fail("cannot write", result);
            avio_flush(format->pb);
            // The muxer may report success while the bytes are still buffered, so a failed write
            // can show up only after the flush.
            if (format->pb->error < 0)
                Fail("cannot write", format->pb->error);
            // Set after the flush went through, so that the point Fail falls back to when space
            // runs out includes this packet.
            output.MarkComplete();
            // The Matroska muxer keeps the newest audio packet back until the next packet of
            // any stream (or the trailer), so that one is not in the file yet.
            if (stream == videoStream || heldSamples > 0 || container != Container::Matroska)
                packetWritten = true;
            // A new audio packet pushes out the one before it and is then held itself. With
            // packets of 20 ms, the third moves audioEnd from 40000 to 60000 and leaves
            // flushedAudioEnd at 40000. A video packet releases the held audio, so both ends then
            // agree.
            if (stream == audioStream) {
                flushedAudioEnd = audioEnd;
                audioEnd = end;
                heldSamples = container == Container::Matroska ? fallbackDuration : 0;
            } else {
                videoEnd = end;
                flushedAudioEnd = audioEnd;
                heldSamples = 0;
            }
            UpdateClaimedDuration();
        }
    }

    void UpdateClaimedDuration()
    {
        if (!duration)
            return;
        // Counts the stream that reaches further, leaving out held audio, so that the header
        // claims no more than was flushed.
        const std::int64_t flushed = std::max(videoEnd, heldSamples > 0 ? flushedAudioEnd : audioEnd);
        // Limits how often the header is rewritten: after a claim of 500000 the next one comes at
        // 1000000 or later. The value is passed on in milliseconds, 500.0 for the first.
        if (flushed - claimedUs < DURATION_UPDATE_US)
            return;
        claimedUs = flushed;
        duration->Update(static_cast<double>(flushed) / 1000.0);
    }

    // A null frame starts the encoder's flush. Since the packets are drained after each frame, the
    // encoder should have room for the next one, and a refusal counts as an error. An encoder that
    // has already ended is tolerated.
    void Send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::int64_t fallbackDuration)
    {
        const int sent = avcodec_send_frame(codec, frame);
        if (sent < 0 && sent != AVERROR_EOF)
            Fail("cannot encode", sent);
        Drain(codec, stream, fallbackDuration);
    }

    void OpenVideo()
    {
        AVPixelFormat encoderFormat = video.pixelFormat;
        try {
            videoCodec = OpenVideoEncoder(video.coding, video.width, video.height, encoderFormat, video.rateNum,
                video.rateDen, (format->oformat->flags & AVFMT_GLOBALHEADER) != 0);
        } catch (const RunError& error) {
            // Turned into the same kind of failure as the others here, so that it carries the
            // output's path and the playable flag.
            Fail(error.what(), 0);
        }
        AVCodecContext* c = videoCodec.get();
        // What the converter produced, for the container's tags.
        c->color_range = video.range;
        c->colorspace = video.matrix;
        // The encoder may take another pixel format than the capture delivers. The size stays the
        // same, so this converts the format alone, and WriteVideo uses the presence of scale as
        // the sign to do it.
        if (c->pix_fmt != video.pixelFormat) {
            scale.reset(sws_getContext(video.width, video.height, video.pixelFormat, video.width, video.height,
                c->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr));
            scaled.reset(av_frame_alloc());
            scaled->format = c->pix_fmt;
            scaled->width = video.width;
            scaled->height = video.height;
            if (!scale || av_frame_get_buffer(scaled.get(), 0) < 0)
                Fail("cannot convert the video for its encoder", 0);
        }
        videoStream = avformat_new_stream(format, nullptr);
        // A request to the muxer, which may choose another base in the header; Drain therefore
        // rescales to whatever the stream has by then.
        videoStream->time_base = MICROSECONDS;
        if (video.rateNum > 0)
            videoStream->avg_frame_rate = {video.rateNum, video.rateDen};
        // Copies the encoder's settings to the stream, so the colour tags have to be set before
        // it.
        avcodec_parameters_from_context(videoStream->codecpar, c);
    }

    void OpenAudio()
    {
        AVSampleFormat sampleFormat = audio.sampleFormat;
        // A planar format with one channel is laid out as the packed one.
        if (audio.channels == 1)
            sampleFormat = av_get_packed_sample_fmt(sampleFormat);
        // Stored back because WriteAudio and EncodeAudio compute their byte counts from it. Mono
        // FLTP becomes FLT here, while planar audio with more channels stays planar and fails
        // below for want of a codec.
        audio.sampleFormat = sampleFormat;
        const AVCodecID id = PcmCodecFor(sampleFormat, audio.bitsPerSample);
        const AVCodec* codec = avcodec_find_encoder(id);
        if (codec == nullptr) {
            const char* name = av_get_sample_fmt_name(sampleFormat);
            Fail(std::string("no PCM encoder for the sample format ") + (name != nullptr ? name : "(unknown)"), 0);
        }
        audioCodec.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = audioCodec.get();
        c->sample_rate = audio.sampleRate;
        c->sample_fmt = sampleFormat;
        av_channel_layout_default(&c->ch_layout, audio.channels);
        // One tick is one sample, so stamps and durations of audio are plain sample counts.
        c->time_base = {1, audio.sampleRate};
        if (audio.bitsPerSample > 0)
            c->bits_per_raw_sample = audio.bitsPerSample;
        int result = avcodec_open2(c, codec, nullptr);
        if (result < 0)
            Fail("cannot open the PCM encoder", result);
        audioStream = avformat_new_stream(format, nullptr);
        audioStream->time_base = c->time_base;
        avcodec_parameters_from_context(audioStream->codecpar, c);
        audioFrame.reset(av_frame_alloc());
    }
};

MediaWriter::MediaWriter(
    OutputFile& output, Container container, const VideoTrack& video, const AudioTrack& audio, std::int64_t spanUs)
    : state(std::make_unique<State>(output))
{
    State& s = *state;
    s.container = container;
    s.spanUs = spanUs;
    s.video = video;
    s.audio = audio;
    const char* formatName = container == Container::Nut ? "nut" : container == Container::Mp4 ? "mp4" : "matroska";
    int result = avformat_alloc_output_context2(&s.format, nullptr, formatName, nullptr);
    if (result < 0)
        s.Fail(std::string("cannot prepare a ") + formatName + " file", result);

    // The encoders are opened before the output, so a format they refuse fails before
    // output.Open() is called. The streams must also exist before the header is written. A width
    // or sample rate of 0 means that there is no such stream.
    if (video.width > 0)
        s.OpenVideo();
    if (audio.sampleRate > 0)
        s.OpenAudio();

    output.Open();
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_SIZE));
    s.io.reset(avio_alloc_context(buffer, IO_BUFFER_SIZE, 1, &output, nullptr, WriteToOutput, SeekOutput));
    if (!s.io) {
        // The context takes over the buffer only when it was created, so it is freed here.
        av_free(buffer);
        s.Fail("out of memory", 0);
    }
    // Tells the muxer not to go back and patch earlier bytes when the output cannot seek.
    s.io->seekable = output.Seekable() ? AVIO_SEEKABLE_NORMAL : 0;
    s.format->pb = s.io.get();
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Fragmented MP4 from the first packet: a plain one is unplayable until its index is
    // written at the end, and cannot go to a pipe at all.
    AVDictionary* muxerOptions = nullptr;
    if (container == Container::Mp4)
        av_dict_set(&muxerOptions, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
    result = avformat_write_header(s.format, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (result < 0)
        s.Fail("cannot write the file's header", result);
    // The header may still sit in the buffer. It has to be out before it is marked complete and
    // before MatroskaDuration reads it back.
    avio_flush(s.format->pb);
    if (s.format->pb->error < 0)
        s.Fail("cannot write the file's header", s.format->pb->error);
    s.headerWritten = true;
    // Needs the time base that writing the header settled.
    s.MakeTimeline();
    output.MarkComplete();
    if (container == Container::Matroska)
        s.duration = std::make_unique<MatroskaDuration>(output);
}

// Defined here because State is complete only in this file, and the owning pointer needs the full
// type to delete it.
MediaWriter::~MediaWriter() = default;

// The duration passed in is not used; the timeline supplies one when the frame is placed.
void MediaWriter::WriteVideo(const AVFrame& frame, std::int64_t timestampUs, std::int64_t)
{
    State& s = *state;
    if (!s.videoCodec || s.failed)
        return;
    const AVFrame* source = &frame;
    if (s.scale) {
        // Frames still waiting may share this buffer through their clones. Making it writable
        // gives the scaler a fresh one in that case; otherwise the waiting pictures would be
        // overwritten.
        if (av_frame_make_writable(s.scaled.get()) < 0)
            s.Fail("cannot convert the video for its encoder", 0);
        sws_scale(s.scale.get(), frame.data, frame.linesize, 0, frame.height, s.scaled->data, s.scaled->linesize);
        source = s.scaled.get();
    }
    // The clone keeps the picture alive after the caller lets go of its frame, and lets
    // EncodeVideo set the stamps without touching the caller's. It must be queued before Place
    // runs, which takes it from there.
    FramePtr copy(av_frame_clone(source));
    if (!copy)
        s.Fail("out of memory", 0);
    s.videoWaiting.push_back(std::move(copy));
    s.timeline->AddVideo(timestampUs);
    s.Place(false);
}

void MediaWriter::WriteAudio(const std::uint8_t* samples, int sampleCount, std::int64_t timestampUs)
{
    State& s = *state;
    if (!s.audioCodec || sampleCount <= 0 || s.failed)
        return;
    const std::size_t bytes
        = static_cast<std::size_t>(sampleCount) * s.audio.channels * av_get_bytes_per_sample(s.audio.sampleFormat);
    // Copied, since the samples may wait beyond this call. 960 samples of 2 channels in S16 are
    // 3840 bytes.
    s.audioWaiting.emplace_back(samples, samples + bytes);
    s.timeline->AddAudio(timestampUs, sampleCount);
    s.Place(false);
}

bool MediaWriter::SpanReceived() const
{
    return state->timeline && state->timeline->SpanReceived();
}

// Does nothing on a second call or after a failure. The order matters: the waiting objects are
// encoded first, because a flushed encoder takes no more frames, and the trailer comes after the
// last packets.
void MediaWriter::Finish()
{
    State& s = *state;
    if (s.finished || !s.headerWritten || s.failed)
        return;
    s.finished = true;
    s.Place(true);
    if (s.videoCodec)
        s.Send(s.videoCodec.get(), s.videoStream, nullptr, 0);
    if (s.audioCodec)
        s.Send(s.audioCodec.get(), s.audioStream, nullptr, 0);
    int result = av_write_trailer(s.format);
    if (result >= 0) {
        avio_flush(s.format->pb);
        result = s.format->pb->error;
    }
    if (result < 0)
        s.Fail("cannot finish the file", result);
    // The trailer has pushed out the held audio packet, so Written must no longer subtract it.
    s.heldSamples = 0;
    s.output.MarkComplete();
}

// Adds the timeline's counts to those of the encoders and leaves out an audio packet that the
// muxer still holds. After a failure with 10 packets of 960 samples sent and the last one held, it
// reports 9 packets and 8640 samples.
WrittenStreams MediaWriter::Written() const
{
    WrittenStreams written = state->written;
    written.audioResyncs = state->timeline ? state->timeline->Resyncs() : 0;
    written.audioGapSamples = state->timeline ? state->timeline->GapSamples() : 0;
    written.videoSlotsEmpty = state->timeline ? state->timeline->VideoSlotsEmpty() : 0;
    if (state->heldSamples > 0) {
        --written.audioPackets;
        written.audioSamples -= state->heldSamples;
    }
    return written;
}

} // namespace Capture
} // namespace Kestrix
