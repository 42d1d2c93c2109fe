/*
 * Wraps a video processor, reads the thread's CPU clock on either side of its Process, and
 * forwards settings calls to the same object.
 */
#include "support/TimedConverter.h"

#include "support/CpuClock.h"

#include <stdexcept>

namespace Quenda {
namespace Bench {

boost::intrusive_ptr<TimedConverter> TimedConverter::Create(boost::intrusive_ptr<Proc::IVideoProcessor> converter)
{
    return new TimedConverter(std::move(converter));
}

// The cast reads the member, as wrapped is already moved from, so converter must stay declared
// before settings. The raw pointer lives as long as converter does.
TimedConverter::TimedConverter(boost::intrusive_ptr<Proc::IVideoProcessor> wrapped)
    : converter(std::move(wrapped)), settings(dynamic_cast<Proc::ISettingsColorspaceConverter*>(converter.get()))
{
    if (!settings)
        throw std::invalid_argument("the converter has no settings to pass through");
}

void TimedConverter::Process(boost::intrusive_ptr<Proc::IDataVideo>& data)
{
    began = ThreadCpuNanoseconds();
    converter->Process(data);
    ended = ThreadCpuNanoseconds();
}

Proc::SettingsColorspaceConverter TimedConverter::GetSettings() const
{
    return settings->GetSettings();
}

void TimedConverter::SetSettings(const Proc::SettingsColorspaceConverter& newSettings)
{
    settings->SetSettings(newSettings);
}

} // namespace Bench
} // namespace Quenda
