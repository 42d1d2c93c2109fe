#pragma once

// Fixture for tests on the emulated machine: each test starts from an empty machine with COM
// initialised on the test thread, and ends by proving that every emulated COM object was
// released and every task allocation and BSTR freed. Linux only (the emulated machine).

#include "CaptureDevices/CaptureDevice.h"
#include "Emulation/Counters.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "LogCapture.h"
#include "Platform/Com.h"
#include "SafeTypes/ComPtr.h"
#include "SafeTypes/DShowMoniker.h"

#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Quenda {
namespace TestSupport {

class MachineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Emulation::Machine::Instance().Reset();
        comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ASSERT_TRUE(comInitialized);
    }

    void TearDown() override
    {
        Emulation::Machine::Instance().Reset();
        if (comInitialized)
            CoUninitialize();
        const Emulation::Counters counters = Emulation::GetCounters();
        EXPECT_EQ(counters.liveObjects, 0) << "emulated COM objects still referenced";
        EXPECT_EQ(counters.unfreedTaskAllocations, 0) << "task memory not freed";
        EXPECT_EQ(counters.unfreedStrings, 0) << "BSTRs not freed";
        EXPECT_EQ(counters.invalidFrees, 0) << "memory freed twice or never handed out";
    }

    static Emulation::Machine& Machine() { return Emulation::Machine::Instance(); }
    static Emulation::DeviceId Plug(const Emulation::Device& device)
    {
        return Emulation::Machine::Instance().AddDevice(device);
    }

private:
    bool comInitialized = false;
};

// The monikers the plug-in's enumeration hands out for those categories (a mask of capture
// types; every category by default), in enumeration order.
inline std::vector<Kestrix::DShow::Moniker> AllMonikers(
    std::uint32_t categories = std::numeric_limits<std::uint32_t>::max())
{
    struct Collector : Kestrix::DShow::Moniker::IEnumerator {
        bool OnMoniker(const Kestrix::DShow::Moniker& moniker, std::uint32_t) override
        {
            found.push_back(moniker);
            return false;
        }
        std::vector<Kestrix::DShow::Moniker> found;
    } collector;
    Kestrix::DShow::Moniker::Enumerate(collector, categories);
    return collector.found;
}

// A capture device made from each of those monikers, in enumeration order.
inline std::vector<boost::intrusive_ptr<Kestrix::DShow::ICaptureDeviceDShow>> AllDevices(
    std::uint32_t categories = std::numeric_limits<std::uint32_t>::max())
{
    std::vector<boost::intrusive_ptr<Kestrix::DShow::ICaptureDeviceDShow>> devices;
    for (const Kestrix::DShow::Moniker& moniker : AllMonikers(categories))
        devices.push_back(Kestrix::DShow::CaptureDevice::Create(moniker));
    return devices;
}

// The pins of the first device's filter, in the filter's order.
inline std::vector<Kestrix::DShow::Pin> PinsOfFirstDevice()
{
    std::vector<Kestrix::DShow::Pin> pins;
    const std::vector<Kestrix::DShow::Moniker> monikers = AllMonikers();
    if (monikers.empty())
        return pins;
    const Kestrix::DShow::ComPtr<IBaseFilter> filter = monikers.front().GetFilter();
    Kestrix::DShow::ComPtr<IEnumPins> enumerator;
    if (!filter || FAILED(filter->EnumPins(enumerator.Put())))
        return pins;
    Kestrix::DShow::ComPtr<IPin> pin;
    while (enumerator->Next(1, pin.Put(), nullptr) == S_OK && pin)
        pins.emplace_back(pin);
    return pins;
}

// The log lines from the first one equal to `from` to the first one equal to `to`, both kept.
inline std::vector<std::string> Between(const std::vector<std::string>& lines, const std::string& from,
    const std::string& to)
{
    const auto begin = std::find(lines.begin(), lines.end(), from);
    if (begin == lines.end())
        return {};
    const auto end = std::find(begin, lines.end(), to);
    return std::vector<std::string>(begin, end == lines.end() ? end : end + 1);
}

} // namespace TestSupport
} // namespace Quenda
