/*
 * Checks how JSON profiles become Profile values and how the emulated machine takes them over.
 * ParseProfile either returns a Profile or throws a ProfileError that names the file, the place
 * and the problem; ReadProfileFile starts from a path, and the machine's load functions also apply
 * the result. The refusal tests compare whole messages, so new wording, a new key in a list of
 * expected keys or a changed limit must be followed up here. The acceptance tests then cover a
 * document with nearly every key, the default profile, a file on disk and the documented example.
 */
#include "Emulation/Profile.h"
#include "MachineFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Emulation;

namespace {

class ProfileTest : public Quenda::TestSupport::MachineFixture {};

// Makes accepted and refused input comparable as text: a profile that is wrongly accepted shows up
// as "(accepted)" beside the expected message. Other exception types are not caught and fail the
// test.
std::string ErrorOf(const std::string& json)
{
    try {
        ParseProfile(json, "bad.json");
    } catch (const ProfileError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST_F(ProfileTest, BadProfilesAreRefusedWithFilePlaceAndProblem)
{
    // The two keys a device cannot do without. Rows that include them get past those checks, so
    // the fault further inside is the one reported.
    const std::string camera = R"("category": "video", "displayName": "@device:cam")";
    struct Case {
        std::string json;
        std::string message;
    };
    // Some rows depend on more than one value. The keys a capability may have follow the record
    // kind, so "width" is unknown for an audio device. The limit of currentFormat follows the
    // number of capabilities: with one capability the range is 0..0. Events are judged by time,
    // not by position: a removal at 1 s does not see the device added at 2 s, although the
    // addition comes first in the text, and the message still names the removal by its place in
    // the text, events[1].
    const std::vector<Case> cases = {
        {"{\n  \"devices\": [\n    {,}\n  ]\n}", "bad.json: line 3, column 7: syntax error: unterminated object"},
        {"[]", "bad.json: top level: expected an object"},
        {R"({"device": []})", "bad.json: device: unknown key (expected one of: devices, failures, events)"},
        {R"({"devices": {}})", "bad.json: devices: expected an array, found an object"},
        {R"({"devices": [{"displayName": "x"}]})", "bad.json: devices[0].category: missing"},
        {R"({"devices": [{"category": "camera", "displayName": "x"}]})",
            "bad.json: devices[0].category: unknown value \"camera\" (expected \"video\" or \"audio\")"},
        {R"({"devices": [{"category": "video"}]})", "bad.json: devices[0].displayName: missing"},
        {R"({"devices": [{"category": "video", "displayName": 5}]})",
            "bad.json: devices[0].displayName: expected a string, found a number"},
        {R"({"devices": [{"category": "video", "displayName": "x", "friendlyName": true}]})",
            "bad.json: devices[0].friendlyName: expected a string, a whole number (a non-string entry) or null (no entry)"},
        {"{\"devices\": [{" + camera + R"(, "pins": [{"direction": "sideways"}]}]})",
            "bad.json: devices[0].pins[0].direction: unknown value \"sideways\" (expected \"output\" or \"input\")"},
        {"{\"devices\": [{" + camera + R"(, "pins": [{"mediaTypes": ["video", "{1234}"]}]}]})",
            "bad.json: devices[0].pins[0].mediaTypes[1]: unknown value \"{1234}\" (expected \"audio\", \"video\", "
            "\"interleaved\", or a GUID like \"{00000000-0000-0000-0000-000000000000}\")"},
        {"{\"devices\": [{" + camera + R"(, "pins": [{}, {"streamConfig": {"capabilities": [{"width": 640, "height": 480}, {"width": 640, "height": 480}, {"width": 640, "height": 480, "format": "videoInfo"}]}}]}]})",
            "bad.json: devices[0].pins[1].streamConfig.capabilities[2].format: unknown key (expected one of: fails, "
            "failureHandsOutMediaType, formatType, subtype, formatBlockSize, width, height, minWidth, minHeight, minFrameInterval, maxFrameInterval)"},
        {"{\"devices\": [{" + camera + R"(, "pins": [{"streamConfig": {"capabilities": [{"width": -640, "height": 480}]}}]}]})",
            "bad.json: devices[0].pins[0].streamConfig.capabilities[0].width: value -640 out of range 1..2147483647"},
        {"{\"devices\": [{" + camera + R"(, "pins": [{"streamConfig": {"capabilities": [{"width": 640.5, "height": 480}]}}]}]})",
            "bad.json: devices[0].pins[0].streamConfig.capabilities[0].width: expected a whole number, found 640.5"},
        {"{\"devices\": [{" + camera + R"(, "pins": [{"streamConfig": {"capabilities": [{"width": 640, "height": 480, "minFrameInterval": 666666, "maxFrameInterval": 333333}]}}]}]})",
            "bad.json: devices[0].pins[0].streamConfig.capabilities[0].minFrameInterval: above maxFrameInterval"},
        {R"({"devices": [{"category": "audio", "displayName": "m", "pins": [{"streamConfig": {"capabilities": [{"channels": 2, "width": 640}]}}]}]})",
            "bad.json: devices[0].pins[0].streamConfig.capabilities[0].width: unknown key (expected one of: fails, "
            "failureHandsOutMediaType, formatType, subtype, formatBlockSize, channels, sampleRate, bitsPerSample, channelRange, sampleRateRange, bitsRange)"},
        {R"({"devices": [{"category": "audio", "displayName": "m", "pins": [{"streamConfig": {"capabilities": [{"channelRange": [2, 1]}]}}]}]})",
            "bad.json: devices[0].pins[0].streamConfig.capabilities[0].channelRange: minimum 2 above maximum 1"},
        {R"({"devices": [{"category": "audio", "displayName": "m", "pins": [{"streamConfig": {"capabilities": [{"channels": 0}]}}]}]})",
            "bad.json: devices[0].pins[0].streamConfig.capabilities[0].channels: value 0 out of range 1..65535"},
        {"{\"devices\": [{" + camera + R"(, "propertyPages": {"secondCrossbar": 1}}]})",
            "bad.json: devices[0].propertyPages.secondCrossbar: a second crossbar needs a crossbar in front of the filter"},
        {"{\"devices\": [{" + camera + R"(, "propertyPages": {"filter": "many"}}]})",
            "bad.json: devices[0].propertyPages.filter: unknown value \"many\" (expected a page count, \"failing\" or \"none\")"},
        {"{\"devices\": [{" + camera + R"(, "input": {"pixelFormat": "yuv"}}]})",
            "bad.json: devices[0].input.pixelFormat: unknown value \"yuv\" (expected \"yuyv422\", \"uyvy422\", \"nv12\", "
            "\"yuv420p\", \"rgb24\", \"bgr24\", \"bgr0\" or \"gray\")"},
        {"{\"devices\": [{" + camera + R"(, "input": {"endAfter": 0}}]})", "bad.json: devices[0].input.endAfter: a time above 0 s expected"},
        {R"({"devices": [{"category": "audio", "displayName": "m", "pins": [{"streamConfig": {"capabilities": [{"subtype": "MJPG"}]}}]}]})",
            "bad.json: devices[0].pins[0].streamConfig.capabilities[0].subtype: unknown value \"MJPG\" (expected \"PCM\", or a GUID "
            "like \"{00000000-0000-0000-0000-000000000000}\")"},
        {R"({"devices": [{"category": "video", "displayName": "c", "pins": [{"streamConfig": {"capabilities": [{"subtype": "PCM", "width": 1, "height": 1}]}}]}]})",
            "bad.json: devices[0].pins[0].streamConfig.capabilities[0].subtype: unknown value \"PCM\" (expected \"YUY2\", \"UYVY\", "
            "\"NV12\", \"I420\", \"RGB24\", \"MJPG\", \"H264\", or a GUID like \"{00000000-0000-0000-0000-000000000000}\")"},
        {R"({"devices": [{"category": "video", "displayName": "c", "pins": [{"streamConfig": {"capabilities": [{"subtype": "H264", "width": 640, "height": 480}, {"subtype": "H264", "width": 641, "height": 480}]}}]}]})",
            "bad.json: devices[0].pins[0].streamConfig.capabilities[1]: H264 at 641x480: an H.264 camera delivers even widths and heights only"},
        {R"({"devices": [{"category": "video", "displayName": "c", "pins": [{"streamConfig": {"capabilities": [{"subtype": "H264", "width": 2, "height": 1}]}}]}]})",
            "bad.json: devices[0].pins[0].streamConfig.capabilities[0]: H264 at 2x1: an H.264 camera delivers even widths and heights only"},
        {R"({"devices": [{"category": "video", "displayName": "c", "pins": [{"streamConfig": {"currentFormat": 1, "capabilities": [{"width": 1, "height": 1}]}}]}]})",
            "bad.json: devices[0].pins[0].streamConfig.currentFormat: value 1 out of range 0..0"},
        {"{\"devices\": [{" + camera + R"(, "input": {"corruptEveryNthFrame": -1}}]})",
            "bad.json: devices[0].input.corruptEveryNthFrame: value -1 out of range 0..1000000"},
        {R"({"failures": ["everything"]})", "bad.json: failures[0]: unknown failure point \"everything\""},
        {R"({"events": [{"at": -1, "remove": "x"}]})", "bad.json: events[0].at: a time in seconds from 0 to 86400 expected"},
        {R"({"events": [{"at": 1}]})", "bad.json: events[0]: exactly one of \"add\" and \"remove\" expected"},
        {R"({"events": [{"at": 1, "remove": "@device:cam"}]})",
            "bad.json: events[0].remove: no device with display name \"@device:cam\" is present at 1 s"},
        {"{\"events\": [{\"at\": 2, \"add\": {" + camera + R"(}}, {"at": 1, "remove": "@device:cam"}]})",
            "bad.json: events[1].remove: no device with display name \"@device:cam\" is present at 1 s"},
        {"{\"events\": [{\"at\": 1, \"add\": {" + camera + R"(, "bindsFilter": "no"}}]})",
            "bad.json: events[0].add.bindsFilter: expected a boolean, found a string"},
    };
    // EXPECT instead of ASSERT, so one wrong message does not hide the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.json), c.message) << c.json;
}

TEST_F(ProfileTest, MissingFileIsNamed)
{
    try {
        ReadProfileFile("/nonexistent/machine.json");
        // Reached when nothing was thrown; FAIL records the failure and returns from the test.
        FAIL() << "accepted";
    } catch (const ProfileError& error) {
        // Finding the text at position 0 means "starts with". The reason after the last colon is
        // left out of the comparison and printed if the check fails.
        EXPECT_EQ(std::string(error.what()).rfind("/nonexistent/machine.json: cannot open: ", 0), 0u) << error.what();
    }
}

TEST_F(ProfileTest, BadProfileChangesNothing)
{
    // Gives the machine a known state, which the refused profile below must leave as it is.
    Machine().LoadProfileText(R"({"devices": [{"category": "video", "displayName": "@device:kept"}]})", "good.json");
    // The first device and the failure point are valid; the fault is in the second device's pins.
    // Applying the profile piece by piece while reading would therefore leave traces: a new device
    // or an active failure point.
    EXPECT_THROW(Machine().LoadProfileText(R"({"devices": [{"category": "video", "displayName": "@device:new"},
        {"category": "video", "displayName": "@device:bad", "pins": 3}], "failures": ["createFilterGraph"]})", "bad.json"),
        ProfileError);
    const auto devices = Machine().Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(*devices[0].device->displayName, "@device:kept");
    // The refused profile names createFilterGraph, so this shows that its failures were not
    // applied either.
    EXPECT_FALSE(IsFailing(FailurePoint::CreateFilterGraph));
}

TEST_F(ProfileTest, EveryFieldIsRead)
{
    // Most values differ from what an omitted key would give, so a key that is read but not stored
    // is noticed. The second pin and the microphone leave keys out on purpose, to show what is
    // filled in. The "comment" key is accepted and has no counterpart in the checks below.
    const Profile profile = ParseProfile(R"({
      "comment": "all features",
      "devices": [{
        "category": "video", "friendlyName": 7, "displayName": null, "bindsFilter": false, "pinsEnumerable": false,
        "addFilterFails": true,
        "pins": [{
          "name": "Capture", "id": null, "direction": "input", "category": "failing",
          "mediaTypes": ["interleaved", "{11111111-2222-3333-4444-555555555555}"],
          "streamConfig": {"record": "video", "countFails": true, "count": 5, "recordSize": 64, "currentFormat": 1, "capabilities": [
            {"fails": true, "failureHandsOutMediaType": true, "formatType": "videoInfo2", "subtype": "NV12", "formatBlockSize": 10, "width": 1280,
             "height": 720, "minWidth": 320, "minHeight": 240, "minFrameInterval": 0, "maxFrameInterval": 666666},
            {"subtype": "H264", "width": 1920, "height": 1080}]}
        }, {"mediaTypes": "failing", "category": "none"}],
        "propertyPages": {"filter": "failing", "crossbar": 0, "secondCrossbar": 3, "tvTuner": "none"},
        "input": {"pattern": "smptebars", "pixelFormat": "nv12", "firstFrameLate": 6, "endAfter": 10, "refuseOpen": true,
                  "corruptEveryNthFrame": 7, "h264BFrames": true}
      }, {
        "category": "audio", "displayName": "@device:mic",
        "pins": [{"streamConfig": {"capabilities": [{"formatType": "other", "channels": 1, "sampleRate": 44100,
          "bitsPerSample": 24, "channelRange": [1, 2], "sampleRateRange": [8000, 48000], "bitsRange": [8, 32]}]}}],
        "input": {"signal": "silence", "frequency": 1000}
      }],
      "failures": ["createCaptureGraphBuilder", "setFiltergraph"],
      "events": [{"at": 3, "remove": "@device:mic"}, {"at": 1.5, "add": {"category": "audio", "displayName": "@device:late"}}]
    })", "all.json");
    // Asserted before indexing. The references taken from here on point into profile and stay
    // valid because it lives to the end of the test.
    ASSERT_EQ(profile.devices.size(), 2u);
    const Device& camera = profile.devices[0];
    // A number in place of the name describes an entry that exists but is not a string. The number
    // itself is kept beside the kind.
    EXPECT_EQ(camera.friendlyNameKind, FriendlyNameKind::NotString);
    EXPECT_EQ(camera.friendlyNameNumber, 7);
    // An explicit null gives a device without a display name. Leaving the key out is something
    // else: that is refused as missing.
    EXPECT_FALSE(camera.displayName);
    EXPECT_FALSE(camera.bindsFilter);
    EXPECT_FALSE(camera.pinsEnumerable);
    EXPECT_TRUE(camera.addFilterFails);
    ASSERT_EQ(camera.pins.size(), 2u);
    const Emulation::Pin& pin = camera.pins[0];
    // Null means the pin has no id, while an omitted id is filled in from the pin's position, as
    // the second pin shows below.
    EXPECT_FALSE(pin.id);
    EXPECT_EQ(pin.direction, PinDirection::Input);
    EXPECT_EQ(pin.category, PinCategory::QueryFails);
    ASSERT_EQ(pin.mediaTypes.size(), 2u);
    EXPECT_TRUE(IsEqualGUID(pin.mediaTypes[0], MEDIATYPE_Interleaved));
    // The first field and the very last byte are compared, which covers both ends of the GUID
    // text: the leading eight digits and the closing 55.
    EXPECT_EQ(pin.mediaTypes[1].Data1, 0x11111111u);
    EXPECT_EQ(pin.mediaTypes[1].Data4[7], 0x55);
    ASSERT_TRUE(pin.streamConfig);
    EXPECT_TRUE(pin.streamConfig->countFails);
    // The reported count is independent of the list: the pin claims 5 capabilities while the
    // profile describes 2. That lets a profile model a driver whose count is wrong.
    EXPECT_EQ(pin.streamConfig->reportedCount, 5);
    EXPECT_EQ(pin.streamConfig->recordSize, 64);
    // Indexing with at() throws on a list that is too short, which fails the test instead of
    // reading past the end.
    const Capability& video = pin.streamConfig->capabilities.at(0);
    EXPECT_TRUE(video.fails);
    EXPECT_TRUE(video.failureHandsOutMediaType);
    EXPECT_TRUE(IsEqualGUID(video.formatType, FORMAT_VideoInfo2));
    EXPECT_TRUE(IsEqualGUID(video.subtype, MEDIASUBTYPE_NV12));
    // Ten bytes are too few for any DirectShow video header. The value is accepted as given, so a
    // profile can describe a truncated format block.
    EXPECT_EQ(video.formatBlockSize, 10u);
    EXPECT_EQ(video.minWidth, 320);
    // Zero is a valid minimum interval; what is refused is a minimum above the maximum.
    EXPECT_EQ(video.minFrameInterval, 0);
    // An index into the capabilities. With two of them the values 0 and 1 are allowed.
    EXPECT_EQ(pin.streamConfig->currentFormat, 1u);
    EXPECT_TRUE(IsEqualGUID(pin.streamConfig->capabilities.at(1).subtype, MEDIASUBTYPE_H264));
    // The word "failing" in place of the array makes the enumeration itself fail, which differs
    // from an empty list of types.
    EXPECT_FALSE(camera.pins[1].mediaTypesEnumerable);
    // For a pin category, "none" means that the pin has no property set to ask, whereas "failing"
    // on the first pin means that the question is answered with an error.
    EXPECT_EQ(camera.pins[1].category, PinCategory::NoPropertySet);
    // Filled in from the index, because the profile gives this pin no id.
    EXPECT_EQ(camera.pins[1].id, "1");
    ASSERT_TRUE(camera.filterPages);
    EXPECT_TRUE(camera.filterPages->fails);
    // Two optionals are nested here: the outer one says that the crossbar exists, the inner one
    // that it answers for property pages. The order of the condition matters, since the inner one
    // can be read only when the outer one is set.
    ASSERT_TRUE(camera.crossbar && camera.crossbar->pages);
    // A count of 0 still means that the pages interface is there; it just has nothing to list.
    EXPECT_EQ(camera.crossbar->pages->count, 0u);
    ASSERT_TRUE(camera.secondCrossbar && camera.secondCrossbar->pages);
    EXPECT_EQ(camera.secondCrossbar->pages->count, 3u);
    ASSERT_TRUE(camera.tvTuner);
    // With "none" the tuner is present but has no pages interface, so the outer optional is set
    // and the inner one is empty.
    EXPECT_FALSE(camera.tvTuner->pages);
    EXPECT_EQ(camera.input.pattern, VideoPattern::SmpteBars);
    EXPECT_EQ(camera.input.pixelFormat, PixelFormat::Nv12);
    // The profile says 6 without a fraction and the field is a floating-point number. Comparing
    // exactly is fine, as small whole numbers have an exact representation.
    EXPECT_EQ(camera.input.firstFrameLateSeconds, 6.0);
    EXPECT_EQ(camera.input.endAfterSeconds, 10.0);
    EXPECT_TRUE(camera.input.refuseOpen);
    EXPECT_EQ(camera.input.corruptEveryNthFrame, 7);
    EXPECT_TRUE(camera.input.h264BFrames);

    const Device& microphone = profile.devices[1];
    // The microphone has no friendlyName key, which gives a third state beside a string and a
    // non-string entry.
    EXPECT_EQ(microphone.friendlyNameKind, FriendlyNameKind::Absent);
    const Capability& audio = microphone.pins.at(0).streamConfig->capabilities.at(0);
    // The stream configuration names no record kind; on an audio device it becomes Audio.
    EXPECT_EQ(microphone.pins[0].streamConfig->record, RecordKind::Audio);
    // "other" promises just that the type is not the usual wave format, so the test does not pin
    // down which GUID is used.
    EXPECT_FALSE(IsEqualGUID(audio.formatType, FORMAT_WaveFormatEx));
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.bitsPerSample, 24);
    // Ranges are written as [minimum, maximum]: [8000, 48000] gives the minimum 8000 here.
    EXPECT_EQ(audio.sampleRateRange.minimum, 8000u);
    EXPECT_EQ(audio.bitsRange.maximum, 32u);
    EXPECT_EQ(microphone.input.signal, AudioSignal::Silence);
    EXPECT_EQ(microphone.input.toneFrequency, 1000.0);

    ASSERT_EQ(profile.failures.size(), 2u);
    EXPECT_EQ(profile.failures[1], FailurePoint::SetFiltergraph);
    ASSERT_EQ(profile.events.size(), 2u);
    // Events are sorted by time while parsing. The text lists the removal at 3 s first and the
    // addition at 1.5 s second; the result has them the other way round, so code that plays events
    // can go through them in order.
    EXPECT_EQ(profile.events[0].atSeconds, 1.5);
    EXPECT_EQ(profile.events[0].kind, ScheduledEvent::Kind::Add);
    // The removal is accepted because the microphone is among the initial devices and so is
    // present at 3 s.
    EXPECT_EQ(profile.events[1].displayName, "@device:mic");
}

TEST_F(ProfileTest, DefaultProfileDescribesACameraAndAMicrophone)
{
    Machine().LoadDefaultProfile();
    const auto video = Machine().Devices(Category::Video);
    const auto audio = Machine().Devices(Category::Audio);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    const Device& camera = *video[0].device;
    EXPECT_EQ(camera.displayName->rfind("@device:pnp:\\\\?\\usb#vid_", 0), 0u);
    ASSERT_EQ(camera.pins.size(), 2u);
    EXPECT_EQ(camera.pins[1].category, PinCategory::Preview);
    // An HD webcam on USB 2.0: raw YUY2 only where the bus carries it, MJPEG up to 1080p30.
    bool rawAt1080 = false;
    // These flags collect over all capabilities: one match sets a flag and no later entry clears
    // it.
    bool mjpegAt1080p30 = false;
    bool yuy2At480p30 = false;
    for (const Capability& capability : camera.pins[0].streamConfig->capabilities) {
        const bool fullHd = capability.width == 1920 && capability.height == 1080;
        // Every full HD subtype except MJPG counts as raw here, so adding a full HD H264 entry to
        // the default profile would fail this test as well.
        rawAt1080 = rawAt1080 || (fullHd && !IsEqualGUID(capability.subtype, MEDIASUBTYPE_MJPG));
        // The interval must be exactly 333333, that is 10,000,000 / 333333, or about 30 frames per
        // second. A faster mode would not satisfy it.
        mjpegAt1080p30 = mjpegAt1080p30
            || (fullHd && IsEqualGUID(capability.subtype, MEDIASUBTYPE_MJPG) && capability.minFrameInterval == 333333);
        yuy2At480p30 = yuy2At480p30
            || (capability.width == 640 && IsEqualGUID(capability.subtype, MEDIASUBTYPE_YUY2) && capability.minFrameInterval == 333333);
    }
    EXPECT_FALSE(rawAt1080);
    EXPECT_TRUE(mjpegAt1080p30);
    EXPECT_TRUE(yuy2At480p30);
    EXPECT_EQ(camera.pins[0].streamConfig->currentFormat, 0u);
    // Ties the test to the number of audio formats in the default profile; adding or dropping one
    // means changing this figure.
    EXPECT_EQ(audio[0].device->pins.at(0).streamConfig->capabilities.size(), 8u);
}

TEST_F(ProfileTest, ProfileFileLoads)
{
    const std::string path = ::testing::TempDir() + "machine.json";
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before LoadProfile opens it.
    std::ofstream(path) << R"({"devices": [{"category": "audio", "friendlyName": "Mic", "displayName": "@device:mic"}]})";
    Machine().LoadProfile(path);
    ASSERT_TRUE(Machine().FindByFriendlyName("Mic"));
    std::remove(path.c_str());
}

} // namespace

namespace {

// The complete example of the profile documentation is a profile that loads.
TEST_F(ProfileTest, DocumentedCompleteProfileLoads)
{
    std::ifstream file(std::string(KESTRIX_DOCS_DIR) + "/device-profile.md");
    ASSERT_TRUE(file);
    // The extra parentheses around the first argument are needed: without them the line would
    // declare a function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t heading = text.find("## A complete profile");
    ASSERT_NE(heading, std::string::npos);
    // The search starts at the heading, so JSON snippets earlier in the document are skipped.
    const std::size_t begin = text.find("```json\n", heading);
    ASSERT_NE(begin, std::string::npos);
    // The opening fence with its line break is 8 characters long. Searching from behind it keeps
    // the opening fence from being taken for the closing one.
    const std::size_t end = text.find("```", begin + 8);
    // Cuts out the text between the fences. With the opening fence at 100 and the closing one at
    // 500, it starts at 108 and is 500 - 100 - 8 = 392 characters long.
    const Profile profile = ParseProfile(text.substr(begin + 8, end - begin - 8), "device-profile.md");
    // From here on the checks follow the documented example, so whoever edits that example has to
    // adjust them.
    ASSERT_EQ(profile.devices.size(), 3u);
    ASSERT_TRUE(profile.devices[0].secondCrossbar);
    const Device& webcam = profile.devices[1];
    EXPECT_EQ(webcam.pins.at(0).streamConfig->currentFormat, 1u);
    EXPECT_TRUE(IsEqualGUID(webcam.pins[0].streamConfig->capabilities.at(2).subtype, MEDIASUBTYPE_H264));
    EXPECT_EQ(webcam.input.corruptEveryNthFrame, 300);
    EXPECT_TRUE(webcam.input.h264BFrames);
    EXPECT_EQ(profile.events.size(), 1u);
}

} // namespace
