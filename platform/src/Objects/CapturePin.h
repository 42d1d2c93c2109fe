#pragma once

#include "Objects/ComObject.h"
#include "Objects/Ref.h"
#include "Emulation/Device.h"

namespace Emulation {

// One pin of an emulated capture filter, as its description says: IKsPropertySet unless the
// pin has no property set, IAMStreamConfig only with a stream configuration.
class CapturePin final : public ComObject<IPin, IKsPropertySet, IAMStreamConfig> {
public:
    // The description belongs to the device, which the filter keeps alive.
    CapturePin(IBaseFilter* filter, const Pin& description) : filter(filter), description(description) {}

    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryId(LPWSTR* id) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** enumerator) override;

    HRESULT Get(REFGUID propertySet, DWORD propertyId, LPVOID instanceData, DWORD instanceSize,
        LPVOID propertyData, DWORD propertySize, DWORD* returned) override;

    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mediaType, BYTE* caps) override;

protected:
    void* FindInterface(REFIID riid) override;

private:
    Ref<IBaseFilter> filter;
    const Pin& description;
};

} // namespace Emulation
