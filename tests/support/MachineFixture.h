#pragma once

// Fixture for tests on the emulated machine: each test starts from an empty machine with COM
// initialised on the test thread, and ends by proving that every emulated COM object was
// released and every task allocation and BSTR freed. Linux only (the emulated machine).

#include "Emulation/Counters.h"
#include "Emulation/Machine.h"
#include "Platform/Com.h"

#include <gtest/gtest.h>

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

private:
    bool comInitialized = false;
};

} // namespace TestSupport
} // namespace Quenda
