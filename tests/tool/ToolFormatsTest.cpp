// The rates 'devices' prints, and --video-format choosing among them, as a user meets them.

#include "ToolMachines.h"
#include "ToolProcess.h"

#include <QJsonArray>
#include <QTemporaryDir>


using namespace ToolTesting;

namespace {

// Runs the tool as a separate process on a one-camera profile and checks that the rates it lists
// can be typed back to it. SetUp saves the profile in a temporary folder, new for each test, where
// recordings and snapshots land too. The tests take the listing either as JSON, through
// VideoSettings, or as plain text. They find modes by position, 320x240 at index 0 and 176x144 at
// index 1, so reordering the profile's capabilities breaks them.
class ToolFormats : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        profile = dir.filePath("rates.json");
        WriteFile(profile, RATE_CAMERA_PROFILE);
    }

    // A failed run is noted with EXPECT, since ASSERT works only in functions returning void. The
    // caller therefore goes on with whatever came back and must check the array's size before
    // indexing it.
    QJsonArray VideoSettings()
    {
        const ToolRun run = RunTool({"devices", "--json", "--profile", profile});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return ParseJson(run.out)["devices"].toArray()[0].toObject()["settings"].toArray();
    }

    QTemporaryDir dir;
    QString profile;
};

TEST_F(ToolFormats, JsonRatesCarryTheirDecimalBesideTheExactFraction)
{
    const QJsonArray settings = VideoSettings();
    ASSERT_EQ(settings.size(), 3);
    for (const auto& value : settings) {
        const QJsonObject video = value.toObject();
        const QJsonArray fractions = video["frame_rates"].toArray();
        const QJsonArray decimals = video["frame_rates_decimal"].toArray();
        // The two arrays are read in step by index, so unequal lengths have to end the test before
        // the loop.
        ASSERT_EQ(fractions.size(), decimals.size());
        for (int i = 0; i < fractions.size(); ++i)
            EXPECT_NEAR(decimals[i].toDouble(), FractionValue(fractions[i].toString()), 0.0005);
        // The tolerance leaves room for rounding: 10000000/333333 is about 30.00003 and may be
        // shown as 30.
        EXPECT_NEAR(video["frame_rate_decimal"].toDouble(), FractionValue(video["frame_rate"].toString()), 0.0005);
    }
    // Minimum and maximum interval are both 333667 here, which leaves a single rate.
    EXPECT_EQ(settings[1].toObject()["frame_rates"].toArray(), QJsonArray({"10000000/333667"}));
    // Compared exactly, unlike the loop above: the quotient, about 29.97000003, must already be
    // rounded to 29.97.
    EXPECT_EQ(settings[1].toObject()["frame_rates_decimal"].toArray(), QJsonArray({29.97}));
}

TEST_F(ToolFormats, TextListsEachRateAsDecimalAndFraction)
{
    const ToolRun run = RunTool({"devices", "--profile", profile});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString text = QString::fromUtf8(run.out);
    // 10000000/666666 is expected in lowest terms, 5000000/333333, and the interval 400000 as
    // 25/1.
    for (const char* rate : {"30 (10000000/333333)", "15 (5000000/333333)", "25 (25/1)", "29.97 (10000000/333667)"})
        EXPECT_TRUE(text.contains(rate)) << rate << " missing from\n" << text.toStdString();
}

// A rate 'devices' printed, typed back: the recording and the snapshot have that mode. Every
// printed rate, FFmpeg's forms and the refusals are checked in-process (ToolChoiceTest.cpp);
// here each command runs once.
TEST_F(ToolFormats, APrintedRateIsAcceptedBackByRecordAndSnapshot)
{
    const QJsonArray settings = VideoSettings();
    ASSERT_EQ(settings.size(), 3);
    // 176x144 at its decimal, 29.97, for record; 320x240 at its first fraction for snapshot.
    const QJsonObject ntsc = settings[1].toObject();
    ASSERT_EQ(ntsc["frame_rates"].toArray(), QJsonArray({"10000000/333667"}));
    // QString::number keeps six significant digits by default, so the double becomes the text
    // "29.97".
    const QString typed = QString::number(ntsc["frame_rates_decimal"].toArray()[0].toDouble());
    const QString output = dir.filePath("printed.mkv");
    const ToolRun record = RunTool({"record", "--profile", profile, "--no-audio", "-t", "0.6", "--video-format",
        "176x144@" + typed, "-o", output, "--json"});
    ASSERT_EQ(record.exitCode, 0) << record.err.toStdString();
    const QJsonObject recorded = ParseJson(record.out)["video"].toObject();
    EXPECT_EQ(QString("%1x%2").arg(recorded["width"].toInt()).arg(recorded["height"].toInt()).toStdString(), "176x144");
    // 29.97 is 2997/100, so getting this fraction back shows that the camera's own rate was
    // chosen, not the typed one.
    EXPECT_EQ(recorded["frame_rate"].toString().toStdString(), "10000000/333667");
    EXPECT_EQ(Probe(output, {"-show_entries", "stream=width,height"})["streams"].toArray()[0].toObject()["width"].toInt(), 176);

    const QJsonObject qvga = settings[0].toObject();
    // Whichever fraction is listed first is passed on unchanged, so the test relies on no order of
    // rates.
    const QString fraction = qvga["frame_rates"].toArray()[0].toString();
    const ToolRun snapshot = RunTool({"snapshot", "--profile", profile, "--video-format", "320x240@" + fraction, "-o",
        dir.filePath("printed.png")});
    EXPECT_EQ(snapshot.exitCode, 0) << snapshot.err.toStdString();
    EXPECT_TRUE(snapshot.out.contains("Wrote 320x240")) << snapshot.out.toStdString();
}

// FFmpeg's names for a size and a rate, and the nearest offered rate within 0.1 %.
TEST_F(ToolFormats, ASizeAndRateAsFfmpegWritesThemFindTheOfferedMode)
{
    // FFmpeg's ntsc is 30000/1001, about 29.97003, which differs from the camera's 10000000/333667
    // by roughly 0.0001 %.
    const ToolRun record = RunTool({"record", "--profile", profile, "--no-audio", "-t", "0.6", "--video-format",
        "qcif@ntsc", "-o", dir.filePath("ntsc.mkv"), "--json"});
    ASSERT_EQ(record.exitCode, 0) << record.err.toStdString();
    const QJsonObject recorded = ParseJson(record.out)["video"].toObject();
    EXPECT_EQ(QString("%1x%2").arg(recorded["width"].toInt()).arg(recorded["height"].toInt()).toStdString(), "176x144");
    EXPECT_EQ(recorded["frame_rate"].toString().toStdString(), "10000000/333667");
}

// A format not offered fails the run (1), one that cannot be read is a usage error (2); nothing
// is written either way.
TEST_F(ToolFormats, AFormatNotOfferedOrNotReadableIsRefusedWithWhatThereIs)
{
    struct Case {
        const char* format;
        int exitCode;
        const char* message;
    };
    // 25.05 is 501/20 and lies 0.2 % above the offered 25, just too far to be matched to it.
    const Case cases[] = {
        {"160x120@25.05", 1, "does not offer 160x120 at 25.05 (501/20) fps (offered at 160x120: 25 (25/1))"},
        {"320x240@fast", 2, "--video-format takes SIZE or SIZE@RATE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Both cases share this path, so a file left by the first would fail the second as well.
        const QString output = dir.filePath("refused.mkv");
        const ToolRun run = RunTool({"record", "--profile", profile, "--no-audio", "-t", "0.6", "--video-format",
            c.format, "-o", output});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(output));
    }
}

} // namespace
