#pragma once

#include "Core/HostApi.h"

namespace Quenda {
namespace Core {

// Keeps COM initialised on the constructing thread while it lives. Destroy it on that thread.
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
};

} // namespace Core
} // namespace Quenda
