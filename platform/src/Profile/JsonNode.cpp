/*
 * Turns Qt JSON values into checked C++ values, so that a wrong type, key or range ends in a
 * ProfileError that says where it is. A node reached through operator[] or Array carries its
 * parent's path with one more step, and Fail joins source, path and problem into the message. The
 * source name is held by pointer, so the string given to the constructor must outlive the node and
 * those made from it.
 */
#include "Profile/JsonNode.h"

#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <sstream>

namespace Emulation {
namespace {

const char* TypeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return "null";
    case QJsonValue::Bool: return "a boolean";
    case QJsonValue::Double: return "a number";
    case QJsonValue::String: return "a string";
    case QJsonValue::Array: return "an array";
    case QJsonValue::Object: return "an object";
    case QJsonValue::Undefined: break;
    }
    return "nothing";
}

} // namespace

void JsonNode::Fail(const std::string& problem) const
{
    throw ProfileError(*source + ": " + (path.empty() ? std::string("top level") : path) + ": " + problem);
}

void JsonNode::RequireObject(std::initializer_list<const char*> allowed) const
{
    if (!value.isObject())
        Fail(std::string("expected an object, found ") + TypeName(value));
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string key = it.key().toStdString();
        bool known = key == "comment";
        for (const char* name : allowed)
            known = known || key == name;
        if (!known) {
            std::string names;
            for (const char* name : allowed)
                names += std::string(names.empty() ? "" : ", ") + name;
            // The error is raised from a node made for the offending key, not for the object: an
            // unknown "widht" in devices[0] is reported at devices[0].widht.
            JsonNode(*source, path.empty() ? key : path + "." + key, it.value())
                .Fail("unknown key (expected one of: " + names + ")");
        }
    }
}

bool JsonNode::Has(const char* key) const
{
    // toObject() gives an empty object for any other type, so this answers false there instead of
    // failing; RequireObject is what checks the type.
    return value.toObject().contains(QString::fromUtf8(key));
}

JsonNode JsonNode::operator[](const char* key) const
{
    const std::string childPath = path.empty() ? std::string(key) : path + "." + key;
    const QJsonObject object = value.toObject();
    const auto found = object.find(QString::fromUtf8(key));
    // Only an absent key is missing. A key written with null is found and comes back as a null
    // node, so Optional does not use its fallback for it.
    if (found == object.end())
        JsonNode(*source, childPath, QJsonValue()).Fail("missing");
    return JsonNode(*source, childPath, found.value());
}

std::vector<JsonNode> JsonNode::Array() const
{
    if (!value.isArray())
        Fail(std::string("expected an array, found ") + TypeName(value));
    std::vector<JsonNode> items;
    const QJsonArray array = value.toArray();
    for (int i = 0; i < array.size(); ++i)
        items.emplace_back(*source, path + "[" + std::to_string(i) + "]", array.at(i));
    return items;
}

std::string JsonNode::String() const
{
    if (!value.isString())
        Fail(std::string("expected a string, found ") + TypeName(value));
    return value.toString().toStdString();
}

bool JsonNode::Bool() const
{
    if (!value.isBool())
        Fail(std::string("expected a boolean, found ") + TypeName(value));
    return value.toBool();
}

double JsonNode::Number() const
{
    if (!value.isDouble())
        Fail(std::string("expected a number, found ") + TypeName(value));
    return value.toDouble();
}

long long JsonNode::Integer(long long minimum, long long maximum) const
{
    const double number = Number();
    // The test is on the value, not the spelling: 3.0 and 3e2 pass, 3.5 fails.
    if (std::floor(number) != number)
        Fail("expected a whole number, found " + FormatNumber(number));
    // The range test must come before the cast, since converting a double that long long cannot
    // hold is undefined behaviour.
    if (number < static_cast<double>(minimum) || number > static_cast<double>(maximum))
        Fail("value " + FormatNumber(number) + " out of range " + std::to_string(minimum) + ".." + std::to_string(maximum));
    return static_cast<long long>(number);
}

std::string JsonNode::FormatNumber(double number)
{
    std::ostringstream text;
    // The default of 6 digits would show 1234567 as 1.23457e+06; 15 keeps it whole and still
    // prints 0.1 as 0.1.
    text.precision(15);
    text << number;
    return text.str();
}

std::optional<GUID> JsonNode::ParseGuid(const std::string& text)
{
    // The form is checked first because QUuid gives a null UUID, not an error, for text it cannot
    // parse.
    static const QRegularExpression form(QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    const QString candidate = QString::fromStdString(text);
    if (!form.match(candidate).hasMatch())
        return std::nullopt;
    const QUuid uuid(candidate);
    GUID guid{uuid.data1, uuid.data2, uuid.data3, {}};
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = uuid.data4[i];
    return guid;
}

} // namespace Emulation
