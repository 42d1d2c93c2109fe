#include "Core/CoInitializer.h"

#include "Platform/Com.h"

#include <glog/logging.h>

namespace Quenda {
namespace Core {

CoInitializer::CoInitializer()
    : initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))), thread(std::this_thread::get_id())
{
}

CoInitializer::~CoInitializer()
{
    if (!initialized)
        return;
    // CoUninitialize here would take away the initialisation of whichever thread this is (a
    // host thread's own, perhaps), while the constructing thread's stays.
    if (std::this_thread::get_id() != thread) {
        LOG(WARNING) << "COM initialisation released on another thread than its own; left alone";
        return;
    }
    // Every successful CoInitializeEx, S_FALSE included, needs its CoUninitialize.
    CoUninitialize();
}

} // namespace Core
} // namespace Quenda
