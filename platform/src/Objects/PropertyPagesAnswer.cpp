/*
 * Answers GetPages from a description, clearing the result first so that a failure leaves no count
 * behind.
 */
#include "Objects/PropertyPagesAnswer.h"

namespace Emulation {

HRESULT AnswerGetPages(const PropertyPages& pages, std::uint32_t seed, CAUUID* result)
{
    if (!result)
        return E_POINTER;
    result->cElems = 0;
    result->pElems = nullptr;
    if (pages.fails) {
        if (pages.failureLeavesStalePointer) {
            // Static storage, not task memory: the pointer is non-null while cElems stays 0.
            static GUID neverHandedOut{};
            result->pElems = &neverHandedOut;
        }
        return E_FAIL;
    }
    if (pages.count == 0) {
        if (pages.emptyArrayHandedOut)
            result->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        return S_OK;
    }
    auto* clsids = static_cast<GUID*>(CoTaskMemAlloc(pages.count * sizeof(GUID)));
    if (!clsids)
        return E_OUTOFMEMORY;
    // Data1 carries the page index and Data2 the low 16 bits of seed, so page 1 of seed 3 starts
    // 6B700001-0003.
    for (ULONG i = 0; i < pages.count; ++i)
        clsids[i] = GUID{0x6B700000u + i, static_cast<std::uint16_t>(seed), 0x4B45, {0x53, 0x54, 0x52, 0x49, 0x58, 0x50, 0x47, 0x53}};
    result->cElems = pages.count;
    result->pElems = clsids;
    return S_OK;
}

} // namespace Emulation
