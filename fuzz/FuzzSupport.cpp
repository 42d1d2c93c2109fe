/*
 * Sets up a fuzzing process once and turns a broken expectation into a crash. Each check compares
 * process-wide state, either the machine's counters or the running threads, with what a finished
 * input should leave, and reports through Finding. Both checks therefore belong after the input
 * has closed its contexts and reset the machine.
 */
#include "FuzzSupport.h"

#include "Emulation/Counters.h"
#include "Emulation/Machine.h"
#include "Platform/Com.h"
#include "RunningThreads.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/log.h>
}

#include <glog/logging.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Quenda {
namespace Fuzz {

void InitializeQuietProcess()
{
    // Fatal messages still pass, so a failed glog CHECK prints before it aborts.
    FLAGS_minloglevel = google::GLOG_FATAL;
    FLAGS_v = 0;
    av_log_set_level(AV_LOG_QUIET);
    // libavformat knows libavdevice's inputs only after this call.
    avdevice_register_all();
    // The fuzzing thread keeps COM for the whole run, as a host thread would.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        Finding("CoInitializeEx failed");
    Emulation::Machine::Instance().Reset();
}

void RequireNothingLeaked(const char* what)
{
    // One snapshot serves both the test and the message, so they agree.
    const Emulation::Counters counters = Emulation::GetCounters();
    if (counters.liveObjects != 0 || counters.unfreedTaskAllocations != 0 || counters.unfreedStrings != 0 ||
        counters.invalidFrees != 0) {
        Finding(std::string(what) + ": live objects " + std::to_string(counters.liveObjects) + ", unfreed task memory " +
            std::to_string(counters.unfreedTaskAllocations) + ", unfreed strings " +
            std::to_string(counters.unfreedStrings) + ", invalid frees " + std::to_string(counters.invalidFrees));
    }
}

void RequireNoThreadLeft(const std::set<pid_t>& before, const char* what)
{
    const std::vector<std::string> running = TestSupport::ThreadsStillRunning(before);
    if (running.empty())
        return;
    std::string named;
    for (const std::string& thread : running)
        named += " " + thread;
    Finding(std::string(what) + ": " + std::to_string(running.size()) + " thread(s) still running after close:" + named);
}

void Finding(const std::string& message)
{
    std::fprintf(stderr, "FINDING: %s\n", message.c_str());
    // abort need not flush stdio, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

} // namespace Fuzz
} // namespace Quenda
