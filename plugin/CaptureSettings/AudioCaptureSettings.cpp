/*
 * Reads the audio formats a capture pin offers and turns them into settings objects.
 * EnumerateCapabilities fills a map from channel count to sample rates, each rate with one depth;
 * every map entry can then become one AudioCaptureSettings, whose format is preset to the highest
 * rate and the depth held for it. CloneAsDefault makes a twin that differs only in its default
 * flag.
 */
#include "CaptureSettings/AudioCaptureSettings.h"

#include "CaptureInterfaces/CaptureType.h"
#include "Format/IFormatCodecAudio.h"
#include "Format/SampleFmtRecord.h"
#include "Platform/DShow.h"
#include "SafeTypes/ComPtr.h"
#include "SafeTypes/DShowMoniker.h"
#include "CaptureSettings/StreamCapabilities.h"
#include "SafeTypes/SafeMediaType.h"
#include "core/Raise.h"

#include <boost/format.hpp>
#include <glog/logging.h>

#include <cstring>
#include <limits>
#include <vector>

namespace Quenda {
namespace Kestrix {
namespace DShow {

namespace {

const ULONG waveFormatSize = sizeof(WAVEFORMATEX);
const int preferredDepth = 16;

// Each (channels, rate) keeps one depth. A held 16-bit depth stays: drivers that also list
// deeper depths for a rate often deliver them padded, and 16 bits is what every consumer takes.
const char* KeepBetterDepth(std::map<int, int>& rates, int rate, int depth)
{
    // Returns the word for the log line. For one rate, 8 bits followed by 16 ends at 16, and a 24
    // after that is skipped; a repeated 16 is reported as replaced but changes nothing.
    const auto held = rates.find(rate);
    if (held == rates.end()) {
        rates.emplace(rate, depth);
        return "added";
    }
    if ((depth != preferredDepth && held->second == preferredDepth) || held->second > depth)
        return "skipped";
    held->second = depth;
    return "replaced due the better depth";
}

bool Within(ULONG value, ULONG lowest, ULONG highest)
{
    return lowest <= value && value <= highest;
}

} // namespace

// Eight-bit PCM is unsigned and 16-bit PCM signed. Any other depth gives SAMPLE_FMT_NONE, for
// which InputOptions::ConfigureInput sets no sample_size.
Proc::SampleFormats SampleFormatFromBits(int bits)
{
    switch (bits) {
    case 8:
        return Proc::SAMPLE_FMT_U8;
    case 16:
        return Proc::SAMPLE_FMT_S16;
    default:
        return Proc::SAMPLE_FMT_NONE;
    }
}

// Adds to the map and never clears it, so the formats of several pins can be gathered in one map.
// A pin whose capabilities cannot be opened adds nothing.
void AudioCaptureSettings::EnumerateCapabilities(Pin pin, AudioFormatMap& map)
{
    std::optional<StreamCapabilities> capabilities = StreamCapabilities::Open(pin, sizeof(AUDIO_STREAM_CONFIG_CAPS));
    if (!capabilities)
        return;
    VLOG(30) << "Enumerating pin capabilities...";
    for (int i = 0; i < capabilities->Count(); ++i) {
        SafeMediaType mediaType;
        // A failed read ends the enumeration, but the entries already in the map stay.
        if (!capabilities->Read(i, mediaType))
            break;
        const AM_MEDIA_TYPE& type = *mediaType.Get();
        if (type.formattype != FORMAT_WaveFormatEx) {
            LOG(WARNING) << "Unknown format #" << i;
            break;
        }
        // The copy below reads a whole WAVEFORMATEX, so a missing or shorter block must be turned
        // away first.
        if (type.pbFormat == nullptr || type.cbFormat < waveFormatSize)
            break;

        // The header is copied into a local, so nothing depends on the alignment of the driver's
        // block; extra bytes behind it are not read.
        WAVEFORMATEX wave = {};
        std::memcpy(&wave, type.pbFormat, waveFormatSize);
        // The map and the host's formats hold rates as int: a larger DWORD is no rate a capture
        // input can be asked for (4294967295 Hz would be listed as -1 Hz).
        if (wave.nSamplesPerSec > static_cast<DWORD>(std::numeric_limits<int>::max())) {
            LOG(WARNING) << "Cannot read sample rate #" << i << ": " << wave.nSamplesPerSec << " Hz";
            continue;
        }
        AUDIO_STREAM_CONFIG_CAPS caps;
        std::memcpy(&caps, capabilities->RecordData(), sizeof(caps));
        // The format must lie within the ranges of its own capability, both ends included: 44100
        // Hz passes for a range of 11025 to 44100. Only the format's own rate is listed, not the
        // others in the range.
        if (!Within(wave.nChannels, caps.MinimumChannels, caps.MaximumChannels)
            || !Within(wave.nSamplesPerSec, caps.MinimumSampleFrequency, caps.MaximumSampleFrequency)
            || !Within(wave.wBitsPerSample, caps.MinimumBitsPerSample, caps.MaximumBitsPerSample))
            continue;

        const int channels = wave.nChannels;
        const int rate = static_cast<int>(wave.nSamplesPerSec);
        const int depth = wave.wBitsPerSample;
        // Indexing creates the rate map for a new channel count, and KeepBetterDepth then always
        // leaves a rate in it, so no channel count is listed without rates.
        const char* status = KeepBetterDepth(map[channels], rate, depth);
        VLOG(30) << channels << " channels, " << rate << " Hz, " << depth << " bps " << status;
    }
    VLOG(30) << "Enumerating pin capabilities done";
}

boost::intrusive_ptr<IAudioCaptureSettingsDShow> AudioCaptureSettings::Create(const AudioFormatMap::value_type& entry)
{
    return boost::intrusive_ptr<IAudioCaptureSettingsDShow>(new AudioCaptureSettings(entry, false));
}

// The copy has the same rates and format, but its flag makes InputOptions leave out the sample
// rate, channels and sample size, so the device picks its own.
boost::intrusive_ptr<IAudioCaptureSettingsDShow> AudioCaptureSettings::CloneAsDefault() const
{
    return boost::intrusive_ptr<IAudioCaptureSettingsDShow>(new AudioCaptureSettings(entry, true));
}

AudioCaptureSettings::AudioCaptureSettings(const AudioFormatMap::value_type& entry, bool isDefault)
    : format(Proc::IFormatCodecAudio::Create()),
      description(ChannelLayoutDescription::Find(entry.first)),
      entry(entry),
      isDefault(isDefault)
{
    // This check has to come before rbegin() below, which has no element to give on an empty map.
    if (entry.second.empty())
        KESTRIX_RAISE_LOGIC("No sample rate offered for channel count: " + std::to_string(entry.first));
    format->SetChannelLayout(description.layout);
    // The map is sorted by rate, so its last element is the highest: with 44100 and 48000 offered,
    // the format gets 48000 and the depth stored for it.
    const auto& highest = *entry.second.rbegin();
    format->SetSampleRate(highest.first);
    format->SetSampleFormat(SampleFormatFromBits(highest.second));
    if (VLOG_IS_ON(30)) {
        VLOG(30) << (boost::format("%1%, %2% samples per second, %3% bits") % description.name
                        % format->GetSampleRate() % Proc::SampleFmtRecord::Find(format->GetSampleFormat()).name)
                        .str()
                 << " created";
    }
}

AudioCaptureSettings::~AudioCaptureSettings() = default;

std::string AudioCaptureSettings::GetDisplayName()
{
    return std::string();
}

std::uint32_t AudioCaptureSettings::GetType()
{
    return CaptureType::CAPTURE_TYPE_AUDIO;
}

bool AudioCaptureSettings::IsDefault() const
{
    return isDefault;
}

// Hands out the one format object rather than a copy, so a change made through the pointer is seen
// by all who hold it.
boost::intrusive_ptr<Proc::IFormatCodecAudio> AudioCaptureSettings::GetFormat()
{
    return format;
}

const IAudioCaptureSettingsDShow::ChannelLayoutDescription& AudioCaptureSettings::GetChannelLayoutDescription()
{
    return description;
}

// Returns 0 for a rate not offered with this channel count. The value is the depth as enumerated,
// so it can be one that SampleFormatFromBits has no format for, such as 24.
int AudioCaptureSettings::GetBitsPerSample(int rate) const
{
    const auto found = entry.second.find(rate);
    return found == entry.second.end() ? 0 : found->second;
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
