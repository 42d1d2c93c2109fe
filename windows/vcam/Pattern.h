#pragma once

#include "Devices.h"

#include <windows.h>

#include <cstddef>

namespace VirtualCapture {

// What every frame shows, in every format, so that a recording can be read back: a row of 16x16
// cells holding the frame counter (16 bits, most significant first, white for a one), a row
// holding the signature of the capability in effect (the same way), then eight colour bars
// (BT.601: white, yellow, cyan, green, magenta, red, blue, black) down to the bottom, each a
// multiple of 16 pixels wide so that every JPEG block and every 4:2:0 chroma sample is flat.
// scripts/windows-e2e.sh reads the same layout.
constexpr LONG PATTERN_CELL = 16;
constexpr int PATTERN_BITS = 16;

// CRC-16/CCITT-FALSE over the subtype's FOURCC, width, height (32 bits each) and the frame
// interval (64 bits), little-endian: which capability was opened, at which rate.
WORD CapabilitySignature(const VideoCap& cap, LONGLONG interval);

void FillYuy2Frame(BYTE* data, LONG width, LONG height, LONGLONG frameIndex, WORD signature);

// The frame as a 4:2:2 full-range JPEG, as webcams send MJPG. Returns its length, 0 when it
// does not fit in capacity.
std::size_t WriteMjpgFrame(BYTE* data, std::size_t capacity, LONG width, LONG height, LONGLONG frameIndex, WORD signature);

// The microphone's sound: every channel carries the low 16 bits of the sample's index (a
// sawtooth), so a gap, a repeat or a shuffle shows in the recording.
void FillPcm16(BYTE* data, DWORD frames, WORD channels, LONGLONG firstFrame);

} // namespace VirtualCapture
