#include "Emulation/Counters.h"
#include "Platform/Com.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Windows lets a CoUninitialize without an initialisation pass; the emulated runtime counts it,
// since it means some initialisation was balanced on the wrong thread.
TEST(ComBalance, UninitializeWithoutAnInitializationIsCounted)
{
    std::thread([] {
        Emulation::ResetCallCounters();
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(Emulation::GetCounters().unbalancedUninitializes, 0);
        CoUninitialize();
        EXPECT_EQ(Emulation::GetCounters().unbalancedUninitializes, 1);
        // Still uninitialised: the stray call took nothing away from a later initialisation.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
        Emulation::ResetCallCounters();
        EXPECT_EQ(Emulation::GetCounters().unbalancedUninitializes, 0);
    }).join();
}

} // namespace
