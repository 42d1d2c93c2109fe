/*
 * Calls the emulated COM, string, memory and property-frame functions directly and checks their
 * results, output pointers and counters. The fixture has already initialised COM on the test's
 * thread, which the tests rely on. Counters are global and also count failed calls, so a test that
 * expects an exact number has to account for each call it makes.
 */
#include "Emulation/Counters.h"
#include "Emulation/FailurePoints.h"
#include "Emulation/PropertyFrames.h"
#include "MachineFixture.h"
#include "Platform/DShow.h"
#include "SafeTypes/ComPtr.h"

#include <gtest/gtest.h>

#include <thread>

using Quenda::Kestrix::DShow::ComPtr;
using namespace Emulation;

namespace {

class RuntimeTest : public Quenda::TestSupport::MachineFixture {};

TEST_F(RuntimeTest, CoCreateInstanceNeedsComOnTheCallingThread)
{
    ResetCallCounters();
    HRESULT elsewhere = S_OK;
    // Starts as a non-null pointer, so the check below proves that the failed call cleared it.
    void* object = &elsewhere;
    // The new thread never initialises COM. Joining at once makes both results ready to read.
    std::thread([&] { elsewhere = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, &object); })
        .join();
    EXPECT_EQ(elsewhere, CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);

    ComPtr<ICreateDevEnum> enumerator;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, enumerator.PutVoid()), S_OK);
    EXPECT_TRUE(enumerator);
    ComPtr<IUnknown> other;
    EXPECT_EQ(CoCreateInstance(CLSID_VideoInputDeviceCategory, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, other.PutVoid()), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, enumerator.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown, other.PutVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_IPin, other.PutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(other);
    // One call on the other thread, one success and three refusals: 5 in all.
    EXPECT_EQ(GetCounters().coCreateInstanceCalls, 5);
}

TEST_F(RuntimeTest, InitialisationIsCountedPerThreadAndModel)
{
    // S_FALSE still counts as an initialisation and needs its own CoUninitialize. The refused
    // change of model does not, hence the single call below.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
}

TEST_F(RuntimeTest, EmptyCategoryIsSuccessWithoutEnumerator)
{
    ComPtr<ICreateDevEnum> devices;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, devices.PutVoid()), S_OK);
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE passes SUCCEEDED, so callers must also check the pointer before using it.
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, monikers.Put(), 0), S_FALSE);
    EXPECT_FALSE(monikers);
}

TEST_F(RuntimeTest, StringsAndVariants)
{
    BSTR text = SysAllocString(L"Kamera");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 6u);
    EXPECT_EQ(GetCounters().unfreedStrings, 1);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text;
    // Clearing the variant frees the string it holds; a SysFreeString on top would be a second
    // free.
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(GetCounters().unfreedStrings, 0);
}

TEST_F(RuntimeTest, FreeingTwiceIsCountedNotCrashed)
{
    void* block = CoTaskMemAlloc(16);
    CoTaskMemFree(block);
    CoTaskMemFree(block);
    BSTR text = SysAllocString(L"x");
    SysFreeString(text);
    SysFreeString(text);
    // One surplus free for the block and one for the string.
    EXPECT_EQ(GetCounters().invalidFrees, 2);
    ResetCallCounters();
}

TEST_F(RuntimeTest, PropertyFramesAreRecorded)
{
    // The allocator serves as an object without property pages.
    ComPtr<IMalloc> notPages;
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, notPages.Put()), S_OK);
    SetActiveWindow(reinterpret_cast<HWND>(0x1234));
    GUID pages[2] = {MEDIATYPE_Audio, MEDIATYPE_Video};
    IUnknown* objects[] = {notPages.Get()};
    EXPECT_EQ(OleCreatePropertyFrame(GetActiveWindow(), 0, 0, L"Cam filter", 1, objects, 2, pages, 0, 0, nullptr), S_OK);
    SetFailure(FailurePoint::OleCreatePropertyFrame);
    // A failing call is counted but not recorded: two frames counted, one call listed.
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, L"again", 1, objects, 2, pages, 0, 0, nullptr), E_FAIL);
    const auto calls = PropertyFrameCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, reinterpret_cast<HWND>(0x1234));
    EXPECT_EQ(calls[0].caption, L"Cam filter");
    EXPECT_EQ(calls[0].objectCount, 1u);
    EXPECT_FALSE(calls[0].objectsHavePages);
    ASSERT_EQ(calls[0].pages.size(), 2u);
    EXPECT_EQ(GetCounters().propertyFrames, 2);
}

} // namespace
