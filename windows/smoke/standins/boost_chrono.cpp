// Stand-in for Boost.Chrono's steady clock: the performance counter, as the real Windows build
// reads it. Compiled against Boost's own headers.
#include <boost/chrono/system_clocks.hpp>

#include <windows.h>

namespace boost {
namespace chrono {

steady_clock::time_point steady_clock::now() BOOST_NOEXCEPT
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    const long long seconds = count.QuadPart / frequency.QuadPart;
    const long long rest = count.QuadPart % frequency.QuadPart;
    return time_point(nanoseconds(seconds * 1000000000LL + rest * 1000000000LL / frequency.QuadPart));
}

} // namespace chrono
} // namespace boost
