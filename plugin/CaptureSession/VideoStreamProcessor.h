#pragma once

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureClock.h"
#include "CaptureUtils/IStreamProviderSplitter.h"
#include "CaptureUtils/IStreamVideo.h"
#include "Format/IFormatCodecVideo.h"
#include "ffmpeg/SafeFrame.h"
#include "Interfaces/IVideoCaptureSettingsDShow.h"
#include "Processing/IVideoProcessor.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// The video stream of a session: the first decoded frame sets up the colour-space converter,
// the published format and the splitter; every later frame is converted, stamped with the
// capture clock (its duration is the clock time since the previous frame) and pushed. The
// published rate is the settings' when the session chose the format, the stream's when the
// format was left to the device. Worker thread only, with the session's process mutex held.
class VideoStreamProcessor {
public:
    VideoStreamProcessor(const boost::intrusive_ptr<IVideoCaptureSettingsDShow>& settings,
        std::shared_ptr<ICaptureClock> clock, boost::intrusive_ptr<Proc::IVideoProcessor> converter);

    // Before the first Prepare: whether the input was given no video format, and the rate the
    // input reports for the video stream ({0, 1} when it reports none).
    void LeaveFormatToDevice(bool left) { formatLeftToDevice = left; }
    void SetStreamRate(AVRational rate) { streamRate = rate; }

    CaptureType::Values Prepare(AVCodecContext* context, const AVPacket& packet);
    void Process(AVCodecContext* context, const AVPacket& packet);
    // A packet seen but not decoded while the other streams are still being prepared.
    void MarkPacketSeen();

    // Any thread: the splitter once the stream is prepared, else null.
    boost::intrusive_ptr<IStreamProviderSplitter<IStreamVideo>> GetSplitter() const;

private:
    boost::intrusive_ptr<IVideoCaptureSettingsDShow> settings;
    std::shared_ptr<ICaptureClock> clock;
    boost::intrusive_ptr<Proc::IVideoProcessor> converter;
    std::int64_t lastVideoTime = 0;
    // Written once by the worker; the host threads read it under splitterMutex, so that Stop never
    // waits for the packet the worker is handling.
    mutable std::mutex splitterMutex;
    boost::intrusive_ptr<IStreamProviderSplitter<IStreamVideo>> splitter;
    boost::intrusive_ptr<Proc::IFormatCodecVideo> format;
    bool formatLeftToDevice = false;
    AVRational streamRate{0, 1};
    // The frame every packet is decoded into, made on first use and emptied after each packet,
    // so a running capture allocates no frame structure per packet.
    std::optional<Proc::SafeFrame> decoded;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
