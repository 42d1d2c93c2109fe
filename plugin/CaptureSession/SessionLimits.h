#pragma once

#include <boost/chrono.hpp>

namespace Quenda {
namespace Kestrix {
namespace DShow {

// How long a session waits for its worker. The host's factory always uses these defaults; a
// test shortens them so that a test of what happens at a limit does not wait it out.
struct SessionLimits {
    // Start's wait for the worker's start-up, on the steady clock from the worker's launch.
    boost::chrono::milliseconds startUp{5000};
    // Each join of the worker (at the start-up limit, and twice in Stop), on the system clock.
    boost::chrono::microseconds join{1000000};
};

} // namespace DShow
} // namespace Kestrix
} // namespace Quenda
