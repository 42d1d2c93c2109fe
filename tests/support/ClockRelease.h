#pragma once

#include "CaptureInterfaces/ICaptureClock.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace Quenda {
namespace TestSupport {

// Tells a test when the last owner of a capture clock has let it go. A session's worker keeps
// the host's clock to its very end, so this is how a test sees a worker it cannot join (one a
// released session left running) finish, before the process ends under it.
class ClockRelease {
public:
    // The clock to hand to the session, in place of clock; the test keeps no other owner of it.
    std::shared_ptr<Kestrix::ICaptureClock> Watch(std::shared_ptr<Kestrix::ICaptureClock> clock)
    {
        return std::make_shared<Watched>(std::move(clock), state);
    }

    bool WaitForRelease(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        return state->changed.wait_for(lock, limit, [this] { return state->released; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };

    class Watched : public Kestrix::ICaptureClock {
    public:
        Watched(std::shared_ptr<Kestrix::ICaptureClock> clock, std::shared_ptr<State> state)
            : clock(std::move(clock)), state(std::move(state))
        {
        }
        ~Watched() override
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->released = true;
            state->changed.notify_all();
        }
        Kestrix::CaptureTime GetTime() const override { return clock->GetTime(); }

    private:
        const std::shared_ptr<Kestrix::ICaptureClock> clock;
        const std::shared_ptr<State> state;
    };

    const std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace TestSupport
} // namespace Quenda
