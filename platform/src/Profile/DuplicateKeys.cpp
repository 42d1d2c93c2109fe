#include "Profile/DuplicateKeys.h"

#include <QSet>
#include <QString>
#include <QTextCodec>

#include <vector>

namespace Emulation {
namespace {

// One open object or array. Its place in its parent is the parent's lastKey or nextIndex, which
// do not change while it is open, so a path is built only for a message.
struct Container {
    bool object = false;
    QSet<QString> keys;
    int nextIndex = 0;
    QString lastKey;
};

class Scanner {
public:
    explicit Scanner(const QByteArray& text) : text(text) {}

    KeyScan Run()
    {
        KeyScan result;
        // Qt's reader skips one byte-order mark of its own.
        if (text.startsWith("\xEF\xBB\xBF"))
            at = 3;
        // Set once the top-level value is complete: anything after it but spaces is not JSON.
        bool complete = false;
        while (at < text.size()) {
            const char c = text[at];
            if (IsSpace(c)) {
                ++at;
                continue;
            }
            if (complete)
                return Malformed();
            if (c == '{' || c == '[') {
                if (static_cast<int>(open.size()) == MAX_JSON_NESTING)
                    return Malformed();
                Container container;
                container.object = c == '{';
                open.push_back(std::move(container));
                ++at;
            } else if (c == '}' || c == ']') {
                if (open.empty() || open.back().object != (c == '}'))
                    return Malformed();
                open.pop_back();
                ++at;
                ValueDone(complete);
            } else if (c == '"') {
                const std::optional<QString> value = ReadString();
                if (!value)
                    return Malformed();
                if (!open.empty() && open.back().object && NextIsColon()) {
                    Container& object = open.back();
                    if (object.keys.contains(*value)) {
                        result.duplicate = Path() + ": duplicate key \"" + value->toStdString() + "\"";
                        return result;
                    }
                    object.keys.insert(*value);
                    object.lastKey = *value;
                } else {
                    ValueDone(complete);
                }
            } else if (c == ',' || c == ':') {
                if (open.empty())
                    return Malformed();
                ++at;
            } else {
                // A number, true, false or null; Qt's reader judges its spelling.
                while (at < text.size() && !IsDelimiter(text[at]))
                    ++at;
                ValueDone(complete);
            }
        }
        return result;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool IsDelimiter(char c)
    {
        return IsSpace(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"';
    }
    static bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    KeyScan Malformed() const
    {
        KeyScan result;
        result.malformedAt = at;
        return result;
    }

    void ValueDone(bool& complete)
    {
        if (open.empty())
            complete = true;
        else if (!open.back().object)
            ++open.back().nextIndex;
    }

    // The path of the innermost open container, as the profile's other errors spell places.
    std::string Path() const
    {
        std::string path;
        for (std::size_t i = 0; i + 1 < open.size(); ++i) {
            if (open[i].object)
                path += (path.empty() ? "" : ".") + open[i].lastKey.toStdString();
            else
                path += "[" + std::to_string(open[i].nextIndex) + "]";
        }
        return path.empty() ? std::string("top level") : path;
    }

    bool NextIsColon() const
    {
        int look = at;
        while (look < text.size() && IsSpace(text[look]))
            ++look;
        return look < text.size() && text[look] == ':';
    }

    // Appends run as UTF-8; false when it is not valid UTF-8 (Qt's reader refuses such a string,
    // and two different invalid keys must not meet as the same replacement character).
    static bool AppendUtf8(QString& value, const QByteArray& run)
    {
        if (run.isEmpty())
            return true;
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        value += QTextCodec::codecForMib(UTF8_MIB)->toUnicode(run.constData(), run.size(), &state);
        return state.invalidChars == 0 && state.remainingChars == 0;
    }

    // The string at `at` with its escapes decoded, so that "a" and "\u0061" are the same key;
    // nothing when it is not a JSON string.
    std::optional<QString> ReadString()
    {
        QString value;
        QByteArray run;
        ++at;
        while (at < text.size() && text[at] != '"') {
            if (text[at] != '\\') {
                run += text[at++];
                continue;
            }
            if (!AppendUtf8(value, run))
                return std::nullopt;
            run.clear();
            if (at + 1 >= text.size())
                return std::nullopt;
            const char escape = text[at + 1];
            at += 2;
            switch (escape) {
            case '"': value += QChar('"'); break;
            case '\\': value += QChar('\\'); break;
            case '/': value += QChar('/'); break;
            case 'b': value += QChar('\b'); break;
            case 'f': value += QChar('\f'); break;
            case 'n': value += QChar('\n'); break;
            case 'r': value += QChar('\r'); break;
            case 't': value += QChar('\t'); break;
            case 'u': {
                if (at + 4 > text.size())
                    return std::nullopt;
                for (int i = 0; i < 4; ++i)
                    if (!IsHex(text[at + i]))
                        return std::nullopt;
                // Surrogate halves join up as they are appended one after the other.
                value += QChar(static_cast<ushort>(text.mid(at, 4).toUShort(nullptr, 16)));
                at += 4;
                break;
            }
            // Qt's reader takes any other escaped byte as the character of that code.
            default: value += QChar(static_cast<uchar>(escape)); break;
            }
        }
        if (at >= text.size() || !AppendUtf8(value, run))
            return std::nullopt;
        ++at;
        return value;
    }

    static constexpr int UTF8_MIB = 106;

    const QByteArray& text;
    int at = 0;
    std::vector<Container> open;
};

} // namespace

KeyScan FindDuplicateKey(const QByteArray& text)
{
    return Scanner(text).Run();
}

} // namespace Emulation
