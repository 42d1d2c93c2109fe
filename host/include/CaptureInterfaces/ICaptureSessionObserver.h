#pragma once

#include "Core/HostApi.h"

#include <boost/intrusive_ptr.hpp>

namespace Quenda {
namespace Kestrix {

class ICaptureSessionObservable;
class IStreamAudio;
class IStreamVideo;
template <class Stream>
class IStreamProvider;

// Implemented by hosts; called on the threads that call a session's Start and Stop.
class QUENDA_HOST_API ICaptureSessionObserver {
public:
    enum ErrorType {
        ERROR_START_FAILED = 0,
    };

    virtual ~ICaptureSessionObserver();
    // Either provider may be empty when its kind is not captured.
    virtual void OnSessionStarted(const ICaptureSessionObservable* session,
        const boost::intrusive_ptr<IStreamProvider<IStreamAudio>>& audio,
        const boost::intrusive_ptr<IStreamProvider<IStreamVideo>>& video) = 0;
    virtual void OnSessionError(const ICaptureSessionObservable* session, ErrorType error) = 0;
    virtual void OnSessionStopped(const ICaptureSessionObservable* session) = 0;
};

} // namespace Kestrix
} // namespace Quenda
