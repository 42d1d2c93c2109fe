#include "Emulation/Profile.h"

#include "Profile/DeviceReader.h"
#include "Profile/DuplicateKeys.h"
#include "Profile/JsonNode.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <limits>

namespace Emulation {
namespace {

// Far beyond any real machine's profile (a few kilobytes), well below what hurts to read.
constexpr std::size_t MAX_PROFILE_BYTES = std::size_t(16) << 20;

constexpr char UTF8_BOM[] = "\xEF\xBB\xBF";

// "SOURCE: line L, column C" of a byte offset.
std::string Place(const std::string& source, const QByteArray& text, int offset)
{
    int line = 1;
    int column = 1;
    const int end = std::min(offset, static_cast<int>(text.size()));
    for (int i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return source + ": line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string SyntaxError(const std::string& source, const QByteArray& text, const QJsonParseError& error)
{
    return Place(source, text, error.offset) + ": syntax error: " + error.errorString().toStdString();
}

ScheduledEvent ReadEvent(const JsonNode& node)
{
    node.RequireObject({"at", "add", "remove"});
    ScheduledEvent event;
    const JsonNode at = node["at"];
    event.atSeconds = at.Number();
    if (!(event.atSeconds >= 0.0) || event.atSeconds > 86400.0)
        at.Fail("a time in seconds from 0 to 86400 expected");
    if (node.Has("add") == node.Has("remove"))
        node.Fail("exactly one of \"add\" and \"remove\" expected");
    if (node.Has("add")) {
        event.kind = ScheduledEvent::Kind::Add;
        event.device = ReadDevice(node["add"]);
    } else {
        event.kind = ScheduledEvent::Kind::Remove;
        event.displayName = node["remove"].String();
    }
    return event;
}

// A removal must find its device: among the profile's devices or those added before it.
void CheckRemovals(const Profile& profile, const std::vector<std::pair<ScheduledEvent, JsonNode>>& events)
{
    std::vector<std::optional<std::string>> present;
    for (const Device& device : profile.devices)
        present.push_back(device.displayName);
    for (const auto& [event, node] : events) {
        if (event.kind == ScheduledEvent::Kind::Add) {
            present.push_back(event.device.displayName);
            continue;
        }
        const auto found = std::find(present.begin(), present.end(), std::optional<std::string>(event.displayName));
        if (found == present.end())
            node["remove"].Fail("no device with display name \"" + event.displayName + "\" is present at " + JsonNode::FormatNumber(event.atSeconds) + " s");
        present.erase(found);
    }
}

} // namespace

Profile ParseProfile(const std::string& json, const std::string& sourceName)
{
    if (json.size() > MAX_PROFILE_BYTES)
        throw ProfileError(sourceName + ": larger than " + std::to_string(MAX_PROFILE_BYTES >> 20) + " MiB");
    QByteArray text = QByteArray::fromStdString(json);
    // Notepad and other Windows editors save UTF-8 with a byte-order mark; lines and columns of
    // an error count from after it, as the editor shows the text.
    if (text.startsWith(UTF8_BOM))
        text.remove(0, static_cast<int>(sizeof UTF8_BOM - 1));
    // Before Qt's reader: it would take the last of two equal keys (and leak the first).
    const KeyScan scan = FindDuplicateKey(text);
    if (scan.duplicate)
        throw ProfileError(sourceName + ": " + *scan.duplicate);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw ProfileError(SyntaxError(sourceName, text, error));
    if (scan.malformedAt) {
        // Qt's reader took text the scan could not follow, so a repeated key could hide in it.
        throw ProfileError(Place(sourceName, text, *scan.malformedAt) + ": cannot be checked for repeated keys");
    }
    if (!document.isObject())
        throw ProfileError(sourceName + ": top level: expected an object");

    const JsonNode root(sourceName, "", document.object());
    root.RequireObject({"devices", "failures", "events"});
    Profile profile;
    if (root.Has("devices")) {
        for (const JsonNode& device : root["devices"].Array())
            profile.devices.push_back(ReadDevice(device));
    }
    if (root.Has("failures")) {
        for (const JsonNode& failure : root["failures"].Array()) {
            const auto point = FailurePointFromName(failure.String());
            if (!point)
                failure.Fail("unknown failure point \"" + failure.String() + "\"");
            profile.failures.push_back(*point);
        }
    }
    if (root.Has("events")) {
        std::vector<std::pair<ScheduledEvent, JsonNode>> events;
        for (const JsonNode& node : root["events"].Array())
            events.emplace_back(ReadEvent(node), node);
        std::stable_sort(events.begin(), events.end(),
            [](const auto& a, const auto& b) { return a.first.atSeconds < b.first.atSeconds; });
        CheckRemovals(profile, events);
        for (auto& entry : events)
            profile.events.push_back(std::move(entry.first));
    }
    return profile;
}

Profile ReadProfileFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw ProfileError(path + ": cannot open: " + file.errorString().toStdString());
    // One byte past the limit tells a file that is too large, also one without a size (a pipe,
    // /dev/zero) that would otherwise be read until memory runs out.
    const QByteArray text = file.read(static_cast<qint64>(MAX_PROFILE_BYTES) + 1);
    if (file.error() != QFileDevice::NoError)
        throw ProfileError(path + ": cannot read: " + file.errorString().toStdString());
    if (static_cast<std::size_t>(text.size()) > MAX_PROFILE_BYTES)
        throw ProfileError(path + ": larger than " + std::to_string(MAX_PROFILE_BYTES >> 20) + " MiB");
    return ParseProfile(text.toStdString(), path);
}

} // namespace Emulation
