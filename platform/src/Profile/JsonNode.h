#pragma once

#include "Emulation/Profile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Emulation {

// One value of a profile with its place in it (devices[1].pins[0].name), so that every fault
// names where it is. Accessors throw ProfileError "<source>: <path>: <problem>".
class JsonNode {
public:
    JsonNode(const std::string& source, std::string path, QJsonValue value)
        : source(&source), path(std::move(path)), value(std::move(value)) {}

    const std::string& Path() const { return path; }
    [[noreturn]] void Fail(const std::string& problem) const;

    bool IsNull() const { return value.isNull(); }
    bool IsString() const { return value.isString(); }
    bool IsNumber() const { return value.isDouble(); }

    // An object whose keys must all be in `allowed` ("comment" is always allowed).
    void RequireObject(std::initializer_list<const char*> allowed) const;
    bool Has(const char* key) const;
    JsonNode operator[](const char* key) const;

    std::vector<JsonNode> Array() const;
    std::string String() const;
    bool Bool() const;
    double Number() const;
    long long Integer(long long minimum, long long maximum) const;
    // A name from a fixed list; the problem lists the accepted names.
    template <class T>
    T Choice(const std::vector<std::pair<const char*, T>>& choices) const
    {
        const std::string text = String();
        for (const auto& choice : choices) {
            if (text == choice.first)
                return choice.second;
        }
        std::string names;
        for (std::size_t i = 0; i < choices.size(); ++i)
            names += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + std::string("\"") + choices[i].first + "\"";
        Fail("unknown value \"" + text + "\" (expected " + names + ")");
    }
    // A number as a profile writer would write it: 640.5, 1, 1e+20.
    static std::string FormatNumber(double number);
    // A GUID written as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    static std::optional<GUID> ParseGuid(const std::string& text);

    // Optional keys: the reader's value, or the fallback when the key is absent.
    template <class T, class Read>
    T Optional(const char* key, T fallback, Read read) const
    {
        return Has(key) ? read((*this)[key]) : fallback;
    }

private:
    const std::string* source;
    std::string path;
    QJsonValue value;
};

} // namespace Emulation
