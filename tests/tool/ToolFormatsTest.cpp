// Every rate 'devices' prints can be typed back to --video-format and gives that mode.

#include "ToolMachines.h"
#include "ToolProcess.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <cmath>

using namespace ToolTesting;

namespace {

class ToolFormats : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        profile = dir.filePath("rates.json");
        WriteFile(profile, RATE_CAMERA_PROFILE);
    }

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
        ASSERT_EQ(fractions.size(), decimals.size());
        for (int i = 0; i < fractions.size(); ++i)
            EXPECT_NEAR(decimals[i].toDouble(), FractionValue(fractions[i].toString()), 0.0005);
        EXPECT_NEAR(video["frame_rate_decimal"].toDouble(), FractionValue(video["frame_rate"].toString()), 0.0005);
    }
    EXPECT_EQ(settings[1].toObject()["frame_rates"].toArray(), QJsonArray({"10000000/333667"}));
    EXPECT_EQ(settings[1].toObject()["frame_rates_decimal"].toArray(), QJsonArray({29.97}));
}

TEST_F(ToolFormats, TextListsEachRateAsDecimalAndFraction)
{
    const ToolRun run = RunTool({"devices", "--profile", profile});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString text = QString::fromUtf8(run.out);
    for (const char* rate : {"30 (10000000/333333)", "15 (5000000/333333)", "25 (25/1)", "29.97 (10000000/333667)"})
        EXPECT_TRUE(text.contains(rate)) << rate << " missing from\n" << text.toStdString();
}

// Each fraction gives exactly that rate; each decimal the offered rate it stands for.
TEST_F(ToolFormats, EveryPrintedRateIsAcceptedBackByRecordAndSnapshot)
{
    int run = 0;
    for (const auto& value : VideoSettings()) {
        const QJsonObject video = value.toObject();
        const QString size = QString("%1x%2").arg(video["width"].toInt()).arg(video["height"].toInt());
        const QJsonArray fractions = video["frame_rates"].toArray();
        const QJsonArray decimals = video["frame_rates_decimal"].toArray();
        for (int i = 0; i < fractions.size(); ++i) {
            for (const QString& typed : {fractions[i].toString(), QString::number(decimals[i].toDouble())}) {
                const QString format = size + "@" + typed;
                SCOPED_TRACE(format.toStdString());
                const QString output = dir.filePath(QString("r%1.mkv").arg(++run));
                const ToolRun record = RunTool({"record", "--profile", profile, "--no-audio", "-t", "0.6",
                    "--video-format", format, "-o", output, "--json"});
                ASSERT_EQ(record.exitCode, 0) << record.err.toStdString();
                const QJsonObject recorded = ParseJson(record.out)["video"].toObject();
                EXPECT_EQ(QString("%1x%2").arg(recorded["width"].toInt()).arg(recorded["height"].toInt()).toStdString(), size.toStdString());
                const QString chosen = recorded["frame_rate"].toString();
                if (typed.contains('/'))
                    EXPECT_EQ(chosen.toStdString(), typed.toStdString());
                else
                    EXPECT_TRUE(fractions.contains(chosen) && std::abs(FractionValue(chosen) / typed.toDouble() - 1) <= 0.001)
                        << chosen.toStdString();
                const ToolRun snapshot = RunTool({"snapshot", "--profile", profile, "--video-format", format, "-o",
                    dir.filePath(QString("s%1.png").arg(run))});
                EXPECT_EQ(snapshot.exitCode, 0) << snapshot.err.toStdString();
                EXPECT_TRUE(snapshot.out.contains(("Wrote " + size).toUtf8())) << snapshot.out.toStdString();
            }
        }
    }
}

// FFmpeg's own names and forms, and the nearest offered rate within 0.1 %.
TEST_F(ToolFormats, SizesAndRatesAsFfmpegWritesThemFindTheOfferedMode)
{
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
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const ToolRun record = RunTool({"record", "--profile", profile, "--no-audio", "-t", "0.6", "--video-format",
            c.format, "-o", dir.filePath(QString("f%1.mkv").arg(++run)), "--json"});
        ASSERT_EQ(record.exitCode, 0) << record.err.toStdString();
        const QJsonObject recorded = ParseJson(record.out)["video"].toObject();
        EXPECT_EQ(QString("%1x%2").arg(recorded["width"].toInt()).arg(recorded["height"].toInt()).toStdString(), c.size);
        EXPECT_EQ(recorded["frame_rate"].toString().toStdString(), c.rate);
    }
}

TEST_F(ToolFormats, AFormatNotOfferedOrNotReadableIsRefusedWithWhatThereIs)
{
    struct Case {
        const char* format;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        // 25.05 lies 0.2 % from 25: too far to be meant.
        {"160x120@25.05", 1, "does not offer 160x120 at 25.05 (501/20) fps (offered at 160x120: 25 (25/1))"},
        {"176x144@30", 1, "(offered at 176x144: 29.97 (10000000/333667))"},
        {"640x480@30", 1, "does not offer 640x480 (offered: 320x240 at "},
        {"320x240@0", 2, "--video-format needs a rate above 0"},
        {"320x240@-30", 2, "--video-format takes SIZE or SIZE@RATE"},
        {"320x240@", 2, "--video-format takes SIZE or SIZE@RATE"},
        {"320x240@fast", 2, "--video-format takes SIZE or SIZE@RATE"},
        {"320x240@30/0", 2, "--video-format needs a rate above 0"},
        // strtol would wrap this width around to 320.
        {"4294967616x240", 2, "--video-format takes SIZE or SIZE@RATE"},
        {"320x", 2, "--video-format takes SIZE or SIZE@RATE"},
        {"huge", 2, "--video-format takes SIZE or SIZE@RATE"},
        // FFmpeg's size names are read, digits first or not; this camera offers neither.
        {"2k", 1, "does not offer 2048x1080 (offered: 320x240 at "},
        {"4k@30", 1, "does not offer 4096x2160 (offered: 320x240 at "},
        {"2kx240", 2, "--video-format takes SIZE or SIZE@RATE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const QString output = dir.filePath("refused.mkv");
        const ToolRun run = RunTool({"record", "--profile", profile, "--no-audio", "-t", "0.6", "--video-format",
            c.format, "-o", output});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
}

} // namespace
