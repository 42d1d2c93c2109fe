#pragma once

#include <windows.h>

namespace VirtualCapture {

// The camera's picture: eight colour bars with a white band that moves down one line a frame, so
// consecutive frames differ and a dropped one shows.
void FillYuy2Frame(BYTE* data, LONG width, LONG height, LONGLONG frameIndex);

// The microphone's sound: a 440 Hz tone on every channel, continuous across chunks.
void FillPcm16(BYTE* data, DWORD frames, WORD channels, DWORD sampleRate, LONGLONG firstFrame);

} // namespace VirtualCapture
