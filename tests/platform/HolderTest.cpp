/*
 * Checks that the holders for COM interfaces, media types and task memory give back exactly what
 * they took over. After each step a test compares the emulated runtime's counts of live objects
 * and unfreed task allocations with fixed numbers, so nothing else may be alive or allocated when
 * it starts. Inner scopes end the holders' lives before the last count is read, which brings the
 * destructors into the check.
 */
#include "Emulation/DeviceBuilders.h"
#include "Emulation/FailurePoints.h"
#include "MachineFixture.h"
#include "SafeTypes/ComPtr.h"
#include "SafeTypes/DShowMoniker.h"
#include "SafeTypes/SafeMediaType.h"
#include "SafeTypes/TaskMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

using Quenda::Kestrix::DShow::ComPtr;
using Quenda::Kestrix::DShow::Moniker;
using Quenda::Kestrix::DShow::SafeMediaType;
using Quenda::Kestrix::DShow::TaskMemory;
using namespace Emulation;

namespace {

class HolderTest : public Quenda::TestSupport::MachineFixture {
protected:
    // Uses EXPECT_EQ because the fatal ASSERT macros only compile in functions returning void;
    // callers that depend on the pointer test it themselves.
    static ComPtr<IMalloc> Allocator()
    {
        ComPtr<IMalloc> allocator;
        EXPECT_EQ(CoGetMalloc(MEMCTX_TASK, allocator.Put()), S_OK);
        return allocator;
    }
};

TEST_F(HolderTest, ComPtrCountsReferences)
{
    ComPtr<IMalloc> first = Allocator();
    ASSERT_TRUE(first);
    EXPECT_EQ(GetCounters().liveObjects, 1);
    {
        ComPtr<IMalloc> copy = first;
        ComPtr<IMalloc> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved.Get(), first.Get());
        // Objects are counted, not references: the copy raised the reference count while the total
        // stayed at 1, and moving only handed that reference on.
        first.Reset();
        EXPECT_EQ(GetCounters().liveObjects, 1) << "the moved copy still holds it";
    }
    EXPECT_EQ(GetCounters().liveObjects, 0);
}

TEST_F(HolderTest, PutReleasesWhatWasHeld)
{
    ComPtr<IMalloc> holder = Allocator();
    // Put must drop the first allocator before exposing the pointer for writing, or its reference
    // would be overwritten and could no longer be released.
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, holder.Put()), S_OK);
    EXPECT_EQ(GetCounters().liveObjects, 1);
}

TEST_F(HolderTest, QueryInterfaceReturnsItsResult)
{
    const ComPtr<IMalloc> allocator = Allocator();
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(allocator.QueryInterface(unknown), S_OK);
    EXPECT_TRUE(unknown);
    ComPtr<IPin> pin;
    EXPECT_EQ(allocator.QueryInterface(pin), E_NOINTERFACE);
    EXPECT_FALSE(pin);
    const ComPtr<IMalloc> empty;
    // The holder passed in still has the allocator from the first query, so this also shows that a
    // failed query empties its result.
    EXPECT_EQ(empty.QueryInterface(unknown), E_POINTER);
    EXPECT_FALSE(unknown);
}

// A media type as drivers hand it out, with a format block and a pUnk reference.
AM_MEDIA_TYPE* DriverMediaType(IUnknown* unknown, ULONG blockSize)
{
    auto* mediaType = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    std::memset(mediaType, 0, sizeof *mediaType);
    mediaType->majortype = MEDIATYPE_Video;
    // A size of 0 still allocates one byte, giving a non-null pbFormat beside a cbFormat of 0.
    mediaType->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(blockSize == 0 ? 1 : blockSize));
    mediaType->cbFormat = blockSize;
    mediaType->pUnk = unknown;
    return mediaType;
}

TEST_F(HolderTest, SafeMediaTypeFreesBlockReferenceAndStruct)
{
    {
        // Detach passes the allocator's reference to pUnk without releasing it. The two
        // allocations are the struct and its format block; the one live object is the allocator.
        SafeMediaType held(DriverMediaType(Allocator().Detach(), 88));
        EXPECT_EQ(GetCounters().unfreedTaskAllocations, 2);
        EXPECT_EQ(GetCounters().liveObjects, 1);
        // Reusing the holder frees the first type before taking the next.
        *held.Put() = DriverMediaType(nullptr, 18);
        // Four allocations were made in all and the first two are freed. The new type has a null
        // pUnk, so no object remains.
        EXPECT_EQ(GetCounters().unfreedTaskAllocations, 2);
        EXPECT_EQ(GetCounters().liveObjects, 0);
        SafeMediaType moved = std::move(held);
        EXPECT_FALSE(held);
        EXPECT_TRUE(moved);
    }
    EXPECT_EQ(GetCounters().unfreedTaskAllocations, 0);
}

// Some drivers leave cbFormat at 0 with a block allocated; it is freed all the same.
TEST_F(HolderTest, SafeMediaTypeFreesABlockWithZeroSize)
{
    SafeMediaType held(DriverMediaType(nullptr, 0));
    held.Reset();
    EXPECT_EQ(GetCounters().unfreedTaskAllocations, 0);
}

TEST_F(HolderTest, TaskMemoryFreesOnceAndOnPut)
{
    TaskMemory<WCHAR> text(static_cast<WCHAR*>(CoTaskMemAlloc(8)));
    *text.Put() = static_cast<WCHAR*>(CoTaskMemAlloc(8));
    EXPECT_EQ(GetCounters().unfreedTaskAllocations, 1);
    TaskMemory<WCHAR> moved = std::move(text);
    // Two blocks were allocated and Put freed the first. This Reset frees the second, and the next
    // one must find the holder empty.
    moved.Reset();
    moved.Reset();
    EXPECT_EQ(GetCounters().unfreedTaskAllocations, 0);
}

// The display name is task memory; it is freed even when the allocator interface is refused.
TEST_F(HolderTest, DisplayNameIsFreedWithoutTheAllocatorInterface)
{
    Machine().AddDevice(MakeCamera("Cam", "@device:cam"));
    const std::vector<Moniker> monikers = Quenda::TestSupport::AllMonikers(4);
    ASSERT_EQ(monikers.size(), 1u);
    // Set only after the enumeration, so that the failure meets nothing but the reading of the
    // name.
    SetFailure(FailurePoint::GetMalloc);
    const std::string name = monikers.front().GetDisplayName();
    SetFailure(FailurePoint::GetMalloc, false);
    EXPECT_EQ(name, "@device:cam");
}

} // namespace
