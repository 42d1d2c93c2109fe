#pragma once

#include "CaptureInterfaces/ICaptureClock.h"

#include <glog/logging.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Quenda {
namespace TestSupport {

// A capture clock that moves only in whole steps, when told to: its time is start + n * step
// after n steps. Timestamps and durations a session derives from it then depend on what the
// session did between the steps, never on how fast a loaded machine runs the worker. Any thread.
class StepClock : public Kestrix::ICaptureClock {
public:
    static constexpr std::int64_t kStart = 1000000;

    explicit StepClock(std::int64_t stepMicroseconds) : step(stepMicroseconds) {}

    static std::shared_ptr<StepClock> Create(std::int64_t stepMicroseconds)
    {
        return std::make_shared<StepClock>(stepMicroseconds);
    }

    Kestrix::CaptureTime GetTime() const override { return Kestrix::CaptureTime(kStart + step * steps.load()); }

    void Advance() { steps.fetch_add(1); }
    std::int64_t Steps() const { return steps.load(); }
    // Whole steps since the start in a time this clock gave.
    std::int64_t StepsAt(std::int64_t time) const { return (time - kStart) / step; }

private:
    const std::int64_t step;
    std::atomic<std::int64_t> steps{0};
};

// Steps a clock once at each log line with the given text, on the thread that writes it: with
// the worker's per-packet trace ("Trying to read packet", level 4000) the clock counts the
// packets read, so each packet has a time of its own however fast it came.
class ClockStepper : public google::LogSink {
public:
    ClockStepper(std::shared_ptr<StepClock> clock, std::string text) : clock(std::move(clock)), text(std::move(text))
    {
        google::AddLogSink(this);
    }
    ~ClockStepper() override { google::RemoveLogSink(this); }
    ClockStepper(const ClockStepper&) = delete;
    ClockStepper& operator=(const ClockStepper&) = delete;

    void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
        size_t messageLen) override
    {
        if (text.compare(0, std::string::npos, message, messageLen) == 0)
            clock->Advance();
    }

private:
    const std::shared_ptr<StepClock> clock;
    const std::string text;
};

} // namespace TestSupport
} // namespace Quenda
