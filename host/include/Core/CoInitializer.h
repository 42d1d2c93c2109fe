#pragma once

#include "Core/HostApi.h"

#include <thread>

namespace Quenda {
namespace Core {

// Keeps COM initialised on the constructing thread while it lives. COM's initialisation belongs
// to a thread, so only a destruction on that thread balances it; destroyed on another thread it
// logs a warning and leaves both threads' COM alone (the constructing thread keeps its count).
class QUENDA_HOST_API CoInitializer {
public:
    CoInitializer();
    ~CoInitializer();
    CoInitializer(const CoInitializer&) = delete;
    CoInitializer& operator=(const CoInitializer&) = delete;

    // False when COM could not be initialised here (for example another apartment model).
    bool IsInitialized() const noexcept { return initialized; }

private:
    bool initialized;
    std::thread::id thread;
};

} // namespace Core
} // namespace Quenda
