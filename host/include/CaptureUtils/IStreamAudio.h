#pragma once

#include "Core/HostApi.h"
#include "Core/IRefCountable.h"
#include "Format/IFormatCodecAudio.h"
#include "MediaData/IDataAudio.h"

#include <boost/intrusive_ptr.hpp>

namespace Quenda {
namespace Kestrix {

// A receiver of one audio stream: a splitter, or a host consumer attached to one. A stream gets
// its format first, then data objects in capture order, then at most one StopStream; all from the
// producing thread (a consumer of a splitter: from whichever thread pushes, attaches or stops).
class QUENDA_HOST_API IStreamAudio : public virtual IRefCountable {
public:
    typedef Proc::IDataAudio DataType;
    typedef Proc::IFormatCodecAudio FormatType;

    virtual void PushData(const boost::intrusive_ptr<Proc::IDataAudio>& data) = 0;
    // The format set last; null before the first SetFormat.
    virtual boost::intrusive_ptr<Proc::IFormatCodecAudio> GetFormat() const = 0;
    virtual bool IsStreamStopped() const = 0;
    virtual void SetFormat(const boost::intrusive_ptr<Proc::IFormatCodecAudio>& format) = 0;
    // The end of the stream: nothing is pushed after it.
    virtual void StopStream() = 0;

protected:
    IStreamAudio();
    ~IStreamAudio() override;
};

} // namespace Kestrix
} // namespace Quenda
