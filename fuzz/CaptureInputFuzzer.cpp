// The capture input's seam on any device string and dshow options. Input: the device string on
// the first line, then one "key=value" option per line. Whatever comes in, the camera's source
// graph is built from typed values only (never text of the request), a request the devices
// accept opens and one they refuse does not.

#include "FuzzSupport.h"

#include "Emulation/CaptureInputRequest.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Platform/CaptureInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace Emulation;

// Short display names the fuzzer finds easily, with ranges wide enough to accept many requests,
// next to the default profile's camera and microphone.
void AddDevices()
{
    Machine& machine = Machine::Instance();
    machine.LoadDefaultProfile();

    Device camera = MakeDevice(Category::Video, "Cam", "cam",
        {CapturePin(RecordKind::Video,
            {VideoCapability(160, 120, 166666, 10000000), VideoCapability(320, 240, 333333, 333333),
                VideoCapability(64, 48, 100000, 100000, MEDIASUBTYPE_NV12)})});
    camera.input.pixelFormat = PixelFormat::Nv12;
    machine.AddDevice(camera);

    Device late = MakeCamera("Late", "late:cam");
    late.input.firstFrameLateSeconds = 6.0;
    late.input.endAfterSeconds = 0.5;
    late.input.pattern = VideoPattern::Color;
    machine.AddDevice(late);

    Capability wide = AudioCapability(2, 48000, 16);
    // The ranges play no part in what the input opens (only the format's own values do).
    wide.channelRange = {1, 24};
    wide.sampleRateRange = {8000, 192000};
    // Beyond eight channels no channel layout has a name: the input must still deliver them.
    Device microphone = MakeDevice(Category::Audio, "Mic", "mic",
        {CapturePin(RecordKind::Audio,
            {wide, AudioCapability(1, 8000, 8), AudioCapability(6, 96000, 32), AudioCapability(12, 48000, 16)})});
    machine.AddDevice(microphone);

    Device silent = MakeMicrophone("Silent", "silent");
    silent.input.signal = AudioSignal::Silence;
    silent.input.refuseOpen = true;
    machine.AddDevice(silent);
}

std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(static_cast<char>(data[i]));
    }
    return lines;
}

// What the graph builder writes: filter names, numbers, option keys, separators. A character of
// the request outside this set (a quote, a bracket of its own, a space) would be injected text.
bool IsGraphCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '=' || c == ':' || c == ',' ||
        c == ';' || c == '/' || c == '[' || c == ']';
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Quenda::Fuzz::InitializeQuietProcess();
    AddDevices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> lines = Lines(data, size);
    const std::string& url = lines.front();
    AVDictionary* options = nullptr;
    for (std::size_t i = 1; i < lines.size() && i <= 8; ++i) {
        const std::string::size_type equals = lines[i].find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        // Options of every input (probesize, indexmem, ...) are FFmpeg's to refuse, not the
        // capture input's.
        const AVClass* generic = avformat_get_class();
        if (av_opt_find(&generic, lines[i].substr(0, equals).c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr)
            continue;
        av_dict_set(&options, lines[i].substr(0, equals).c_str(), lines[i].substr(equals + 1).c_str(), 0);
    }

    const AVInputFormat* format = Platform::FindCaptureInputFormat("dshow");
    if (format == nullptr)
        Quenda::Fuzz::Finding("the emulated dshow input is not registered");
    Emulation::ClearCaptureInputRequests();
    Platform::PrepareCaptureInput(format, url, &options);

    const Emulation::CaptureInputRequest record = Emulation::LastCaptureInputRequest();
    if (record.url != url)
        Quenda::Fuzz::Finding("the request of \"" + url + "\" was not recorded");
    for (char c : record.graph)
        if (!IsGraphCharacter(c))
            Quenda::Fuzz::Finding("graph \"" + record.graph + "\" holds request text");

    AVFormatContext* context = nullptr;
    const int opened = avformat_open_input(&context, url.c_str(), format, &options);
    if (record.accepted && opened < 0)
        Quenda::Fuzz::Finding("accepted request does not open: " + url);
    if (!record.accepted && opened >= 0)
        Quenda::Fuzz::Finding("refused request opened: " + url);
    // The real input's answers: EIO for its own refusals, the option parser's for a value.
    if (!record.accepted && opened < 0 && opened != AVERROR(EIO) && opened != AVERROR(EINVAL) && opened != AVERROR(ERANGE))
        Quenda::Fuzz::Finding("refusal answered with an error the real input never gives: " + url);
    if (opened >= 0) {
        AVPacket* packet = av_packet_alloc();
        // A packet, or the end of a delivery that ends before its first packet is due.
        const int read = packet != nullptr ? av_read_frame(context, packet) : 0;
        if (read < 0 && read != AVERROR_EOF)
            Quenda::Fuzz::Finding("accepted request fails its first read: " + url);
        av_packet_free(&packet);
    }
    avformat_close_input(&context);
    av_dict_free(&options);
    return 0;
}
