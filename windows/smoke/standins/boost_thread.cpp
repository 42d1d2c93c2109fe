// Stand-in for the part of Boost.Thread (its Windows implementation) that a session which is
// created and stopped without being started calls: an empty thread object and what its
// destruction asks. Starting or joining a thread is left to the generated stubs, which end the
// run, since the smoke run must never get there. Compiled against Boost's own headers.
#include <boost/thread/thread.hpp>

namespace boost {

thread::thread() BOOST_NOEXCEPT {}

bool thread::joinable() const BOOST_NOEXCEPT
{
    return thread_info.get() != nullptr;
}

void thread::detach()
{
    thread_info.reset();
}

namespace detail {
thread_data_base::~thread_data_base() {}
} // namespace detail

} // namespace boost
