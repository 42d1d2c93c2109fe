// Device discovery: building the device monitor (which enumerates every device with every
// capability of its pins) and one changed-device check after one device came or went, with 1,
// 16, 64 and 256 emulated cameras of 50 capabilities each.

#include "support/BenchApplication.h"
#include "support/BenchRegistry.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureDevice.h"
#include "DeviceMonitor/DeviceMonitorDShow.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/Machine.h"
#include "Host/DeviceListener.h"
#include "Platform/Com.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <benchmark/benchmark.h>
#include <glog/logging.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <vector>

namespace Quenda {
namespace Bench {

namespace {

constexpr int kCapabilities = 50;
const int kDeviceCounts[] = {1, 16, 64, 256};
// Checks measured per device count: one device added, then removed again, in turn.
constexpr int kChecks = 6;
// The monitor's timer ticks every 200 ms; a check is due well within this.
constexpr std::chrono::seconds kCheckLimit(5);
// The monitor's progress lines, which mark the check's beginning and end.
constexpr int kMonitorTraceLevel = 30;

Emulation::Device MakeCamera(int index)
{
    std::vector<Emulation::Capability> capabilities;
    for (int size = 0; size < kCapabilities; ++size)
        capabilities.push_back(Emulation::VideoCapability(160 + 16 * size, 120 + 12 * size, 333333, 666666));
    return Emulation::MakeDevice(Emulation::Category::Video, "Bench camera " + std::to_string(index),
        "@device:pnp:kestrix-bench-camera-" + std::to_string(index),
        {Emulation::CapturePin(Emulation::RecordKind::Video, capabilities)});
}

// The machine holds exactly count cameras while it lives; COM is initialised on this thread.
class BenchMachine {
public:
    explicit BenchMachine(int count)
    {
        Emulation::Machine::Instance().Reset();
        for (int index = 0; index < count; ++index)
            Emulation::Machine::Instance().AddDevice(MakeCamera(index));
        comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    }
    ~BenchMachine()
    {
        Emulation::Machine::Instance().Reset();
        if (comInitialized)
            CoUninitialize();
    }
    BenchMachine(const BenchMachine&) = delete;
    BenchMachine& operator=(const BenchMachine&) = delete;

private:
    bool comInitialized = false;
};

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Times one check from its first progress line to its last, in CPU of the monitor's thread
// (this one: the lines are written where the check runs).
class CheckTimer : public google::LogSink {
public:
    CheckTimer() : previousVerbosity(FLAGS_v)
    {
        FLAGS_v = std::max(FLAGS_v, kMonitorTraceLevel);
        google::AddLogSink(this);
    }
    ~CheckTimer() override
    {
        google::RemoveLogSink(this);
        FLAGS_v = previousVerbosity;
    }
    void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
        size_t length) override
    {
        const std::string text(message, length);
        const std::lock_guard<std::mutex> lock(mutex);
        if (text == "Changed device check starting...")
            begin = ThreadCpuSeconds();
        else if (text == "Changed device check done" && begin >= 0)
            seconds = ThreadCpuSeconds() - begin;
    }
    void Reset()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        begin = -1;
        seconds = -1;
    }
    double Seconds()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return seconds;
    }

private:
    int previousVerbosity;
    std::mutex mutex;
    double begin = -1;
    double seconds = -1;
};

void Construct(benchmark::State& state, int count)
{
    Application();
    const BenchMachine machine(count);
    const boost::intrusive_ptr<Kestrix::DeviceListener> listener = Kestrix::DeviceListener::Create();
    for (auto _ : state) {
        boost::intrusive_ptr<Kestrix::IDeviceMonitor> monitor(new Kestrix::DShow::DeviceMonitorDShow(listener));
        if (monitor->GetDevices(Kestrix::CaptureType::CAPTURE_TYPE_VIDEO).size() != std::size_t(count)) {
            state.SkipWithError("the monitor did not find every device");
            return;
        }
    }
}

void ChangedCheck(benchmark::State& state, int count)
{
    Application();
    const BenchMachine machine(count);
    const boost::intrusive_ptr<Kestrix::DeviceListener> listener = Kestrix::DeviceListener::Create();
    const boost::intrusive_ptr<Kestrix::IDeviceMonitor> monitor(new Kestrix::DShow::DeviceMonitorDShow(listener));
    CheckTimer timer;
    std::vector<double> checks;
    for (auto _ : state) {
        Emulation::DeviceId extra = 0;
        for (int check = 0; check < kChecks; ++check) {
            timer.Reset();
            // The machine tells the listener, which tells the monitor; its next tick checks.
            if (check % 2 == 0)
                extra = Emulation::Machine::Instance().AddDevice(MakeCamera(count));
            else
                Emulation::Machine::Instance().RemoveDevice(extra);
            const auto deadline = std::chrono::steady_clock::now() + kCheckLimit;
            while (timer.Seconds() < 0 && std::chrono::steady_clock::now() < deadline)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            const std::size_t expected = std::size_t(count + (check % 2 == 0 ? 1 : 0));
            if (timer.Seconds() < 0 || monitor->GetDevices(Kestrix::CaptureType::CAPTURE_TYPE_VIDEO).size() != expected) {
                state.SkipWithError("the check did not see the change");
                return;
            }
            checks.push_back(timer.Seconds());
        }
    }
    std::sort(checks.begin(), checks.end());
    state.counters["check_ms"] = checks[checks.size() / 2] * 1000.0;
}

} // namespace

void RegisterDiscoveryBenchmarks()
{
    for (int count : kDeviceCounts) {
        benchmark::RegisterBenchmark(("discovery/construct/" + std::to_string(count)).c_str(),
            [count](benchmark::State& state) { Construct(state, count); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        Once(benchmark::RegisterBenchmark(("discovery/check/" + std::to_string(count)).c_str(),
            [count](benchmark::State& state) { ChangedCheck(state, count); }));
    }
}

} // namespace Bench
} // namespace Quenda
