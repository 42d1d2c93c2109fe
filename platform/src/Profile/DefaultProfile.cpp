/*
 * Holds the built-in machine description as JSON text and hands it out by reference. Its keys and
 * named values are those the device reader looks up, so a rename there has to be repeated here.
 * Values left out take the reader's defaults: the pins are outputs, and each capability covers a
 * single size or a single audio format because no minimum sizes or ranges are given.
 */
#include "Emulation/Profile.h"

namespace Emulation {

// The machine a user gets without a profile of their own: a typical USB HD webcam with a capture
// and a preview pin (YUY2 up to 640x480 at 30 fps and 1280x720 at 10, MJPEG up to 1920x1080 at
// 30, as USB 2.0 bandwidth allows) and a USB microphone (mono and stereo, 44.1 and 48 kHz, 16
// and 24 bits).
const std::string& DefaultProfileText()
{
    // Built on the first call and shared by later ones, so the returned reference stays good until
    // static objects are destroyed at exit. The raw literal leaves backslashes alone and the JSON
    // parser undoes the doubling: the four before the question mark become two. Frame intervals
    // count 100 ns units, so 333333 is about 30 fps, 1000000 is 10 fps and 2000000 is 5 fps.
    static const std::string text = R"json({
  "devices": [
    {
      "category": "video",
      "friendlyName": "USB2.0 HD UVC WebCam",
      "displayName": "@device:pnp:\\\\?\\usb#vid_13d3&pid_56a2&mi_00#6&2d5f1a3c&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global",
      "pins": [
        {
          "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["video"],
          "streamConfig": { "capabilities": [
            { "subtype": "YUY2", "width": 640, "height": 480, "minFrameInterval": 333333, "maxFrameInterval": 2000000 },
            { "subtype": "YUY2", "width": 320, "height": 240, "minFrameInterval": 333333, "maxFrameInterval": 2000000 },
            { "subtype": "YUY2", "width": 1280, "height": 720, "minFrameInterval": 1000000, "maxFrameInterval": 2000000 },
            { "subtype": "MJPG", "width": 1920, "height": 1080, "minFrameInterval": 333333, "maxFrameInterval": 2000000 },
            { "subtype": "MJPG", "width": 1280, "height": 720, "minFrameInterval": 333333, "maxFrameInterval": 2000000 },
            { "subtype": "MJPG", "width": 640, "height": 480, "minFrameInterval": 333333, "maxFrameInterval": 2000000 }
          ] }
        },
        {
          "name": "Still", "id": "1", "category": "preview", "mediaTypes": ["video"],
          "streamConfig": { "capabilities": [
            { "subtype": "YUY2", "width": 640, "height": 480, "minFrameInterval": 333333, "maxFrameInterval": 2000000 }
          ] }
        }
      ],
      "propertyPages": { "filter": 2 },
      "input": { "pattern": "testsrc2" }
    },
    {
      "category": "audio",
      "friendlyName": "Microphone (USB Audio Device)",
      "displayName": "@device:cm:{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\wave:{8C2B5F4E-3A1D-4E6B-9F07-52C1D0A8B3E4}",
      "pins": [
        {
          "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["audio"],
          "streamConfig": { "capabilities": [
            { "channels": 2, "sampleRate": 48000, "bitsPerSample": 16 },
            { "channels": 2, "sampleRate": 48000, "bitsPerSample": 24 },
            { "channels": 2, "sampleRate": 44100, "bitsPerSample": 16 },
            { "channels": 2, "sampleRate": 44100, "bitsPerSample": 24 },
            { "channels": 1, "sampleRate": 48000, "bitsPerSample": 16 },
            { "channels": 1, "sampleRate": 48000, "bitsPerSample": 24 },
            { "channels": 1, "sampleRate": 44100, "bitsPerSample": 16 },
            { "channels": 1, "sampleRate": 44100, "bitsPerSample": 24 }
          ] }
        }
      ],
      "propertyPages": { "filter": 1 },
      "input": { "signal": "sine", "frequency": 440 }
    }
  ]
}
)json";
    return text;
}

} // namespace Emulation
