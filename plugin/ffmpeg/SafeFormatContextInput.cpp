/*
 * Opens an input and holds its format context until it is closed, moved away or released. A null
 * context means empty, and every transfer leaves the source in that state, so two wrappers never
 * close the same one.
 */
#include "ffmpeg/SafeFormatContextInput.h"

#include "core/ProcException.h"
#include "core/Raise.h"

#include <boost/exception/info.hpp>
#include "FFmpegHelper/FFmpegHelper.h"

#include <utility>

namespace Quenda {
namespace Proc {

SafeFormatContextInput::SafeFormatContextInput(
    const std::string& url, const AVInputFormat* format, AVDictionary** options)
    : context(avformat_alloc_context())
{
    if (context == nullptr)
        KESTRIX_RAISE_FILE(ParserException(), url, "Can't allocate format context");
    // A constructor that throws gets no destructor call, so the cleanup on failure rests on FFmpeg
    // alone.
    const int result = avformat_open_input(&context, url.c_str(), format, options);
    // On failure avformat_open_input has already freed the context and nulled the pointer.
    if (result < 0)
        KESTRIX_RAISE_FILE(ParserException(), url,
            "Can't open file: unsupported format or file is corrupted (" + GetErrorDescriptionFFMPEG(result) + ")");
}

SafeFormatContextInput::~SafeFormatContextInput()
{
    Close();
}

SafeFormatContextInput::SafeFormatContextInput(SafeFormatContextInput&& other) noexcept
    : context(std::exchange(other.context, nullptr))
{
}

SafeFormatContextInput& SafeFormatContextInput::operator=(SafeFormatContextInput&& other) noexcept
{
    if (this != &other) {
        // The input held so far is closed before the new one is taken over.
        Close();
        context = std::exchange(other.context, nullptr);
    }
    return *this;
}

AVFormatContext* SafeFormatContextInput::Release() noexcept
{
    return std::exchange(context, nullptr);
}

void SafeFormatContextInput::Close() noexcept
{
    // FFmpeg nulls the member as well, so closing again does nothing.
    if (context != nullptr)
        avformat_close_input(&context);
}

} // namespace Proc
} // namespace Quenda
