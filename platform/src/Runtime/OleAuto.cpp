/*
 * Allocates, frees and measures BSTRs and clears VARIANTs, while tracking which strings are live.
 * SysAllocString enters each new string in a shared set and SysFreeString takes it out, so the
 * size of the set is the number of strings not yet freed.
 */
#include "Platform/Com.h"
#include "Runtime/Stats.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <unordered_set>

namespace Emulation {
namespace {

// A BSTR points just past its 4-byte length prefix, as on Windows.
struct Strings {
    std::mutex mutex;
    std::unordered_set<BSTR> live;
};

Strings& GetStrings()
{
    // Never deleted, so strings can still be freed while other static objects are being destroyed.
    static Strings* strings = new Strings;
    return *strings;
}

} // namespace

namespace Stats {
std::int64_t UnfreedStrings()
{
    Strings& strings = GetStrings();
    std::lock_guard<std::mutex> lock(strings.mutex);
    return static_cast<std::int64_t>(strings.live.size());
}
} // namespace Stats

} // namespace Emulation

extern "C" BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    const std::size_t length = std::wcslen(text);
    const std::size_t bytes = length * sizeof(OLECHAR);
    // Prefix, characters and terminator: with a 4-byte OLECHAR, L"ab" takes 4 + 8 + 4 = 16 bytes
    // and its prefix says 8.
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const auto prefix = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &prefix, sizeof prefix);
    BSTR result = reinterpret_cast<BSTR>(block + sizeof prefix);
    std::wmemcpy(result, text, length);
    result[length] = L'\0';
    Emulation::Strings& strings = Emulation::GetStrings();
    std::lock_guard<std::mutex> lock(strings.mutex);
    strings.live.insert(result);
    return result;
}

extern "C" void SysFreeString(BSTR text)
{
    if (!text)
        return;
    Emulation::Strings& strings = Emulation::GetStrings();
    {
        std::lock_guard<std::mutex> lock(strings.mutex);
        // The set decides before the memory is touched, so a second free or a foreign pointer is
        // only counted. Erasing must also precede free(): otherwise another thread could be given
        // the same address, and its new entry would be the one erased.
        if (strings.live.erase(text) == 0) {
            Emulation::Stats::Count(Emulation::Stats::Get().invalidFrees);
            return;
        }
    }
    std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

extern "C" UINT SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof bytes, sizeof bytes);
    return bytes / sizeof(OLECHAR);
}

extern "C" void VariantInit(VARIANT* value)
{
    if (!value)
        return;
    std::memset(value, 0, sizeof *value);
    value->vt = VT_EMPTY;
}

extern "C" HRESULT VariantClear(VARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    else if (value->vt == VT_UNKNOWN && value->punkVal)
        value->punkVal->Release();
    // Zeroing leaves VT_EMPTY, so clearing the same variant twice releases nothing twice.
    std::memset(value, 0, sizeof *value);
    value->vt = VT_EMPTY;
    return S_OK;
}
