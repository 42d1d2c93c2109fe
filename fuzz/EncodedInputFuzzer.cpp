// The capture input's seam over cameras that deliver compressed frames. Each input builds a
// machine (a camera of one to three MJPG, H264 or YUY2 capabilities up to 1024x1024 at 1 to 1000
// fps, with B-frames, damaged packets, lateness and an end; a microphone of 1 to 64 channels at
// 1 to 192000 Hz), a request for it (chosen among what is offered, or fuzzed device string and
// option values), reads, and perhaps unplugs the camera from another thread. Only the seam is
// used (PrepareCaptureInput, avformat_open_input, av_read_frame), never the input's insides.
// Checks: an accepted request opens and a refused one does not; every packet belongs to a stream
// the input announced and its dts never goes back within its stream; a read begun after an
// unplug returned fails with EIO (or says the delivery ended, for a camera whose delivery ends);
// closing leaves no thread of the input running and nothing of the machine alive.

#include "FuzzSupport.h"
#include "RunningThreads.h"

#include "Emulation/CaptureInputRequest.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Platform/CaptureInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Emulation;

const std::string kCameraName = "@device:pnp:fuzz-camera";
const std::string kCameraUnique = "@device_pnp_fuzz-camera";
const std::string kMicrophoneName = "@device:cm:fuzz-microphone";
const std::string kMicrophoneUnique = "@device_cm_fuzz-microphone";
constexpr LONGLONG kSecond = 10000000; // 100 ns units

struct Fuzzed {
    std::string url;
    AVDictionary* options = nullptr;
    int reads = 0;
    // When the devices are unplugged, from the input's opening. Every input ends with an unplug:
    // a read waits for its packet in real time (at 1 Hz a 1024-sample packet is 17 minutes away),
    // and an unplug is what ends a wait.
    std::chrono::milliseconds unplugAt{400};
    bool ends = false;
};

GUID SubtypeOf(int choice)
{
    switch (choice) {
    case 0: return MEDIASUBTYPE_MJPG;
    case 1: return MEDIASUBTYPE_H264;
    default: return MEDIASUBTYPE_YUY2;
    }
}

Fuzzed BuildMachine(FuzzedDataProvider& data)
{
    Fuzzed fuzzed;
    Machine& machine = Machine::Instance();
    machine.Reset();

    std::vector<Capability> capabilities;
    const int count = data.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < count; ++i) {
        const GUID subtype = SubtypeOf(data.ConsumeIntegralInRange(0, 2));
        const LONG width = data.ConsumeIntegralInRange<LONG>(1, 1024);
        const LONG height = data.ConsumeIntegralInRange<LONG>(1, 1024);
        const LONGLONG fastest = kSecond / data.ConsumeIntegralInRange(1, 1000);
        const LONGLONG slowest = data.ConsumeBool() ? fastest : kSecond / data.ConsumeIntegralInRange(1, 1000);
        capabilities.push_back(VideoCapability(width, height, std::min(fastest, slowest), std::max(fastest, slowest), subtype,
            data.ConsumeBool() ? FORMAT_VideoInfo : FORMAT_VideoInfo2));
    }
    Device camera = MakeDevice(Category::Video, "Camera", kCameraName, {CapturePin(RecordKind::Video, capabilities)});
    camera.input.h264BFrames = data.ConsumeBool();
    camera.input.corruptEveryNthFrame = data.ConsumeBool() ? data.ConsumeIntegralInRange(1, 8) : 0;
    camera.input.firstFrameLateSeconds = data.ConsumeBool() ? data.ConsumeIntegralInRange(0, 20) / 100.0 : 0.0;
    const bool ends = data.ConsumeBool();
    fuzzed.ends = ends;
    if (ends)
        camera.input.endAfterSeconds = data.ConsumeIntegralInRange(1, 30) / 100.0;
    camera.input.pattern = static_cast<VideoPattern>(data.ConsumeIntegralInRange(0, 4));
    machine.AddDevice(camera);

    const WORD channels = data.ConsumeIntegralInRange<WORD>(1, 64);
    const DWORD rate = data.ConsumeIntegralInRange<DWORD>(1, 192000);
    const WORD bits = static_cast<WORD>(8 * data.ConsumeIntegralInRange(1, 4));
    Device microphone = MakeDevice(Category::Audio, "Microphone", kMicrophoneName,
        {CapturePin(RecordKind::Audio, {AudioCapability(channels, rate, bits)})});
    microphone.input.firstFrameLateSeconds = data.ConsumeBool() ? data.ConsumeIntegralInRange(0, 20) / 100.0 : 0.0;
    microphone.input.signal = data.ConsumeBool() ? AudioSignal::Sine : AudioSignal::Silence;
    machine.AddDevice(microphone);

    // The request: what the machine offers, or the fuzzer's own words.
    const bool withVideo = data.ConsumeBool();
    const bool withAudio = !withVideo || data.ConsumeBool();
    if (data.ConsumeBool()) {
        fuzzed.url = data.ConsumeRandomLengthString(200);
    } else {
        fuzzed.url = withVideo ? "video=" + kCameraUnique : "";
        if (withAudio)
            fuzzed.url += (withVideo ? ":" : "") + std::string("audio=") + kMicrophoneUnique;
    }
    if (withVideo && data.ConsumeBool()) {
        const Capability& chosen = capabilities[data.ConsumeIntegralInRange<std::size_t>(0, capabilities.size() - 1)];
        av_dict_set(&fuzzed.options, "video_size", (std::to_string(chosen.width) + "x" + std::to_string(chosen.height)).c_str(), 0);
        const LONGLONG interval = data.ConsumeBool() ? chosen.minFrameInterval : chosen.maxFrameInterval;
        av_dict_set(&fuzzed.options, "framerate", (std::to_string(kSecond) + "/" + std::to_string(interval)).c_str(), 0);
    }
    if (withAudio && data.ConsumeBool()) {
        av_dict_set(&fuzzed.options, "sample_rate", std::to_string(rate).c_str(), 0);
        av_dict_set(&fuzzed.options, "channels", std::to_string(channels).c_str(), 0);
    }
    static const char* const keys[] = {"video_size", "framerate", "sample_rate", "channels", "sample_size", "audio_buffer_size",
        "pixel_format", "vcodec"};
    while (data.ConsumeBool() && data.remaining_bytes() > 0) {
        const char* key = keys[data.ConsumeIntegralInRange<std::size_t>(0, std::size(keys) - 1)];
        av_dict_set(&fuzzed.options, key, data.ConsumeRandomLengthString(40).c_str(), 0);
    }

    fuzzed.reads = data.ConsumeIntegralInRange(0, 12);
    if (data.ConsumeBool())
        fuzzed.unplugAt = std::chrono::milliseconds(data.ConsumeIntegralInRange(0, 300));
    return fuzzed;
}

// A packet of an announced stream whose dts does not go back within its stream.
void CheckPacket(const AVFormatContext& context, const AVPacket& packet, std::vector<std::int64_t>& lastDts)
{
    if (packet.stream_index < 0 || static_cast<unsigned>(packet.stream_index) >= context.nb_streams)
        Quenda::Fuzz::Finding("packet of stream " + std::to_string(packet.stream_index) + " of " + std::to_string(context.nb_streams));
    if (packet.dts == AV_NOPTS_VALUE)
        return;
    std::int64_t& last = lastDts[packet.stream_index];
    if (last != AV_NOPTS_VALUE && packet.dts < last)
        Quenda::Fuzz::Finding("dts " + std::to_string(packet.dts) + " after " + std::to_string(last) + " in stream "
            + std::to_string(packet.stream_index));
    last = packet.dts;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Quenda::Fuzz::InitializeQuietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const std::set<pid_t> threadsBefore = Quenda::TestSupport::ThreadIds();
    Fuzzed fuzzed = BuildMachine(data);

    const AVInputFormat* format = Platform::FindCaptureInputFormat("dshow");
    if (format == nullptr)
        Quenda::Fuzz::Finding("the emulated dshow input is not registered");
    Emulation::ClearCaptureInputRequests();
    Platform::PrepareCaptureInput(format, fuzzed.url, &fuzzed.options);
    const Emulation::CaptureInputRequest request = Emulation::LastCaptureInputRequest();
    const bool accepted = request.accepted;
    std::string described = fuzzed.url;
    for (const auto& [key, value] : request.options)
        described += " " + key + "=" + value;

    AVFormatContext* context = nullptr;
    const int opened = avformat_open_input(&context, fuzzed.url.c_str(), format, &fuzzed.options);
    if (accepted && opened < 0)
    {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(opened, reason, sizeof reason);
        Quenda::Fuzz::Finding("accepted request does not open (" + std::string(reason) + "): " + described);
    }
    if (!accepted && opened >= 0)
        Quenda::Fuzz::Finding("refused request opened: " + described);
    if (opened >= 0) {
        std::vector<std::int64_t> lastDts(context->nb_streams, AV_NOPTS_VALUE);
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr)
            Quenda::Fuzz::Finding("no packet");
        // The unplug, from another thread as the machine's hot-plug comes, while this one reads.
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        std::atomic<bool> unplugging{false};
        std::atomic<bool> unplugged{false};
        std::thread unplug([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (changed.wait_for(lock, fuzzed.unplugAt, [&] { return done; }))
                return;
            unplugging = true;
            Machine::Instance().RemoveDevice(kCameraName);
            Machine::Instance().RemoveDevice(kMicrophoneName);
            unplugged = true;
        });
        for (int read = 0; read < fuzzed.reads; ++read) {
            const bool gone = unplugged.load();
            const int result = av_read_frame(context, packet);
            if (gone) {
                // A delivery that has reached its end may say so first.
                if (result != AVERROR(EIO) && !(fuzzed.ends && result == AVERROR_EOF))
                    Quenda::Fuzz::Finding("a read after the unplug gave " + std::to_string(result) + ", not EIO");
                break;
            }
            if (result == AVERROR_EOF)
                break;
            if (result < 0) {
                if (unplugging.load())
                    break;
                Quenda::Fuzz::Finding("a read failed with " + std::to_string(result) + " before any unplug");
            }
            CheckPacket(*context, *packet, lastDts);
            av_packet_unref(packet);
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
        unplug.join();
        av_packet_free(&packet);
    }
    avformat_close_input(&context);
    av_dict_free(&fuzzed.options);
    Machine::Instance().Reset();
    Quenda::Fuzz::RequireNoThreadLeft(threadsBefore, "encoded input");
    Quenda::Fuzz::RequireNothingLeaked("encoded input");
    return 0;
}
