#pragma once

// What the virtual camera and microphone offer. windows/vcam/devices.json describes the same two
// devices to the emulated machine, so a run on Linux and one under Wine can be compared.

#include <windows.h>

namespace VirtualCapture {

struct VideoCap {
    DWORD fourcc;
    WORD bitCount;
    LONG width;
    LONG height;
    LONGLONG minInterval; // 100 ns units
    LONGLONG maxInterval;
};

struct AudioCap {
    WORD channels;
    DWORD sampleRate;
    WORD bitsPerSample;
};

constexpr DWORD FourCC(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<unsigned char>(a)) | static_cast<DWORD>(static_cast<unsigned char>(b)) << 8
        | static_cast<DWORD>(static_cast<unsigned char>(c)) << 16 | static_cast<DWORD>(static_cast<unsigned char>(d)) << 24;
}

constexpr DWORD FOURCC_YUY2 = FourCC('Y', 'U', 'Y', '2');
constexpr DWORD FOURCC_MJPG = FourCC('M', 'J', 'P', 'G');

constexpr VideoCap VIDEO_CAPS[] = {
    {FOURCC_YUY2, 16, 640, 480, 333333, 666666},
    {FOURCC_YUY2, 16, 320, 240, 333333, 333333},
    // Compressed as webcams send it: 4:2:2 full-range JPEG; the image size is the buffer's bound.
    {FOURCC_MJPG, 24, 1280, 720, 333333, 666666},
    {FOURCC_MJPG, 24, 1920, 1080, 333333, 333333},
};

constexpr AudioCap AUDIO_CAPS[] = {
    {2, 48000, 16},
    {1, 44100, 16},
};

constexpr wchar_t CAMERA_NAME[] = L"Kestrix Virtual Camera";
constexpr wchar_t MICROPHONE_NAME[] = L"Kestrix Virtual Microphone";

// {6B1F3C52-8E0D-4C57-9A4E-2D5B7F1A9C01} and {...02}: ours, made up for this equipment.
constexpr CLSID CLSID_VirtualCamera = {0x6b1f3c52, 0x8e0d, 0x4c57, {0x9a, 0x4e, 0x2d, 0x5b, 0x7f, 0x1a, 0x9c, 0x01}};
constexpr CLSID CLSID_VirtualMicrophone = {0x6b1f3c52, 0x8e0d, 0x4c57, {0x9a, 0x4e, 0x2d, 0x5b, 0x7f, 0x1a, 0x9c, 0x02}};
// The property page the camera names through ISpecifyPropertyPages (PropertyPage.h).
constexpr CLSID CLSID_VirtualCameraPage = {0x6b1f3c52, 0x8e0d, 0x4c57, {0x9a, 0x4e, 0x2d, 0x5b, 0x7f, 0x1a, 0x9c, 0x10}};

} // namespace VirtualCapture
