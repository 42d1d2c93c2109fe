#include "Core/CoInitializer.h"

#include "Platform/Com.h"

namespace Quenda {
namespace Core {

CoInitializer::CoInitializer() : initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
{
}

CoInitializer::~CoInitializer()
{
    // Every successful CoInitializeEx, S_FALSE included, needs its CoUninitialize.
    if (initialized)
        CoUninitialize();
}

} // namespace Core
} // namespace Quenda
