#pragma once

#include "Platform/DShow.h"

namespace Quenda {
namespace Kestrix {
namespace DShow {

// Owns one AM_MEDIA_TYPE handed out by DirectShow (IEnumMediaTypes::Next,
// IAMStreamConfig::GetStreamCaps) and frees it as DirectShow prescribes: the format block, the
// pUnk reference, then the structure itself. Put() frees what is held before handing out the
// address, so one holder can take media types one after another. Move-only.
class SafeMediaType {
public:
    SafeMediaType() noexcept = default;
    explicit SafeMediaType(AM_MEDIA_TYPE* owned) noexcept : mediaType(owned) {}
    SafeMediaType(const SafeMediaType&) = delete;
    SafeMediaType& operator=(const SafeMediaType&) = delete;
    SafeMediaType(SafeMediaType&& other) noexcept;
    SafeMediaType& operator=(SafeMediaType&& other) noexcept;
    ~SafeMediaType();

    AM_MEDIA_TYPE* Get() const noexcept { return mediaType; }
    AM_MEDIA_TYPE* operator->() const noexcept { return mediaType; }
    explicit operator bool() const noexcept { return mediaType != nullptr; }
    AM_MEDIA_TYPE** Put() noexcept;
    void Reset() noexcept;

    // Frees a media type allocated by DirectShow; null is ignored.
    static void Free(AM_MEDIA_TYPE* mediaType) noexcept;

private:
    AM_MEDIA_TYPE* mediaType = nullptr;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
