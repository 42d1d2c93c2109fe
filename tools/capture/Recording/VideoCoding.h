#pragma once

#include "Recording/FfmpegHolders.h"

#include <optional>
#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace Kestrix {
namespace Capture {

enum class Container;

// The video encoders a recording may take: three lossless ones (FFV1 compresses best, ffvhuff
// and Ut Video cost less CPU per frame) and H.264 through libx264, lossy.
enum class VideoCodec { Ffv1, Ffvhuff, Utvideo, H264 };

struct VideoCoding {
    VideoCodec codec = VideoCodec::Ffv1;
    // libx264's quality (0 lossless .. 51) and speed preset; its own defaults when not given.
    std::optional<int> crf;
    std::optional<std::string> preset;
};

// "ffv1", "ffvhuff", "utvideo", "h264"; nothing for any other name.
std::optional<VideoCodec> VideoCodecNamed(const std::string& name);
const char* VideoCodecName(VideoCodec codec);
constexpr const char* VIDEO_CODEC_NAMES = "ffv1, ffvhuff, utvideo or h264";
// libx264's presets, fastest first.
bool IsX264Preset(const std::string& preset);
constexpr const char* X264_PRESETS = "ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow or placebo";

// Throws RunError naming the file when this FFmpeg has no such encoder, or the container cannot
// hold the video codec (withVideo) or PCM audio (withAudio). Checked before any device is started.
void CheckCodingFits(
    const VideoCoding& coding, Container container, bool withVideo, bool withAudio, const std::string& path);

// An opened encoder of the coding for frames of this size; pixelFormat is what the frames come
// in and becomes the format the encoder takes them in (the nearest it has, losing nothing where
// it can). Throws RunError.
CodecContextPtr OpenVideoEncoder(const VideoCoding& coding, int width, int height, AVPixelFormat& pixelFormat,
    int rateNum, int rateDen, bool globalHeader);

} // namespace Capture
} // namespace Kestrix
