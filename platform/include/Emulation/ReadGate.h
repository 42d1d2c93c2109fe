#pragma once

// A switch a test sets from code to hold a device's capture reads, as a driver that stops
// answering does: while the gate is blocked, every read of the device's input waits at the gate,
// whatever the input's interrupt callback says and whether the device is still in the machine,
// until the test releases it. Profiles never set one. Linux only.
//
// Threads: Block, Release and WaitUntilHeld on the test's thread; Pass on the thread reading the
// capture input. Every member may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Emulation {

class ReadGate {
public:
    // Reads from now on wait at the gate.
    void Block()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        blocked = true;
    }

    // The reads waiting at the gate go on, and later reads pass.
    void Release()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            blocked = false;
        }
        changed.notify_all();
    }

    // Lets that many reads go on through a blocked gate, those waiting first; the gate stays
    // blocked for the reads after them.
    void Allow(int reads)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            allowed += reads;
        }
        changed.notify_all();
    }

    // True once a read waits at the gate and total reads have been held in all; false when the
    // limit passed first.
    bool WaitUntilHeld(int total, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [this, total] { return held > 0 && heldTotal >= total; });
    }

    // True once a read waits at the gate; false when the limit passed first.
    bool WaitUntilHeld(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [this] { return held > 0; });
    }

    // Reads held so far (those still waiting and those the gate has let go).
    int HeldReads() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return heldTotal;
    }

    // Called by the capture input at the start of each read.
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!blocked)
            return;
        ++held;
        ++heldTotal;
        changed.notify_all();
        changed.wait(lock, [this] { return !blocked || allowed > 0; });
        if (blocked)
            --allowed;
        --held;
    }

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool blocked = false;
    int held = 0;
    int heldTotal = 0;
    int allowed = 0;
};

} // namespace Emulation
