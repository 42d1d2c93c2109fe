#pragma once

#include "Core/RefCountImpl.h"
#include "Processing/ISettingsColorspaceConverter.h"
#include "Processing/IVideoProcessor.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>

namespace Quenda {
namespace Bench {

// The host's converter as the session is given it, noting on the calling thread's CPU clock when
// each Process began and ended: what a stream processor does before the conversion (decoding)
// and after it (stamping, the push, dropping the frames) can then be told apart inside the
// session's own Process, without a clock in the plug-in. The settings pass through to the
// converter. The session's worker thread only (the bench's main thread).
class TimedConverter : public virtual Proc::IVideoProcessor, public Proc::ISettingsColorspaceConverter {
public:
    static boost::intrusive_ptr<TimedConverter> Create(boost::intrusive_ptr<Proc::IVideoProcessor> converter);
    QUENDA_IMPLEMENT_REFCOUNT(refCount)

    std::string GetClassId() const override { return converter->GetClassId(); }
    std::string GetImplName() const override { return converter->GetImplName(); }
    void Process(boost::intrusive_ptr<Proc::IDataVideo>& data) override;
    Proc::SettingsColorspaceConverter GetSettings() const override;
    void SetSettings(const Proc::SettingsColorspaceConverter& settings) override;

    // The thread's CPU clock, in ns, when the last Process began and when it returned.
    std::int64_t Began() const { return began; }
    std::int64_t Ended() const { return ended; }

private:
    explicit TimedConverter(boost::intrusive_ptr<Proc::IVideoProcessor> converter);
    RefCountImpl refCount;
    boost::intrusive_ptr<Proc::IVideoProcessor> converter;
    Proc::ISettingsColorspaceConverter* settings;
    std::int64_t began = 0;
    std::int64_t ended = 0;
};

} // namespace Bench
} // namespace Quenda
