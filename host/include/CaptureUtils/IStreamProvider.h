#pragma once

#include "Core/IRefCountable.h"

#include <boost/intrusive_ptr.hpp>

#include <cstddef>

namespace Quenda {
namespace Kestrix {

// What a host gets of a capture stream: consumers attach to it and detach from it, from any
// thread, also while data flows. An attached consumer first gets the stream's format (when one
// is set) and, if the stream has already ended, its StopStream; then every data object pushed
// after the attach, in order, until it detaches or the stream stops. Once DetachStream has
// returned, the consumer gets nothing more.
//
// Callbacks run on the thread that pushes, attaches or stops, one at a time, under the
// provider's lock. A consumer may attach or detach from inside a callback, but must not block
// there on a thread that does so, nor call the provider while holding a lock its callbacks take.
template <class Stream>
class IStreamProvider : public virtual IRefCountable {
public:
    // A stream attached twice is kept once.
    virtual void AttachStream(const boost::intrusive_ptr<Stream>& stream) = 0;
    // A stream not attached is ignored.
    virtual void DetachStream(const boost::intrusive_ptr<Stream>& stream) = 0;
    virtual std::size_t GetStreamCount() const = 0;

protected:
    ~IStreamProvider() override = default;
};

} // namespace Kestrix
} // namespace Quenda
