#pragma once

extern "C" {
#include <libavutil/dict.h>
}

namespace Quenda {
namespace Proc {

// Owns an option dictionary, null until its user sets the first entry. One thread at a time.
class SafeDictionary {
public:
    SafeDictionary() noexcept = default;
    ~SafeDictionary();

    SafeDictionary(SafeDictionary&& other) noexcept;
    SafeDictionary& operator=(SafeDictionary&& other) noexcept;
    SafeDictionary(const SafeDictionary&) = delete;
    SafeDictionary& operator=(const SafeDictionary&) = delete;

    AVDictionary* Get() const noexcept { return dictionary; }
    // For av_dict_set and for FFmpeg calls that take out the entries they use.
    AVDictionary** Address() noexcept { return &dictionary; }

private:
    AVDictionary* dictionary = nullptr;
};

} // namespace Proc
} // namespace Quenda
