#include "CaptureSession/CaptureWorker.h"

#include "CaptureSession/InputOptions.h"
#include "Core/Sleep.h"
#include "FFmpegHelper/FFmpegHelper.h"
#include "Platform/CaptureInput.h"
#include "core/ExceptionLog.h"
#include "ffmpeg/SafeDictionary.h"
#include "ffmpeg/SafePacket.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>
#include <glog/logging.h>

#include <cstring>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

constexpr int kMaxConfiguringPackets = 1000;
constexpr int kPauseBeforeCaptureMs = 100;
// No camera runs faster; a time base finer than this counts no frames.
constexpr int kMaxFrameRate = 1000;

// The rate a capture stream runs at. dshow reports it as the stream's frame rates; an input that
// reports none still stamps its frames in a time base of one frame.
AVRational StreamRate(const AVStream& stream)
{
    for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0)
            return rate;
    }
    if (stream.time_base.num > 0 && stream.time_base.den > 0) {
        const AVRational perFrame = av_inv_q(stream.time_base);
        if (av_cmp_q(perFrame, AVRational{kMaxFrameRate, 1}) <= 0)
            return perFrame;
    }
    return AVRational{0, 1};
}

} // namespace

CaptureWorker::CaptureWorker(const AudioCaptureUnit& audioUnit, const VideoCaptureUnit& videoUnit,
    const std::shared_ptr<ICaptureClock>& clock, const boost::intrusive_ptr<Proc::IVideoProcessor>& converter)
    : audioUnit(audioUnit)
    , videoUnit(videoUnit)
    , clock(clock)
    , converter(converter)
    , audio(audioUnit.settings, clock)
    , video(videoUnit.settings, clock, converter)
{
    using namespace std::placeholders;
    processors.emplace(AVMEDIA_TYPE_AUDIO,
        StreamProcessorDescription{CaptureType::CAPTURE_TYPE_AUDIO,
            std::bind(&AudioStreamProcessor::Process, &audio, _1, _2),
            std::bind(&AudioStreamProcessor::Prepare, &audio, _1, _2), std::string(), Proc::SafeCodecContext(nullptr)});
    processors.emplace(AVMEDIA_TYPE_VIDEO,
        StreamProcessorDescription{CaptureType::CAPTURE_TYPE_VIDEO,
            std::bind(&VideoStreamProcessor::Process, &video, _1, _2),
            std::bind(&VideoStreamProcessor::Prepare, &video, _1, _2), std::string(), Proc::SafeCodecContext(nullptr)});
}

CaptureWorker::~CaptureWorker() = default;

void CaptureWorker::Run()
{
    VLOG(30) << "Session thread running";
    try {
        if (OpenInput()) {
            const std::uint32_t mask = EnumerateStreams();
            if (mask != 0 && ConfigureStreams(mask)) {
                SignalStarted();
                Core::SleepFor(kPauseBeforeCaptureMs);
                ProcessStreams();
                Close();
                return;
            }
        }
    } catch (const std::exception& error) {
        // Nothing may leave the thread's body: std::terminate would end the host's process. A
        // host observer or the host's own objects may throw anything here, derived from
        // std::exception (std::bad_alloc, boost::lock_error, their own errors) or not.
        LogException(error);
    } catch (...) {
        LogUnknownException();
    }
    SignalStarted();
}

void CaptureWorker::SignalStarted()
{
    {
        const boost::lock_guard<boost::mutex> lock(startMutex);
        started = true;
    }
    startCondition.notify_one();
}

bool CaptureWorker::WaitUntilStarted(boost::chrono::steady_clock::time_point deadline)
{
    boost::unique_lock<boost::mutex> lock(startMutex);
    return startCondition.wait_until(lock, deadline, [this] { return started.load(); });
}

void CaptureWorker::RequestStop()
{
    stopRequested = true;
}

bool CaptureWorker::IsStopRequested() const
{
    return stopRequested;
}

bool CaptureWorker::OpenInput()
{
    const InputOptions inputOptions(audioUnit, videoUnit);
    audio.LeaveFormatToDevice(inputOptions.AudioFormatLeftToDevice());
    video.LeaveFormatToDevice(inputOptions.VideoFormatLeftToDevice());
    std::string deviceString;
    inputOptions.BuildInputDeviceString(deviceString);
    if (deviceString.empty())
        return false;
    Proc::SafeDictionary options;
    const AVInputFormat* format = inputOptions.ConfigureInput(options.Address());
    if (format == nullptr || stopRequested)
        return false;
    LOG(INFO) << "Trying to open input: " << deviceString;
    Platform::PrepareCaptureInput(format, deviceString, options.Address());
    Proc::SafeFormatContextInput opened(deviceString, format, options.Address());
    // Nothing consults this callback for the capture input: dshow is AVFMT_NOFILE and blocks
    // inside its own read, and the emulated input standing in for it polls none either. It is
    // set for an input that would poll it, nothing more. What keeps a read safe is that Close never
    // releases the input under it: the reader releases it once its read has returned. A read
    // that never returns leaves its worker detached, still holding the device.
    opened.Get()->interrupt_callback = AVIOInterruptCB{&CaptureWorker::InterruptCallback, this};
    {
        const boost::lock_guard<boost::mutex> lock(inputMutex);
        // A Close that ran while the devices were opening found nothing to close: the new input
        // goes right away instead of staying open behind a closed session.
        if (closed)
            return false;
        input = std::move(opened);
    }
    VLOG(30) << "Input opened";
    const boost::lock_guard<boost::mutex> lock(processMutex);
    if (closed)
        return false;
    av_dump_format(input.Get(), 0, deviceString.c_str(), 0);
    streamProcessors.assign(input.Get()->nb_streams, nullptr);
    return true;
}

std::uint32_t CaptureWorker::EnumerateStreams()
{
    if (stopRequested)
        return 0;
    // Under the process mutex so that a Close from another thread never meets half-opened
    // decoders or an input that goes away under the stream table.
    const boost::lock_guard<boost::mutex> lock(processMutex);
    if (closed)
        return 0;
    VLOG(30) << "Stream enumeration started";
    std::uint32_t result = 0;
    for (unsigned index = 0; index < input.Get()->nb_streams; ++index) {
        const AVCodecParameters* parameters = input.Get()->streams[index]->codecpar;
        const std::string name = Proc::GetMediaTypeName(parameters->codec_type);
        VLOG(30) << name << " stream found";
        const auto found = processors.find(parameters->codec_type);
        if (found == processors.end()) {
            LOG(WARNING) << name << " stream skipped";
            continue;
        }
        StreamProcessorDescription& description = found->second;
        description.codecContext = Proc::SafeCodecContext(parameters);
        AVCodecContext* context = description.codecContext.Get();
        const std::string codecName = Proc::CodecIDToTextID(context->codec_id);
        VLOG(30) << "Trying to find decoder for " << codecName;
        const AVCodec* decoder = avcodec_find_decoder(context->codec_id);
        if (decoder == nullptr) {
            VLOG(30) << "Cannot find decoder for " << codecName;
            if (description.type == CaptureType::CAPTURE_TYPE_AUDIO && audioUnit.IsComplete())
                audio.LogUndecodable(*audioUnit.device, *parameters);
            return 0;
        }
        VLOG(30) << "Trying to open decoder";
        if (avcodec_open2(context, decoder, nullptr) < 0) {
            VLOG(30) << "Cannot open decoder";
            return 0;
        }
        VLOG(30) << "Decoder successfully opened";
        if (description.type == CaptureType::CAPTURE_TYPE_VIDEO)
            video.SetStreamRate(StreamRate(*input.Get()->streams[index]));
        streamProcessors[index] = &description;
        description.name = name;
        result |= description.type;
    }
    VLOG(30) << "Stream enumeration done";
    return result;
}

CaptureWorker::StreamProcessorDescription* CaptureWorker::DescriptionOf(const AVPacket& packet)
{
    if (packet.stream_index < 0 || std::size_t(packet.stream_index) >= streamProcessors.size())
        return nullptr;
    return streamProcessors[packet.stream_index];
}

bool CaptureWorker::ConfigureStreams(std::uint32_t expected)
{
    using namespace std::placeholders;
    VLOG(30) << "Stream configuring...";
    std::uint32_t got = 0;
    int count = 0;
    const PacketHandler prepare = [this, &got](StreamProcessorDescription& description, const AVPacket& packet) {
        const CaptureType::Values result = description.prepare(description.codecContext.Get(), packet);
        got |= result;
        if (result != 0)
            description.prepare = std::bind(&CaptureWorker::IgnoreFrame, this, _1, _2, &description);
    };
    while (!stopRequested && !closed && got != expected && count < kMaxConfiguringPackets) {
        const PacketStep step = NextPacket(true, prepare);
        if (step == PacketStep::ReadFailed)
            return false;
        if (step == PacketStep::Leave)
            break;
        ++count;
    }
    if (got == expected) {
        VLOG(30) << "Stream configuring done";
        return got != 0;
    }
    if (got != 0) {
        LOG(WARNING) << "Stream configuring partially done";
        return true;
    }
    LOG(ERROR) << "Stream configuring failed";
    return false;
}

CaptureType::Values CaptureWorker::IgnoreFrame(
    AVCodecContext*, const AVPacket&, const StreamProcessorDescription* description)
{
    VLOG(4000) << "Frame ignored: " << description->name;
    if (description->type == CaptureType::CAPTURE_TYPE_VIDEO)
        video.MarkPacketSeen();
    return CaptureType::Values(0);
}

void CaptureWorker::ProcessStreams()
{
    VLOG(30) << "Stream processing started";
    long long count = 0;
    const PacketHandler process = [](StreamProcessorDescription& description, const AVPacket& packet) {
        description.process(description.codecContext.Get(), packet);
    };
    while (!stopRequested && !closed) {
        const PacketStep step = NextPacket(false, process);
        if (step == PacketStep::ReadFailed)
            return;
        if (step == PacketStep::Leave)
            break;
        ++count;
    }
    VLOG(30) << "Stream processing done, packets processed: " << count;
}

CaptureWorker::PacketStep CaptureWorker::NextPacket(bool configuring, const PacketHandler& handle)
{
    AVPacket packet;
    std::memset(&packet, 0, sizeof(packet));
    const Proc::SafePacket guard(&packet);
    VLOG(4000) << "Trying to read packet";
    if (ReadPacket(&packet) < 0) {
        VLOG(4000) << "Cannot read packet";
        return PacketStep::ReadFailed;
    }
    // Tested again under the mutex: Close may have released the decoders during the read.
    const boost::lock_guard<boost::mutex> lock(processMutex);
    if (stopRequested || closed || (configuring && started))
        return PacketStep::Leave;
    // A stream without a processor prepares and processes nothing; its packet is dropped.
    if (StreamProcessorDescription* description = DescriptionOf(packet))
        handle(*description, packet);
    return PacketStep::Handled;
}

int CaptureWorker::ReadPacket(AVPacket* packet)
{
    AVFormatContext* context = nullptr;
    {
        const boost::lock_guard<boost::mutex> lock(inputMutex);
        if (closed || !input)
            return AVERROR_EXIT;
        reading = true;
        context = input.Get();
    }
    const int result = av_read_frame(context, packet);
    const boost::lock_guard<boost::mutex> lock(inputMutex);
    reading = false;
    if (closed)
        ReleaseInputLocked();
    return result;
}

void CaptureWorker::ReleaseInputLocked()
{
    if (!input)
        return;
    AVFormatContext* context = input.Release();
    avformat_close_input(&context);
    VLOG(30) << "Input format context closed";
}

int CaptureWorker::InterruptCallback(void* opaque)
{
    return static_cast<CaptureWorker*>(opaque)->interruptRequested ? 1 : 0;
}

void CaptureWorker::Close()
{
    if (closed || closeBegun.exchange(true))
        return;
    VLOG(30) << "Devices closing...";
    closed = true;
    interruptRequested = true;
    const boost::lock_guard<boost::mutex> lock(processMutex);
    VLOG(30) << "Decoders closing...";
    for (StreamProcessorDescription* description : streamProcessors) {
        if (description != nullptr)
            description->codecContext.CloseDecoder();
    }
    VLOG(30) << "Decoders closed";
    {
        const boost::lock_guard<boost::mutex> inputLock(inputMutex);
        if (input) {
            VLOG(30) << "Input format context closing...";
            if (!reading)
                ReleaseInputLocked();
        }
    }
    VLOG(30) << "Devices closed";
}

CaptureWorker::Splitters CaptureWorker::GetSplitters()
{
    return Splitters{audio.GetSplitter(), video.GetSplitter()};
}

bool CaptureWorker::ContinueWithPreparedStreams()
{
    const boost::lock_guard<boost::mutex> lock(processMutex);
    if (!audio.GetSplitter() && !video.GetSplitter())
        return false;
    LOG(INFO) << "Some stream found, continue";
    // Stored under the process mutex: the packet in hand is handled to its end, and the next one
    // sees the flag and ends configuring.
    started = true;
    return true;
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
