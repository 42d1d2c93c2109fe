/*
 * Puts the emulated devices behind the "dshow" input name and keeps a record of what was asked of
 * them. FindCaptureInputFormat hands out the emulated format, and PrepareCaptureInput, given that
 * format with the URL and options, resolves them and passes the outcome to SetPendingRequest. The
 * last request is also stored under a mutex, where it can be read back or cleared.
 */
#include "Platform/CaptureInput.h"
#include "Emulation/CaptureInputRequest.h"

#include "CaptureRequest.h"
#include "EmulatedInputFormat.h"
#include "SourceGraph.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstring>
#include <mutex>

namespace {

std::mutex requestMutex;
Emulation::CaptureInputRequest lastRequest;

const char* Reason(Emulation::CaptureSources::RequestError error)
{
    using Emulation::CaptureSources::RequestError;
    switch (error) {
    case RequestError::BadDeviceString:
        return "malformed device string";
    case RequestError::UnknownDevice:
        return "no such device";
    case RequestError::BadOption:
        return "malformed option";
    case RequestError::FormatNotOffered:
        return "format not offered by the device";
    case RequestError::OpenRefused:
        return "device refused to open";
    case RequestError::BeyondEmulation:
        return "format beyond what the emulated input can deliver";
    case RequestError::None:
        break;
    }
    return "";
}

} // namespace

namespace Platform {

const AVInputFormat* FindCaptureInputFormat(const char* name)
{
    if (name != nullptr && std::strcmp(name, "dshow") == 0) {
        // As the real input: none until avdevice_register_all has run, which registers lavfi
        // here as it registers dshow on Windows.
        if (av_find_input_format("lavfi") == nullptr)
            return nullptr;
        return &Emulation::CaptureSources::EmulatedInputFormat();
    }
    return av_find_input_format(name);
}

void PrepareCaptureInput(const AVInputFormat* format, const std::string& url, AVDictionary** options)
{
    // The format is recognised by address, not by name; for any other one the earlier record stays
    // as it was. An empty dictionary, where *options is null, still goes through.
    if (format == nullptr || format != &Emulation::CaptureSources::EmulatedInputFormat() || options == nullptr)
        return;

    Emulation::CaptureInputRequest record;
    record.url = url;
    const AVDictionaryEntry* entry = nullptr;
    // The empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // back continues the walk.
    while ((entry = av_dict_get(*options, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        record.options.emplace_back(entry->key, entry->value);

    const Emulation::CaptureSources::CaptureRequest request = Emulation::CaptureSources::ResolveCaptureRequest(url, *options);
    // A refusal is not returned to the caller: it is logged here, recorded without setting
    // accepted, and carried on in the pending request.
    if (request.error != Emulation::CaptureSources::RequestError::None) {
        av_log(nullptr, AV_LOG_ERROR, "Emulated capture input: %s: %s\n", Reason(request.error), request.subject.c_str());
    } else {
        record.accepted = true;
        if (request.video)
            record.graph = Emulation::CaptureSources::BuildVideoGraph(*request.video, request.video->delivery.pixelFormat);
    }
    Emulation::CaptureSources::SetPendingRequest(url, request);

    // Taken only for the final move, so resolving and logging run without the lock.
    const std::lock_guard<std::mutex> lock(requestMutex);
    lastRequest = std::move(record);
}

} // namespace Platform

namespace Emulation {

CaptureInputRequest LastCaptureInputRequest()
{
    // The returned copy is made before the lock is released, so it cannot mix two requests.
    const std::lock_guard<std::mutex> lock(requestMutex);
    return lastRequest;
}

void ClearCaptureInputRequests()
{
    const std::lock_guard<std::mutex> lock(requestMutex);
    lastRequest = CaptureInputRequest();
}

} // namespace Emulation
