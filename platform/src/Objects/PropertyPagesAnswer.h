#pragma once

#include "Emulation/Device.h"

namespace Emulation {

// ISpecifyPropertyPages::GetPages as a device description says: made-up page CLSIDs in task
// memory (seed tells the page sets of one device apart), none for zero pages, or a failure.
HRESULT AnswerGetPages(const PropertyPages& pages, std::uint32_t seed, CAUUID* result);

} // namespace Emulation
