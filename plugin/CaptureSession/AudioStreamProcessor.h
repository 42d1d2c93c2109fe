#pragma once

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureClock.h"
#include "CaptureUtils/IStreamAudio.h"
#include "CaptureUtils/IStreamProviderSplitter.h"
#include "Format/IFormatCodecAudio.h"
#include "Interfaces/IAudioCaptureSettings.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <boost/intrusive_ptr.hpp>

#include <memory>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// The audio stream of a session: prepared from its first decoded frame, then every frame goes
// into the splitter labelled with the settings' format and stamped with the capture clock.
// Worker thread only, with the session's process mutex held.
class AudioStreamProcessor {
public:
    AudioStreamProcessor(
        const boost::intrusive_ptr<IAudioCaptureSettingsDShow>& settings, std::shared_ptr<ICaptureClock> clock);

    CaptureType::Values Prepare(AVCodecContext* context, const AVPacket& packet);
    void Process(AVCodecContext* context, const AVPacket& packet);

    const boost::intrusive_ptr<IStreamProviderSplitter<IStreamAudio>>& GetSplitter() const { return splitter; }

private:
    boost::intrusive_ptr<IAudioCaptureSettingsDShow> settings;
    std::shared_ptr<ICaptureClock> clock;
    boost::intrusive_ptr<IStreamProviderSplitter<IStreamAudio>> splitter;
    boost::intrusive_ptr<Proc::IFormatCodecAudio> format;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
