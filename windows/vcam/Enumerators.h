/*
 * Declares two reference-counted COM enumerators, one over a single pin and one over a list of
 * media types. Each is created with new and starts with one reference, which belongs to its
 * creator, and the last Release deletes it. The cursor can be given at construction, which is how
 * Clone carries it over.
 */
#pragma once

#include "MediaType.h"

#include <dshow.h>

#include <atomic>
#include <vector>

namespace VirtualCapture {

// IEnumPins over the filter's single pin. Any thread.
class PinEnumerator final : public IEnumPins {
public:
    explicit PinEnumerator(IPin* pin, ULONG position = 0);

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** clone) override;

private:
    // Private, so the object can be neither put on the stack nor deleted from outside; Release is
    // the way to end it.
    ~PinEnumerator();

    std::atomic<ULONG> refs{1};
    IPin* pin;
    // 0 while the pin is still to be given, 1 afterwards.
    ULONG position;
};

// IEnumMediaTypes over a fixed list; each type handed out is the caller's task memory.
class MediaTypeEnumerator final : public IEnumMediaTypes {
public:
    explicit MediaTypeEnumerator(std::vector<MediaType> types, ULONG position = 0);

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** clone) override;

private:
    ~MediaTypeEnumerator() = default;

    std::atomic<ULONG> refs{1};
    std::vector<MediaType> types;
    // Index of the next type to give, from 0 up to types.size(), which means the end.
    ULONG position;
};

} // namespace VirtualCapture
