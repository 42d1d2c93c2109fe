#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace Quenda {
namespace Proc {

// Owns one opened input. Built by opening; closed with avformat_close_input exactly once, by
// whoever holds it last. Not thread-safe: one thread at a time uses and releases it.
class SafeFormatContextInput {
public:
    SafeFormatContextInput() noexcept = default;
    // Opens url with format; FFmpeg takes the options it uses out of *options, the rest stay
    // the caller's. Throws ParserException (TagFilename = url) when the input cannot be opened.
    SafeFormatContextInput(const std::string& url, const AVInputFormat* format, AVDictionary** options);
    ~SafeFormatContextInput();

    SafeFormatContextInput(SafeFormatContextInput&& other) noexcept;
    SafeFormatContextInput& operator=(SafeFormatContextInput&& other) noexcept;
    SafeFormatContextInput(const SafeFormatContextInput&) = delete;
    SafeFormatContextInput& operator=(const SafeFormatContextInput&) = delete;

    AVFormatContext* Get() const noexcept { return context; }
    explicit operator bool() const noexcept { return context != nullptr; }
    // Hands the context over to the caller, who then closes it; the wrapper becomes empty.
    AVFormatContext* Release() noexcept;

private:
    void Close() noexcept;

    AVFormatContext* context = nullptr;
};

} // namespace Proc
} // namespace Quenda
