// The per-packet audio path of a session: decode of a 40 ms PCM packet (what the capture input
// delivers with the session's audio buffer size), wrapping as host data, push into a splitter
// with one consumer.

#include "support/BenchCapture.h"
#include "support/BenchRegistry.h"
#include "support/RawFrames.h"

#include "CaptureSession/AudioStreamProcessor.h"
#include "CaptureUtils/SteadyCaptureClock.h"

#include <benchmark/benchmark.h>

namespace Quenda {
namespace Bench {

namespace {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr int kBytesPerSample = 2;
constexpr int kPacketMs = 40;

void SessionAudioPath(benchmark::State& state)
{
    std::vector<std::uint8_t> samples(std::size_t(kSampleRate / 1000 * kPacketMs * kChannels * kBytesPerSample));
    for (std::size_t index = 0; index < samples.size(); ++index)
        samples[index] = std::uint8_t(index * 7);
    const RawPacket packet(samples);
    RawDecoder decoder(AV_CODEC_ID_PCM_S16LE, kSampleRate, kChannels, AV_SAMPLE_FMT_S16);
    Kestrix::DShow::AudioStreamProcessor processor(
        BenchAudioSettings::Create(kChannels, kSampleRate), Kestrix::SteadyCaptureClock::Create());
    if (processor.Prepare(decoder.Get(), packet.Get()) != Kestrix::CaptureType::CAPTURE_TYPE_AUDIO) {
        state.SkipWithError("the first packet did not prepare the stream");
        return;
    }
    const boost::intrusive_ptr<CountingAudioSink> sink = CountingAudioSink::Create();
    processor.GetSplitter()->AttachStream(sink);
    for (auto _ : state)
        processor.Process(decoder.Get(), packet.Get());
    if (sink->Count() != std::uint64_t(state.iterations()))
        state.SkipWithError("the consumer did not get every packet");
}

} // namespace

void RegisterAudioPathBenchmarks()
{
    InProcess(benchmark::RegisterBenchmark("audio/plugin/40ms", &SessionAudioPath));
}

} // namespace Bench
} // namespace Quenda
