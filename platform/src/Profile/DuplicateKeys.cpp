#include "Profile/DuplicateKeys.h"

#include <QSet>
#include <QString>

#include <vector>

namespace Emulation {
namespace {

// One open object or array with where it sits, for the path of a message.
struct Container {
    bool object = false;
    std::string path;
    QSet<QString> keys;
    int nextIndex = 0;
    QString lastKey;
};

class Scanner {
public:
    explicit Scanner(const QByteArray& text) : text(text) {}

    std::optional<std::string> Run()
    {
        std::vector<Container> open;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '{' || c == '[') {
                Container container;
                container.object = c == '{';
                container.path = open.empty() ? std::string() : ChildPath(open.back());
                open.push_back(std::move(container));
                ++at;
            } else if (c == '}' || c == ']') {
                open.pop_back();
                ++at;
                if (!open.empty() && !open.back().object)
                    ++open.back().nextIndex;
            } else if (c == '"') {
                const QString value = ReadString();
                if (!open.empty() && open.back().object && NextIsColon()) {
                    Container& object = open.back();
                    if (object.keys.contains(value))
                        return (object.path.empty() ? std::string("top level") : object.path) + ": duplicate key \""
                            + value.toStdString() + "\"";
                    object.keys.insert(value);
                    object.lastKey = value;
                } else if (!open.empty() && !open.back().object) {
                    ++open.back().nextIndex;
                }
            } else if (c == ',' || c == ':' || IsSpace(c)) {
                ++at;
            } else {
                // A number, true, false or null.
                while (at < text.size() && !IsDelimiter(text[at]))
                    ++at;
                if (!open.empty() && !open.back().object)
                    ++open.back().nextIndex;
            }
        }
        return std::nullopt;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool IsDelimiter(char c) { return IsSpace(c) || c == ',' || c == ']' || c == '}' || c == ':'; }

    static std::string ChildPath(const Container& parent)
    {
        if (parent.object) {
            const std::string key = parent.lastKey.toStdString();
            return parent.path.empty() ? key : parent.path + "." + key;
        }
        return parent.path + "[" + std::to_string(parent.nextIndex) + "]";
    }

    bool NextIsColon()
    {
        int look = at;
        while (look < text.size() && IsSpace(text[look]))
            ++look;
        return look < text.size() && text[look] == ':';
    }

    // The string at `at` with its escapes decoded, so that "a" and "\u0061" are the same key.
    QString ReadString()
    {
        QString value;
        QByteArray run;
        ++at;
        while (at < text.size() && text[at] != '"') {
            if (text[at] != '\\') {
                run += text[at++];
                continue;
            }
            value += QString::fromUtf8(run);
            run.clear();
            const char escape = at + 1 < text.size() ? text[at + 1] : '\0';
            at += 2;
            switch (escape) {
            case 'b': value += QChar('\b'); break;
            case 'f': value += QChar('\f'); break;
            case 'n': value += QChar('\n'); break;
            case 'r': value += QChar('\r'); break;
            case 't': value += QChar('\t'); break;
            case 'u': {
                bool ok = false;
                const ushort unit = text.mid(at, 4).toUShort(&ok, 16);
                at += 4;
                // Surrogate halves join up as they are appended one after the other.
                value += QChar(ok ? unit : ushort(0xFFFD));
                break;
            }
            default: value += QChar(escape); break;
            }
        }
        value += QString::fromUtf8(run);
        ++at;
        return value;
    }

    const QByteArray& text;
    int at = 0;
};

} // namespace

std::optional<std::string> FindDuplicateKey(const QByteArray& text)
{
    return Scanner(text).Run();
}

} // namespace Emulation
