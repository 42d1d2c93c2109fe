/*
 * Gives the processing interfaces, the exception and the converter settings their out-of-line
 * definitions, along with the class id text.
 */
#include "Processing/IProcessor.h"
#include "Processing/IProcessorFactory.h"
#include "Processing/ISettingsColorspaceConverter.h"
#include "Processing/IVideoProcessor.h"
#include "Processing/ProcessorException.h"
#include "Processing/SettingsColorspaceConverter.h"

namespace Quenda {
namespace Proc {

ProcessorException::~ProcessorException() noexcept = default;

// ColorspaceConverter::GetClassId returns this text, so changing it changes what callers compare
// against.
const std::string SettingsColorspaceConverter::CLASS_ID = "colorspace-converter";

// Stores the list as given, even when empty; ColorspaceConverter::SetSettings is where an empty
// list is refused.
SettingsColorspaceConverter::SettingsColorspaceConverter(
    const std::vector<PixFmt>& allowedFormats, bool passThrough)
    : allowedFormats(allowedFormats), passThrough(passThrough)
{
}

ISettingsColorspaceConverter::ISettingsColorspaceConverter() = default;
ISettingsColorspaceConverter::~ISettingsColorspaceConverter() = default;
IProcessor::IProcessor() = default;
IProcessor::~IProcessor() = default;
IVideoProcessor::IVideoProcessor() = default;
IVideoProcessor::~IVideoProcessor() = default;
IProcessorFactory::IProcessorFactory() = default;
IProcessorFactory::~IProcessorFactory() = default;

} // namespace Proc
} // namespace Quenda
