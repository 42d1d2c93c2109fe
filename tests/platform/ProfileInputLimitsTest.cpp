#include "Emulation/Profile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

using namespace Emulation;

namespace {

std::string ErrorOf(const std::string& json)
{
    try {
        ParseProfile(json, "p.json");
    } catch (const ProfileError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(ProfileInputLimits, ARepeatedKeyIsRefusedWithItsPlace)
{
    const std::string camera = R"("category": "video", "displayName": "@device:cam")";
    struct Case {
        std::string json;
        std::string message;
    };
    const std::vector<Case> cases = {
        {R"({"devices": [], "devices": []})", "p.json: top level: duplicate key \"devices\""},
        {"{\"devices\": [{" + camera + R"(, "friendlyName": "a", "friendlyName": "b"}]})",
            "p.json: devices[0]: duplicate key \"friendlyName\""},
        // The same key spelt with an escape is the same key.
        {"{\"devices\": [{" + camera + R"(}, {)" + camera
                + R"(, "pins": [{"name": "x", "id": "0"}, {"name": "y", "na\u006De": "z"}]}]})",
            "p.json: devices[1].pins[1]: duplicate key \"name\""},
        {"{\"devices\": [{" + camera + R"(, "pins": [{"streamConfig": {"capabilities": [1, "w", [2, {}], {"width": 1, "width": 2}]}}]}]})",
            "p.json: devices[0].pins[0].streamConfig.capabilities[3]: duplicate key \"width\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.json), c.message) << c.json;
}

// Qt 5.15 leaks the earlier value of a repeated key; the repeated key is refused before Qt reads
// the text, so none of these leaves anything for LeakSanitizer, at any depth Qt would take.
TEST(ProfileInputLimits, ARepeatedKeyDeepInsideIsRefusedBeforeQtReadsIt)
{
    for (const int depth : {0, 12, 1000}) {
        SCOPED_TRACE(depth);
        std::string json = R"({"devices": )";
        std::string path = "devices";
        for (int i = 0; i < depth; ++i) {
            json += "[";
            path += "[0]";
        }
        json += R"({"k": [""], "k": []})";
        json += std::string(depth, ']') + "}";
        if (depth == 0)
            path = "devices";
        EXPECT_EQ(ErrorOf(json), "p.json: " + path + ": duplicate key \"k\"");
    }
}

// A profile saved by Notepad starts with a UTF-8 byte-order mark; text that is not JSON, also
// that which once made the key scan close a container it never opened, is a syntax error with its
// place, whatever the scan saw first.
TEST(ProfileInputLimits, AByteOrderMarkIsReadAndTextThatIsNotJsonIsASyntaxError)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string camera = R"({"devices": [{"category": "video", "displayName": "@device:cam"}]})";
    const Profile marked = ParseProfile(bom + camera, "p.json");
    ASSERT_EQ(marked.devices.size(), 1u);
    EXPECT_EQ(*marked.devices[0].displayName, "@device:cam");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("notepad.json").toStdString();
    std::ofstream(path, std::ios::binary) << bom << camera;
    EXPECT_EQ(ReadProfileFile(path).devices.size(), 1u);

    struct Case {
        std::string json;
        std::string message;
    };
    const std::vector<Case> cases = {
        // Columns count from after the mark, as an editor shows the line.
        {bom + R"({"devices": ]})", "p.json: line 1, column 14: syntax error: object is missing after a comma"},
        // Qt's reader takes one more mark of its own, not a third.
        {bom + bom + R"({"a": 1, "a": 2})", "p.json: top level: duplicate key \"a\""},
        {bom + bom + bom + "{}", "p.json: line 1, column 5: syntax error: illegal value"},
        {"}", "p.json: line 1, column 2: syntax error: illegal value"},
        {"{}}", "p.json: line 1, column 3: syntax error: garbage at the end of the document"},
        {"[]]", "p.json: line 1, column 3: syntax error: garbage at the end of the document"},
        {"{]", "p.json: line 1, column 3: syntax error: unterminated object"},
        {"[}", "p.json: line 1, column 3: syntax error: object is missing after a comma"},
        {"x{}}", "p.json: line 1, column 2: syntax error: illegal value"},
        {"{} {\"a\": 1, \"a\": 2}", "p.json: line 1, column 4: syntax error: garbage at the end of the document"},
        {R"({"a": "open)", "p.json: line 1, column 12: syntax error: unterminated string"},
        {R"({"a\)", "p.json: line 1, column 5: syntax error: unterminated string"},
        // Qt's reader takes "\x" as "x".
        {R"({"\x": 1, "x": 2})", "p.json: top level: duplicate key \"x\""},
        {R"({"\u00": 1, "\u00": 2})", "p.json: line 1, column 7: syntax error: invalid escape sequence"},
        {"{\"\xFF\": 1, \"\xFE\": 2}", "p.json: line 1, column 3: syntax error: invalid UTF8 string"},
        {std::string(1025, '['), "p.json: line 1, column 1026: syntax error: too deeply nested document"},
        {":", "p.json: line 1, column 2: syntax error: illegal value"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.json), c.message) << c.json;
}

TEST(ProfileInputLimits, EqualKeysInDifferentObjectsAndKeyLikeValuesAreFine)
{
    const std::string json = R"({"devices": [
        {"category": "video", "displayName": "@device:a", "friendlyName": "displayName"},
        {"category": "video", "displayName": "@device:b", "comment": "a \"quoted\" {brace"}]})";
    EXPECT_EQ(ParseProfile(json, "p.json").devices.size(), 2u);
}

TEST(ProfileInputLimits, AFileBeyondSixteenMebibytesIsRefusedUnread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string large = dir.filePath("large.json").toStdString();
    {
        std::ofstream out(large);
        out << "{\"comment\": \"" << std::string((16u << 20) - 15, 'x') << "\"}";
    }
    EXPECT_NO_THROW(ReadProfileFile(large)) << "exactly 16 MiB is still read";
    {
        std::ofstream out(large, std::ios::app);
        out << " ";
    }
    // /dev/zero has no size to ask for and never ends.
    for (const std::string& path : {large, std::string("/dev/zero")}) {
        try {
            ReadProfileFile(path);
            ADD_FAILURE() << path << " was accepted";
        } catch (const ProfileError& error) {
            EXPECT_EQ(std::string(error.what()), path + ": larger than 16 MiB");
        }
    }
}

} // namespace
