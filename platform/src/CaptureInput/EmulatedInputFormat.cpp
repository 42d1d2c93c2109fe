/*
 * Builds an AVInputFormat whose callbacks pass FFmpeg's open, read and close on to a PacedInput. A
 * caller leaves a resolved request with SetPendingRequest and then opens the same url on the same
 * thread; ReadHeader takes that request, opens the PacedInput and keeps it in the context's
 * private data, where ReadPacket and ReadClose find it.
 */
#include "EmulatedInputFormat.h"

#include "PacedInput.h"

#include <memory>
#include <optional>

namespace Emulation {
namespace CaptureSources {

namespace {

struct PendingRequest {
    std::string url;
    CaptureRequest request;
};

// One slot per thread, so openings on different threads can't take each other's request; a second
// SetPendingRequest before an opening replaces the first.
thread_local std::optional<PendingRequest> pending;

struct State {
    PacedInput* input;
};

CaptureRequest TakeRequest(const char* url)
{
    const std::string name = url != nullptr ? url : "";
    std::optional<PendingRequest> taken;
    // The swap empties the slot whether or not the url matches, so a leftover request can't reach
    // a later opening.
    taken.swap(pending);
    // Compared as FFmpeg got it, a C string: a device string with a NUL inside is still the
    // request the seam resolved (and refused).
    if (taken && std::string(taken->url.c_str()) == name)
        return taken->request;
    return ResolveCaptureRequest(name, nullptr);
}

int ReadHeader(AVFormatContext* context)
{
    const CaptureRequest request = TakeRequest(context->url);
    // The real input answers every refusal it makes itself with EIO.
    if (request.error != RequestError::None)
        return request.optionParserError < 0 ? request.optionParserError : AVERROR(EIO);
    std::unique_ptr<PacedInput> input;
    const int opened = PacedInput::Open(*context, request, input);
    if (opened < 0)
        return opened;
    // Ownership passes to the private data, which libavformat zeroes when it allocates it;
    // ReadClose deletes the input.
    static_cast<State*>(context->priv_data)->input = input.release();
    return 0;
}

int ReadPacket(AVFormatContext* context, AVPacket* packet)
{
    PacedInput* input = static_cast<State*>(context->priv_data)->input;
    return input != nullptr ? input->Read(*packet, (context->flags & AVFMT_FLAG_NONBLOCK) != 0) : AVERROR_EOF;
}

int ReadClose(AVFormatContext* context)
{
    State* state = static_cast<State*>(context->priv_data);
    delete state->input;
    state->input = nullptr;
    return 0;
}

AVInputFormat MakeFormat()
{
    AVInputFormat format{};
    format.name = "dshow";
    format.long_name = "DirectShow capture (emulated)";
    format.flags = AVFMT_NOFILE;
    format.priv_data_size = sizeof(State);
    format.read_header = &ReadHeader;
    format.read_packet = &ReadPacket;
    format.read_close = &ReadClose;
    return format;
}

} // namespace

const AVInputFormat& EmulatedInputFormat()
{
    static const AVInputFormat format = MakeFormat();
    return format;
}

void SetPendingRequest(const std::string& url, const CaptureRequest& request)
{
    pending = PendingRequest{url, request};
}

} // namespace CaptureSources
} // namespace Emulation
