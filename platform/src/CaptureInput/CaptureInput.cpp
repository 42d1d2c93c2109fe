#include "Platform/CaptureInput.h"

#include "CaptureRequest.h"
#include "SourceGraph.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstring>
#include <mutex>

namespace {

std::mutex requestMutex;
Emulation::CaptureInputRequest lastRequest;

const AVInputFormat* Lavfi()
{
    return av_find_input_format("lavfi");
}

// A graph naming a filter that does not exist: lavfi refuses to open it with AVERROR(EINVAL),
// and its own log line names the reason next to ours.
const char* RefusalGraph(Emulation::CaptureSources::RequestError error)
{
    using Emulation::CaptureSources::RequestError;
    switch (error) {
    case RequestError::BadDeviceString:
        return "capture_device_string_malformed";
    case RequestError::UnknownDevice:
        return "capture_device_not_found";
    case RequestError::BadOption:
        return "capture_option_malformed";
    case RequestError::FormatNotOffered:
        return "capture_format_not_offered";
    case RequestError::OpenRefused:
        return "capture_device_refused_to_open";
    case RequestError::None:
        break;
    }
    return "capture_device_not_found";
}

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
    case RequestError::None:
        break;
    }
    return "";
}

} // namespace

namespace Platform {

const AVInputFormat* FindCaptureInputFormat(const char* name)
{
    if (name != nullptr && std::strcmp(name, "dshow") == 0)
        return Lavfi();
    return av_find_input_format(name);
}

void PrepareCaptureInput(const AVInputFormat* format, const std::string& url, AVDictionary** options)
{
    if (format == nullptr || format != Lavfi() || options == nullptr)
        return;

    Emulation::CaptureInputRequest record;
    record.url = url;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(*options, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        record.options.emplace_back(entry->key, entry->value);

    const Emulation::CaptureSources::CaptureRequest request = Emulation::CaptureSources::ResolveCaptureRequest(url, *options);
    if (request.error != Emulation::CaptureSources::RequestError::None) {
        av_log(nullptr, AV_LOG_ERROR, "Emulated capture input: %s: %s\n", Reason(request.error), request.subject.c_str());
        av_dict_set(options, "graph", RefusalGraph(request.error), 0);
    } else {
        record.graph = Emulation::CaptureSources::BuildSourceGraph(
            request.video ? &*request.video : nullptr, request.audio ? &*request.audio : nullptr);
        av_dict_set(options, "graph", record.graph.c_str(), 0);
    }

    const std::lock_guard<std::mutex> lock(requestMutex);
    lastRequest = std::move(record);
}

} // namespace Platform

namespace Emulation {

CaptureInputRequest LastCaptureInputRequest()
{
    const std::lock_guard<std::mutex> lock(requestMutex);
    return lastRequest;
}

void ClearCaptureInputRequests()
{
    const std::lock_guard<std::mutex> lock(requestMutex);
    lastRequest = CaptureInputRequest();
}

} // namespace Emulation
