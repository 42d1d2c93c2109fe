#include "SafeTypes/SafeMediaType.h"

namespace Quenda {
namespace Kestrix {
namespace DShow {

SafeMediaType::SafeMediaType(SafeMediaType&& other) noexcept : mediaType(other.mediaType)
{
    other.mediaType = nullptr;
}

SafeMediaType& SafeMediaType::operator=(SafeMediaType&& other) noexcept
{
    if (this != &other) {
        Reset();
        mediaType = other.mediaType;
        other.mediaType = nullptr;
    }
    return *this;
}

SafeMediaType::~SafeMediaType()
{
    Reset();
}

AM_MEDIA_TYPE** SafeMediaType::Put() noexcept
{
    Reset();
    return &mediaType;
}

void SafeMediaType::Reset() noexcept
{
    Free(mediaType);
    mediaType = nullptr;
}

void SafeMediaType::Free(AM_MEDIA_TYPE* mediaType) noexcept
{
    if (!mediaType)
        return;
    // The SDK's own helper frees the block only when cbFormat is set; some drivers hand out a
    // block with a zero size, so the pointer alone decides here.
    if (mediaType->pbFormat)
        CoTaskMemFree(mediaType->pbFormat);
    if (mediaType->pUnk)
        mediaType->pUnk->Release();
    CoTaskMemFree(mediaType);
}

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
