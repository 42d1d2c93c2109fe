/*
 * Blocks the calling thread for at least the given number of milliseconds.
 */
#include "Core/Sleep.h"

#include <chrono>
#include <thread>

namespace Quenda {
namespace Core {

void SleepFor(unsigned int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Core
} // namespace Quenda
