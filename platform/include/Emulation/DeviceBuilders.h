#pragma once

// Shorthands for building emulated devices in code. Each gives a plain value to adjust before
// Machine::AddDevice. Linux only.

#include "Emulation/Device.h"

#include <string>
#include <utility>
#include <vector>

namespace Emulation {

// A video capability of exactly one size; intervals in 100 ns units (333333 = 30 fps).
inline Capability VideoCapability(LONG width, LONG height, LONGLONG minFrameInterval,
    LONGLONG maxFrameInterval, const GUID& subtype = MEDIASUBTYPE_YUY2,
    const GUID& formatType = FORMAT_VideoInfo)
{
    Capability capability;
    capability.formatType = formatType;
    capability.subtype = subtype;
    capability.width = capability.minWidth = width;
    capability.height = capability.minHeight = height;
    capability.minFrameInterval = minFrameInterval;
    capability.maxFrameInterval = maxFrameInterval;
    return capability;
}

// An audio capability whose ranges hold exactly its own values.
inline Capability AudioCapability(WORD channels, DWORD sampleRate, WORD bitsPerSample)
{
    Capability capability;
    capability.formatType = FORMAT_WaveFormatEx;
    capability.subtype = MEDIASUBTYPE_PCM;
    capability.channels = channels;
    capability.sampleRate = sampleRate;
    capability.bitsPerSample = bitsPerSample;
    capability.channelRange = {channels, channels};
    capability.sampleRateRange = {sampleRate, sampleRate};
    capability.bitsRange = {bitsPerSample, bitsPerSample};
    return capability;
}

// An output pin of the capture category offering the media type of its record kind.
inline Pin CapturePin(RecordKind kind, std::vector<Capability> capabilities, std::string name = "Capture",
    std::string id = "0")
{
    Pin pin;
    pin.name = std::move(name);
    pin.id = std::move(id);
    pin.mediaTypes = {kind == RecordKind::Audio ? MEDIATYPE_Audio : MEDIATYPE_Video};
    StreamConfig config;
    config.record = kind;
    config.capabilities = std::move(capabilities);
    pin.streamConfig = std::move(config);
    return pin;
}

inline Device MakeDevice(Category category, std::string friendlyName, std::string displayName,
    std::vector<Pin> pins = {})
{
    Device device;
    device.category = category;
    device.friendlyName = std::move(friendlyName);
    device.displayName = std::move(displayName);
    device.pins = std::move(pins);
    return device;
}

// A camera with one capture pin at 640x480, 30 fps, YUY2.
inline Device MakeCamera(std::string friendlyName, std::string displayName)
{
    return MakeDevice(Category::Video, std::move(friendlyName), std::move(displayName),
        {CapturePin(RecordKind::Video, {VideoCapability(640, 480, 333333, 333333)})});
}

// A microphone with one capture pin at 2 channels, 48000 Hz, 16 bits.
inline Device MakeMicrophone(std::string friendlyName, std::string displayName)
{
    return MakeDevice(Category::Audio, std::move(friendlyName), std::move(displayName),
        {CapturePin(RecordKind::Audio, {AudioCapability(2, 48000, 16)})});
}

} // namespace Emulation
