#pragma once

// What every fuzzer shares: a quiet process (glog and FFmpeg write nothing, so a run's output
// is libFuzzer's own), COM initialised on the fuzzing thread, and a leak check against the
// emulated machine's counters after each input. Linux only; libFuzzer calls everything on its
// one thread.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace Quenda {
namespace Fuzz {

// Once per process, from LLVMFuzzerInitialize.
void InitializeQuietProcess();

// Aborts (a finding) when the machine still has an emulated COM object alive, task memory or
// a BSTR unfreed, or saw a free of memory it never handed out. what names the input's subject.
void RequireNothingLeaked(const char* what);

// Aborts (a finding naming each thread) when a thread not in before, a snapshot taken with
// TestSupport::ThreadIds, is still running; one the kernel is still taking down after its join
// is not (RunningThreads.h says how it is told apart).
void RequireNoThreadLeft(const std::set<pid_t>& before, const char* what);

// Aborts with the message: a broken promise of the code under test, reported as a crash so that
// libFuzzer keeps the input.
[[noreturn]] void Finding(const std::string& message);

} // namespace Fuzz
} // namespace Quenda
