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
