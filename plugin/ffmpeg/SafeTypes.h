#pragma once

// The owning wrappers every FFmpeg object of the session lives in.
#include "ffmpeg/SafeCodecContext.h"
#include "ffmpeg/SafeDictionary.h"
#include "ffmpeg/SafeFormatContextInput.h"
#include "ffmpeg/SafeFrame.h"
#include "ffmpeg/SafePacket.h"
