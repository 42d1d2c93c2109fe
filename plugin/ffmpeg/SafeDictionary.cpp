/*
 * Frees the dictionary on destruction and passes it on by move, leaving the source null so that it
 * is freed once.
 */
#include "ffmpeg/SafeDictionary.h"

#include <utility>

namespace Quenda {
namespace Proc {

SafeDictionary::~SafeDictionary()
{
    if (dictionary != nullptr)
        av_dict_free(&dictionary);
}

SafeDictionary::SafeDictionary(SafeDictionary&& other) noexcept
    : dictionary(std::exchange(other.dictionary, nullptr))
{
}

SafeDictionary& SafeDictionary::operator=(SafeDictionary&& other) noexcept
{
    if (this != &other) {
        // The old entries go first, or overwriting the pointer would leak them.
        if (dictionary != nullptr)
            av_dict_free(&dictionary);
        dictionary = std::exchange(other.dictionary, nullptr);
    }
    return *this;
}

} // namespace Proc
} // namespace Quenda
