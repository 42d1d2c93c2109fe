// The command line as kestrix-capture reads it, in-process: the options refused by name, the
// sizes and rates of --video-format, and the device and mode they choose among what the plug-in
// offers. The runs of the tool itself for the same tables are in ToolUsageTest.cpp and
// ToolFormatsTest.cpp, one for each command.

#include "RateFraction.h"
#include "ToolMachines.h"

#include "CommandLine/FrameRateText.h"
#include "CommandLine/Options.h"
#include "CommandLine/ToolError.h"
#include "Hosting/DeviceDescription.h"
#include "Hosting/DeviceSelection.h"
#include "Hosting/EmulatedMachine.h"
#include "Hosting/PluginHost.h"
#include "QtApplication.h"

#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/IVideoCaptureSettings.h"
#include "Format/IFormatCodecVideo.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace Kestrix::Capture;
using Quenda::Kestrix::CaptureType;

namespace {

// The device monitor the plug-in hands out needs a Qt event loop on its thread.
testing::Environment* const qtApplication =
    testing::AddGlobalTestEnvironment(new Quenda::TestSupport::QtApplication("tool_choice_tests"));

// What the tool's main makes of the arguments after its name. Never given --help or 'help',
// which print and exit.
Options Parse(const QStringList& arguments)
{
    return ParseOptions(QStringList{"kestrix-capture"} + arguments);
}

// The usage error the arguments get; "accepted" when they get none.
std::string UsageErrorOf(const QStringList& arguments)
{
    try {
        Parse(arguments);
    } catch (const UsageError& error) {
        return error.what();
    }
    return "accepted";
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(ToolOptions, AnOptionOutsideItsCommandsOrOutOfRangeIsRefusedByName)
{
    struct Case {
        QStringList arguments;
        const char* message;
    };
    const Case refused[] = {
        {{"devices", "-t", "3"}, "--seconds does not apply to 'devices'"},
        {{"devices", "-o", "x"}, "--output does not apply to 'devices'"},
        {{"watch", "-y"}, "--overwrite does not apply to 'watch'"},
        {{"record", "-o", "x.mkv", "-y", "-n"}, "-y/--overwrite contradicts -n/--no-overwrite"},
        {{"record", "-o", "x.mkv", "-t", "nan"}, "--seconds takes a positive number, not 'nan'"},
        {{"record", "-o", "x.mkv", "-t", "inf"}, "--seconds takes a positive number, not 'inf'"},
        // A timer counts milliseconds in an int.
        {{"watch", "-t", "2147484"}, "--seconds for 'watch' takes at most 2147483 (about 24 days), not '2147484'"},
        {{"watch", "-t", "1e300"}, "--seconds for 'watch' takes at most 2147483"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_PRED2(Contains, UsageErrorOf(c.arguments), c.message);
    }
    // The longest watch a timer holds, and the short names standing for their long ones.
    EXPECT_EQ(*Parse({"watch", "-t", "2147483"}).seconds, 2147483.0);
    const Options shortNames = Parse({"record", "-o", "short.mkv", "-t", "0.5", "--no-audio", "-q", "--json", "-y"});
    EXPECT_EQ(shortNames.output, "short.mkv");
    EXPECT_EQ(*shortNames.seconds, 0.5);
    EXPECT_TRUE(shortNames.quiet && shortNames.json && shortNames.overwrite && shortNames.noAudio);
}

// A format the reading itself refuses, whatever the devices offer.
TEST(ToolOptions, AVideoFormatThatCannotBeReadIsRefusedWithTheFormsItTakes)
{
    struct Case {
        const char* format;
        const char* message;
    };
    const Case cases[] = {
        {"320x240@0", "--video-format needs a rate above 0"},
        {"320x240@-30", "--video-format takes SIZE or SIZE@RATE"},
        {"320x240@", "--video-format takes SIZE or SIZE@RATE"},
        {"320x240@fast", "--video-format takes SIZE or SIZE@RATE"},
        {"320x240@30/0", "--video-format needs a rate above 0"},
        // strtol would wrap this width around to 320.
        {"4294967616x240", "--video-format takes SIZE or SIZE@RATE"},
        {"320x", "--video-format takes SIZE or SIZE@RATE"},
        {"huge", "--video-format takes SIZE or SIZE@RATE"},
        {"2kx240", "--video-format takes SIZE or SIZE@RATE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        for (const char* command : {"record", "snapshot"})
            EXPECT_PRED2(Contains, UsageErrorOf({command, "-o", "x.mkv", "--video-format", c.format}), c.message) << command;
    }
}

// The in-process tool over a machine: the profile loaded, the plug-in loaded from its file and
// asked for its devices, as every command starts.
class ToolChoice : public testing::Test {
protected:
    void Start(const char* profile)
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("machine.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(profile);
        file.close();
        profilePath = path.toStdString();
        Restart();
        ASSERT_FALSE(devices.empty());
    }

    // The machine and the plug-in as a new run of the tool finds them: a rate chosen sets it on
    // the device, where the next choice without a rate would find it.
    void Restart()
    {
        devices.clear();
        host.reset();
        LoadDeviceProfile(profilePath);
        host = std::make_unique<PluginHost>(KESTRIX_PLUGIN_PATH);
        devices = host->Monitor()->GetDevices(0xFFFFFFFFu);
    }

    void TearDown() override
    {
        devices.clear();
        host.reset();
    }

    struct Mode {
        std::string size;
        std::string rate;
    };

    // The video mode the command's arguments choose, on a machine just started: the settings
    // object as the session gets it.
    Mode Chosen(const char* command, const QStringList& arguments)
    {
        const Options options = Parse(QStringList{command, "-o", "x.mkv"} + arguments);
        Restart();
        const Quenda::Kestrix::CaptureUnits units = SelectUnits(devices, options, false);
        EXPECT_EQ(units.size(), 1u);
        if (units.empty())
            return {};
        auto* video = dynamic_cast<Quenda::Kestrix::IVideoCaptureSettings*>(units.front().second.get());
        EXPECT_NE(video, nullptr);
        if (!video)
            return {};
        const auto format = video->GetFormat();
        return {std::to_string(format->GetWidth()) + "x" + std::to_string(format->GetHeight()),
            FractionText(format->GetFrameRate())};
    }

    // The message the choice fails with; "chosen" when it does not fail.
    std::string ChoiceErrorOf(const QStringList& arguments)
    {
        try {
            SelectUnits(devices, Parse(QStringList{"record", "-o", "x.mkv", "--no-audio"} + arguments), false);
        } catch (const RunError& error) {
            return error.what();
        }
        return "chosen";
    }

    QTemporaryDir dir;
    std::string profilePath;
    std::unique_ptr<PluginHost> host;
    DeviceList devices;
};

// Each fraction 'devices' prints gives exactly that rate; each decimal the offered rate it stands
// for; for record and for snapshot alike.
TEST_F(ToolChoice, EveryPrintedRateTypedBackChoosesThatMode)
{
    ASSERT_NO_FATAL_FAILURE(Start(ToolTesting::RATE_CAMERA_PROFILE));
    const QJsonArray settings = DescribeDeviceFormats(devices.front())["settings"].toArray();
    ASSERT_EQ(settings.size(), 3);
    int typedRates = 0;
    for (const auto& value : settings) {
        const QJsonObject video = value.toObject();
        const std::string size = std::to_string(video["width"].toInt()) + "x" + std::to_string(video["height"].toInt());
        const QJsonArray fractions = video["frame_rates"].toArray();
        const QJsonArray decimals = video["frame_rates_decimal"].toArray();
        ASSERT_EQ(fractions.size(), decimals.size());
        for (int i = 0; i < fractions.size(); ++i) {
            for (const QString& typed : {fractions[i].toString(), QString::number(decimals[i].toDouble())}) {
                const QString format = QString::fromStdString(size) + "@" + typed;
                SCOPED_TRACE(format.toStdString());
                ++typedRates;
                for (const char* command : {"record", "snapshot"}) {
                    const Mode mode = Chosen(command, {"--video-format", format});
                    EXPECT_EQ(mode.size, size) << command;
                    const QString chosen = QString::fromStdString(mode.rate);
                    if (typed.contains('/'))
                        EXPECT_EQ(mode.rate, typed.toStdString()) << command;
                    else
                        EXPECT_TRUE(fractions.contains(chosen)
                            && std::abs(ToolTesting::FractionValue(chosen) / typed.toDouble() - 1) <= 0.001)
                            << command << " chose " << mode.rate;
                }
            }
        }
    }
    // 320x240 offers a range (30, 15 and the common rates between: seven), the others one rate
    // each, every one typed as its fraction and as its decimal.
    EXPECT_EQ(typedRates, 2 * 9);
}

// FFmpeg's own names and forms, and the nearest offered rate within 0.1 %.
TEST_F(ToolChoice, SizesAndRatesAsFfmpegWritesThemFindTheOfferedMode)
{
    ASSERT_NO_FATAL_FAILURE(Start(ToolTesting::RATE_CAMERA_PROFILE));
    struct Case {
        const char* format;
        const char* size;
        const char* rate;
    };
    const Case cases[] = {
        {"qvga@25", "320x240", "25/1"},
        {"qvga@30", "320x240", "30/1"},
        {"qvga@15", "320x240", "5000000/333333"},
        {"qvga@30000/1001", "320x240", "30000/1001"},
        {"qvga@ntsc", "320x240", "30000/1001"},
        {"qvga@pal", "320x240", "25/1"},
        {"qcif@29.97", "176x144", "10000000/333667"},
        {"qcif@ntsc", "176x144", "10000000/333667"},
        {"qcif@30000:1001", "176x144", "10000000/333667"},
        {"160x120@25.02", "160x120", "25/1"},
        {"320x240", "320x240", "10000000/333333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const Mode mode = Chosen("record", {"--no-audio", "--video-format", c.format});
        EXPECT_EQ(mode.size, c.size);
        EXPECT_EQ(mode.rate, c.rate);
    }
}

// A readable format the camera does not offer: refused with what it offers.
TEST_F(ToolChoice, AFormatNotOfferedIsRefusedWithWhatThereIs)
{
    ASSERT_NO_FATAL_FAILURE(Start(ToolTesting::RATE_CAMERA_PROFILE));
    struct Case {
        const char* format;
        const char* message;
    };
    const Case cases[] = {
        // 25.05 lies 0.2 % from 25: too far to be meant.
        {"160x120@25.05", "does not offer 160x120 at 25.05 (501/20) fps (offered at 160x120: 25 (25/1))"},
        {"176x144@30", "(offered at 176x144: 29.97 (10000000/333667))"},
        {"640x480@30", "does not offer 640x480 (offered: 320x240 at "},
        // FFmpeg's size names are read, digits first or not; this camera offers neither.
        {"2k", "does not offer 2048x1080 (offered: 320x240 at "},
        {"4k@30", "does not offer 4096x2160 (offered: 320x240 at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_PRED2(Contains, ChoiceErrorOf({"--video-format", c.format}), c.message);
    }
}

TEST_F(ToolChoice, ADeviceIsFoundByIndexIdNameOrAUniquePartOfItsName)
{
    ASSERT_NO_FATAL_FAILURE(Start(ToolTesting::DESK_PROFILE));
    struct Case {
        const char* device;
        std::uint32_t kind;
        const char* found; // the device's name, or a part of the error
    };
    constexpr std::uint32_t ANY = 0;
    constexpr std::uint32_t VIDEO = CaptureType::CAPTURE_TYPE_VIDEO;
    constexpr std::uint32_t AUDIO = CaptureType::CAPTURE_TYPE_AUDIO;
    const Case cases[] = {
        {"0", ANY, "Desk Camera"},
        {"3", ANY, "Desk Microphone"},
        {"@device:pnp:studio", ANY, "Studio Camera"},
        // An exact name wins over the longer name it is part of.
        {"Desk Camera", ANY, "Desk Camera"},
        {"studio", ANY, "Studio Camera"},
        {"PRO", ANY, "Desk Camera Pro"},
        {"micro", ANY, "Desk Microphone"},
        {"camera", ANY,
            "device \"camera\" is ambiguous: it matches 0 \"Desk Camera\", 1 \"Desk Camera Pro\", 2 \"Studio Camera\""},
        {"desk", ANY, "it matches 0 \"Desk Camera\", 1 \"Desk Camera Pro\", 3 \"Desk Microphone\""},
        {"4", ANY, "no device \"4\" (there are 0 \"Desk Camera\""},
        {"tripod", ANY,
            "no device \"tripod\" (there are 0 \"Desk Camera\", 1 \"Desk Camera Pro\", 2 \"Studio Camera\", 3 "
            "\"Desk Microphone\")"},
        // The kind a command needs narrows the candidates: "desk" names one microphone.
        {"desk", AUDIO, "Desk Microphone"},
        {"studio", VIDEO, "Studio Camera"},
        {"3", VIDEO, "no video device \"3\""},
        {"microphone", VIDEO,
            "no video device \"microphone\" (there are 0 \"Desk Camera\", 1 \"Desk Camera Pro\", 2 \"Studio Camera\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " of kind " + std::to_string(c.kind));
        std::string found;
        try {
            found = SelectDevice(devices, c.device, c.kind)->GetName();
        } catch (const RunError& error) {
            found = error.what();
        }
        if (Contains(c.found, "\""))
            EXPECT_PRED2(Contains, found, c.found);
        else
            EXPECT_EQ(found, c.found);
    }
}

} // namespace
