#pragma once

// Machines the tool's tests run on, as device profiles: the same machine for the tests that start
// the tool and for those that call its parts in-process.

namespace ToolTesting {

// Intervals that are not whole rates: 333333 and 666666 (a hair above 30 and 15 fps), 333667
// (29.97 as many cameras give it), and a range that brings the common rates between.
inline constexpr char RATE_CAMERA_PROFILE[] = R"json({ "devices": [
  { "category": "video", "friendlyName": "Rate Camera", "displayName": "@device:pnp:rate-cam",
    "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["video"],
      "streamConfig": { "capabilities": [
        { "subtype": "YUY2", "width": 320, "height": 240, "minFrameInterval": 333333, "maxFrameInterval": 666666 },
        { "subtype": "YUY2", "width": 176, "height": 144, "minFrameInterval": 333667, "maxFrameInterval": 333667 },
        { "subtype": "YUY2", "width": 160, "height": 120, "minFrameInterval": 400000, "maxFrameInterval": 400000 } ] } } ] } ] })json";

// Three cameras whose names share words, one microphone, and a headset plugged in at 0.3 s and
// pulled out at 1.2 s.
inline constexpr char DESK_PROFILE[] = R"json({ "devices": [
  { "category": "video", "friendlyName": "Desk Camera", "displayName": "@device:pnp:desk",
    "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["video"],
      "streamConfig": { "capabilities": [ { "subtype": "YUY2", "width": 320, "height": 240, "minFrameInterval": 333333 } ] } } ],
    "propertyPages": { "filter": 1 } },
  { "category": "video", "friendlyName": "Desk Camera Pro", "displayName": "@device:pnp:desk-pro",
    "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["video"],
      "streamConfig": { "capabilities": [ { "subtype": "YUY2", "width": 176, "height": 144, "minFrameInterval": 333333 } ] } } ],
    "propertyPages": { "filter": 1 } },
  { "category": "video", "friendlyName": "Studio Camera", "displayName": "@device:pnp:studio",
    "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["video"],
      "streamConfig": { "capabilities": [ { "subtype": "YUY2", "width": 160, "height": 120, "minFrameInterval": 333333 } ] } } ],
    "propertyPages": { "filter": 1 } },
  { "category": "audio", "friendlyName": "Desk Microphone", "displayName": "@device:cm:desk-mic",
    "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["audio"],
      "streamConfig": { "capabilities": [ { "channels": 1, "sampleRate": 48000, "bitsPerSample": 16 } ] } } ],
    "propertyPages": { "filter": 1 } } ],
  "events": [ { "at": 0.3, "add": { "category": "audio", "friendlyName": "Headset", "displayName": "@device:cm:headset",
      "pins": [ { "name": "Capture", "id": "0", "category": "capture", "mediaTypes": ["audio"],
        "streamConfig": { "capabilities": [ { "channels": 2, "sampleRate": 44100, "bitsPerSample": 16 } ] } } ] } },
    { "at": 1.2, "remove": "@device:cm:headset" } ] })json";

} // namespace ToolTesting
