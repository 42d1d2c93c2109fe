#pragma once

#include "Platform/DShow.h"
#include "SafeTypes/ComPtr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// One DirectShow device category the plug-in scans: its capture type flag, the category GUID
// and a label for log lines.
struct DeviceCategory {
    std::uint32_t flag;
    GUID category;
    std::string label;
};

// Video first, then audio. Built during static initialisation (the labels are copies of the
// host's stream-type names) and read-only afterwards, so any thread may read it.
extern const std::vector<DeviceCategory> deviceCategories;

// A device's moniker: one counted IMoniker reference (or none). Copies add a reference. Not
// synchronised; a copy made for another thread holds its own reference. Every call runs on the
// caller's thread, which must have COM initialised.
class Moniker {
public:
    // Handlers live on the caller's stack for one enumeration and are never deleted through
    // this interface.
    class IEnumerator {
    public:
        // Called once per moniker found, with the flag of its category; true stops the whole
        // enumeration.
        virtual bool OnMoniker(const Moniker& moniker, std::uint32_t flag) = 0;

    protected:
        ~IEnumerator() = default;
    };

    Moniker() = default;
    explicit Moniker(ComPtr<IMoniker> moniker) : moniker(std::move(moniker)) {}

    // Walks the monikers of every category whose flag shares a bit with typeMask, in table
    // order. Nothing is reported: a failing COM call is a category without monikers.
    static void Enumerate(IEnumerator& handler, std::uint32_t typeMask);

    // UTF-8 texts; empty when they cannot be read.
    std::string GetFriendlyName() const;
    std::string GetDisplayName() const;
    // The capture filter bound from the moniker; null when binding fails.
    ComPtr<IBaseFilter> GetFilter() const;

    IMoniker* Get() const { return moniker.Get(); }

private:
    ComPtr<IMoniker> moniker;
};

// One pin of a capture filter with its id and name (UTF-8; the id is empty when it cannot be
// read). Copies add a reference to the pin.
class Pin {
public:
    explicit Pin(ComPtr<IPin> pin);

    // An output pin of the capture category (not preview, not without a category).
    bool IsCaptureOutput() const;
    // One of the offered media types has this major type; stops at the first that has it.
    bool HasMajorType(const GUID& majorType) const;

    IPin* Get() const { return pin.Get(); }
    const std::string& GetId() const { return id; }
    const std::string& GetName() const { return name; }

private:
    ComPtr<IPin> pin;
    std::string id;
    std::string name;
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
