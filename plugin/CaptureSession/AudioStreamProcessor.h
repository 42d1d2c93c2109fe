#pragma once

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureClock.h"
#include "CaptureInterfaces/ICaptureDevice.h"
#include "CaptureUtils/IStreamAudio.h"
#include "CaptureUtils/IStreamProviderSplitter.h"
#include "Format/IFormatCodecAudio.h"
#include "ffmpeg/SafeFrame.h"
#include "Interfaces/IAudioCaptureSettings.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <mutex>
#include <optional>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// The audio stream of a session: prepared from its first decoded frame, then every frame goes
// into the splitter labelled with the stream's format and stamped with the capture clock. The
// format is the settings', except where the decoder delivers another rate, channel count or
// sample format (a format left to the device, a depth the settings leave open): that part is
// the decoder's, and the layout is relabelled only when the channel count differs. The buffer
// handed on never reaches past the frame's first data plane. Worker thread only, with the
// session's process mutex held.
class AudioStreamProcessor {
public:
    AudioStreamProcessor(
        const boost::intrusive_ptr<IAudioCaptureSettingsDShow>& settings, std::shared_ptr<ICaptureClock> clock);

    // Before the first Prepare: whether the input was given no audio format (a delivered format
    // other than the settings' is then expected, not warned of).
    void LeaveFormatToDevice(bool left) { formatLeftToDevice = left; }

    CaptureType::Values Prepare(AVCodecContext* context, const AVPacket& packet);
    void Process(AVCodecContext* context, const AVPacket& packet);

    // The stream has no decoder (the capture input hands on no codec for PCM of a depth other
    // than 8, 16 or 32 bits): logs an error a user can act on, naming what the device delivers
    // and the formats of the device that would work.
    void LogUndecodable(ICaptureDevice& device, const AVCodecParameters& parameters) const;

    // Any thread: the splitter once the stream is prepared, else null.
    boost::intrusive_ptr<IStreamProviderSplitter<IStreamAudio>> GetSplitter() const;

private:
    boost::intrusive_ptr<IAudioCaptureSettingsDShow> settings;
    std::shared_ptr<ICaptureClock> clock;
    // Written once by the worker; the host threads read it under splitterMutex, so that Stop never
    // waits for the packet the worker is handling.
    mutable std::mutex splitterMutex;
    boost::intrusive_ptr<IStreamProviderSplitter<IStreamAudio>> splitter;
    boost::intrusive_ptr<Proc::IFormatCodecAudio> format;
    bool formatLeftToDevice = false;
    // The frame every packet is decoded into, made on first use and emptied after each packet,
    // so a running capture allocates no frame structure per packet.
    std::optional<Proc::SafeFrame> decoded;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
