#pragma once

#include "Devices.h"

#include <dshow.h>

namespace VirtualCapture {

// An AM_MEDIA_TYPE that owns its format block (task memory) and frees it when it goes.
class MediaType {
public:
    MediaType();
    explicit MediaType(const AM_MEDIA_TYPE& other);
    MediaType(const MediaType& other);
    MediaType& operator=(const MediaType& other);
    ~MediaType();

    static MediaType Video(const VideoCap& cap, LONGLONG interval);
    static MediaType Audio(const AudioCap& cap);

    const AM_MEDIA_TYPE& Get() const { return type; }
    bool Empty() const { return type.majortype == GUID_NULL; }

    // A copy for a caller that frees it the SDK's way (DeleteMediaType-style: task memory).
    AM_MEDIA_TYPE* NewTaskMemCopy() const;
    // Fills a caller's structure (which the caller later frees with FreeMediaType-style code).
    HRESULT CopyTo(AM_MEDIA_TYPE* target) const;

private:
    void Reset();
    static HRESULT Copy(const AM_MEDIA_TYPE& from, AM_MEDIA_TYPE& to);

    AM_MEDIA_TYPE type;
};

// The format block of a VIDEOINFOHEADER video type or a WAVEFORMATEX audio type; null for any
// other (or a block too short to be one).
const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& type);
const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE& type);

// Frees what a task-memory AM_MEDIA_TYPE owns, and the structure itself.
void DeleteTaskMemMediaType(AM_MEDIA_TYPE* type);

} // namespace VirtualCapture
