// One table over the driver and FFmpeg faults the plug-in must survive. Each row switches on one
// fault (in the emulated device or as a machine failure point), runs the plug-in's own path
// (moniker enumeration and CaptureDevice construction; for some rows a session with its system
// settings, and its start-up), and checks the outcome against a healthy machine, the exact log
// line the fault must give (or that nothing at WARNING and above is written), and, through the
// fixture, that every COM object, task allocation and BSTR came back.

#include "LogCapture.h"
#include "MachineFixture.h"
#include "SessionHarness.h"

#include "CaptureDevices/CaptureDevice.h"
#include "CaptureInterfaces/CaptureSessionInitializer.h"
#include "CaptureInterfaces/CaptureType.h"
#include "CaptureInterfaces/ICaptureSession.h"
#include "CaptureInterfaces/ICaptureSettings.h"
#include "CaptureInterfaces/IDeviceSystemSettings.h"
#include "CaptureUtils/SteadyCaptureClock.h"
#include "Emulation/DeviceBuilders.h"
#include "Emulation/FailurePoints.h"
#include "Emulation/Machine.h"
#include "Processing/ProcessorFactory.h"
#include "SafeTypes/DShowMoniker.h"
#include "entry/Registrator.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>
#include <ostream>

using namespace Quenda;
using namespace Quenda::Kestrix;
using namespace Quenda::TestSupport;
using namespace std::chrono_literals;
namespace Emu = Emulation;

namespace {

const std::string kCameraId = "@device:pnp:fault-camera";
// RunRow knows the microphone by this id alone, so a row that changed what GetId returns for it
// would leave it unfound, with 0 audio settings counted.
const std::string kMicrophoneId = "@device:cm:fault-microphone";
const std::uint32_t kVideo = CaptureType::CAPTURE_TYPE_VIDEO;
const std::uint32_t kAudio = CaptureType::CAPTURE_TYPE_AUDIO;

// A camera with two sizes and every kind of property page; a microphone with two channel counts.
Emu::Device Camera()
{
    // Two records let a row spoil the second while the first still gives a setting: a fault of one
    // record shows as 2 settings falling to 1, a fault that stops the whole pin as 0.
    Emu::Device camera = Emu::MakeDevice(Emu::Category::Video, "Cam", kCameraId,
        {Emu::CapturePin(Emu::RecordKind::Video,
            {Emu::VideoCapability(640, 480, 333333, 333333), Emu::VideoCapability(320, 240, 333333, 333333)})});
    // The filter, the two crossbars and the TV tuner give one system setting each, four of the
    // healthy five. The row "property pages fail" puts true in place of the leading false and
    // expects 4.
    camera.filterPages = Emu::PropertyPages{false, 1};
    camera.crossbar = Emu::UpstreamFilter{Emu::PropertyPages{false, 1}};
    camera.secondCrossbar = Emu::UpstreamFilter{Emu::PropertyPages{false, 1}};
    camera.tvTuner = Emu::UpstreamFilter{Emu::PropertyPages{false, 1}};
    return camera;
}

// Its filter pages are the fifth system setting. As with the camera, a fault of a single record is
// planted in the second one.
Emu::Device Microphone()
{
    Emu::Device microphone = Emu::MakeDevice(Emu::Category::Audio, "Mic", kMicrophoneId,
        {Emu::CapturePin(Emu::RecordKind::Audio, {Emu::AudioCapability(2, 48000, 16), Emu::AudioCapability(1, 44100, 16)})});
    microphone.filterPages = Emu::PropertyPages{false, 1};
    return microphone;
}

// Returns a reference into the device it is given, so a row's change lands in the device that
// RunRow then adds to the machine.
Emu::Pin& CameraPin(Emu::Device& camera) { return camera.pins.front(); }
// Index 1 is also the "#1" of the expected log lines. The access is unchecked: the device needs a
// first pin with a stream configuration and at least two records, as Camera and Microphone build
// them.
Emu::Capability& Second(Emu::Device& device) { return device.pins.front().streamConfig->capabilities[1]; }

// How far RunRow goes. Discovery stops after counting devices and their settings; the other three
// also create a session and count its system settings, after which ShowPages shows each of them
// and StartUp starts and stops the session.
enum class Run { Discovery, SystemSettings, ShowPages, StartUp };

// The defaults describe the healthy machine and serve both sides: a row's expected edits a fresh
// Outcome, and RunRow overwrites another with what it measures. A field the run does not reach
// keeps its default on both sides, so a Discovery row compares 5 system settings with 5 without
// counting any. A row should therefore change just the fields its run measures.
struct Outcome {
    int devices = 2;
    std::string cameraName = "Cam";
    std::string cameraId = kCameraId;
    int cameraVideoSettings = 2;
    int microphoneAudioSettings = 2;
    // A row that breaks the filter graph expects 2: the crossbars and the tuner are lost with the
    // graph, while the two devices' own filter pages stay, 5 - 3 = 2.
    int systemSettings = 5;     // camera: filter, crossbar, second crossbar, TV tuner; microphone: filter
    std::string startUp = "started audio video"; // the first session event
};

struct Line {
    google::LogSeverity severity;
    std::string text;
    bool prefix = false; // the text runs on (an exception's call stack)
    int level = 0;       // the verbose level of an INFO line
};

// An INFO line at its verbose level: a capture at 30 takes every line up to 30, so the level is
// checked apart, by a run one level below it, where the line must be absent.
Line Verbose(int level, const std::string& text, bool prefix = false)
{
    // Give a level of 1 or more: at 0 HasVerboseLine says no, and the row would run at its own
    // verbosity and be left out of the run one level below.
    return Line{google::GLOG_INFO, text, prefix, level};
}

// The table fills rows by position, so a new field belongs at the end with a default. A fault is
// planted by editing the devices, by a failure point, or by both, since RunRow applies the two one
// after the other.
struct Row {
    const char* name;
    // Must hold a callable: RunRow calls it unchecked, and an empty std::function throws
    // std::bad_function_call. Hence kNoFault here and kSame for expected in rows that change
    // nothing.
    std::function<void(Emu::Device& camera, Emu::Device& microphone)> fault;
    std::optional<Emu::FailurePoint> point;
    Run run;
    std::function<void(Outcome&)> expected; // changes to the healthy outcome
    std::optional<Line> line;                // nullopt: nothing at WARNING or above
    // Allowed, not required: the test accepts these lines when they come and does not fail when
    // one is missing.
    std::vector<std::string> alsoWarned = {}; // further WARNING lines the fault leads to
    // Applies to rows without a verbose line; for the others the line's own level sets the
    // verbosity of the run.
    int verbosity = 30;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the row as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.name;
}

const auto kNoFault = [](Emu::Device&, Emu::Device&) {};
// Name and id are left alone because RunRow copies them from the expected outcome when it finds no
// camera.
const auto kNoDevices = [](Outcome& o) {
    o.devices = 0;
    o.cameraVideoSettings = o.microphoneAudioSettings = 0;
};
// The camera itself is still listed, so devices stays 2 and just its settings go.
const auto kNothingFromCamera = [](Outcome& o) { o.cameraVideoSettings = 0; };
const auto kOneFromCamera = [](Outcome& o) { o.cameraVideoSettings = 1; };
const auto kNothingFromMicrophone = [](Outcome& o) { o.microphoneAudioSettings = 0; };
const auto kOneFromMicrophone = [](Outcome& o) { o.microphoneAudioSettings = 1; };
const auto kSame = [](Outcome&) {};
const std::vector<std::string> kForcedStop = {
    "Session thread still running, force close", "Session thread interrupted on shutdown"};

// Statics of one file are built from top to bottom, and some rows build their text from kCameraId,
// so that string has to stay above the table. A row's name also becomes a test name, with
// everything but letters and digits turned into underscores; two names that differ in punctuation
// alone would collide.
const Row kRows[] = {
    {"healthy machine", kNoFault, std::nullopt, Run::StartUp, kSame, std::nullopt},
    {"task allocator unavailable", kNoFault, Emu::FailurePoint::GetMalloc, Run::StartUp, kSame, std::nullopt},
    // Enumeration.
    {"system device enumerator not created", kNoFault, Emu::FailurePoint::CreateSystemDeviceEnum, Run::Discovery,
        kNoDevices, Verbose(30, "Scanning for directshow video devices done")},
    {"class enumerator not created", kNoFault, Emu::FailurePoint::CreateClassEnumerator, Run::Discovery, kNoDevices,
        Verbose(30, "Scanning for directshow audio devices done")},
    // Names.
    {"friendly name missing", [](Emu::Device& c, Emu::Device&) { c.friendlyNameKind = Emu::FriendlyNameKind::Absent; },
        std::nullopt, Run::Discovery, [](Outcome& o) { o.cameraName = ""; }, Verbose(30, ": " + kCameraId + " found")},
    {"friendly name not a string",
        [](Emu::Device& c, Emu::Device&) { c.friendlyNameKind = Emu::FriendlyNameKind::NotString; }, std::nullopt,
        Run::Discovery, [](Outcome& o) { o.cameraName = ""; }, Verbose(30, ": " + kCameraId + " found")},
    {"display name unreadable", [](Emu::Device& c, Emu::Device&) { c.displayName.reset(); }, std::nullopt,
        Run::Discovery, [](Outcome& o) { o.cameraId = ""; }, Verbose(30, "Cam:  found")},
    // Binding and pins.
    {"moniker does not bind", [](Emu::Device& c, Emu::Device&) { c.bindsFilter = false; }, std::nullopt,
        Run::Discovery, kNothingFromCamera, std::nullopt},
    {"pins not enumerable", [](Emu::Device& c, Emu::Device&) { c.pinsEnumerable = false; }, std::nullopt,
        Run::Discovery, kNothingFromCamera, Verbose(30, "Enumerating pins done")},
    {"pin id unreadable", [](Emu::Device& c, Emu::Device&) { CameraPin(c).id.reset(); }, std::nullopt, Run::Discovery,
        kSame, Verbose(30, "Pin \" - Capture\" found")},
    {"preview pin", [](Emu::Device& c, Emu::Device&) { CameraPin(c).category = Emu::PinCategory::Preview; },
        std::nullopt, Run::Discovery, kNothingFromCamera, Verbose(30, "Skipped")},
    {"pin without property set",
        [](Emu::Device& c, Emu::Device&) { CameraPin(c).category = Emu::PinCategory::NoPropertySet; }, std::nullopt,
        Run::Discovery, kNothingFromCamera, Verbose(30, "Skipped")},
    {"pin category query fails",
        [](Emu::Device& c, Emu::Device&) { CameraPin(c).category = Emu::PinCategory::QueryFails; }, std::nullopt,
        Run::Discovery, kNothingFromCamera, Verbose(30, "Skipped")},
    {"input pin", [](Emu::Device& c, Emu::Device&) { CameraPin(c).direction = Emu::PinDirection::Input; },
        std::nullopt, Run::Discovery, kNothingFromCamera, Verbose(30, "Skipped")},
    {"media types not enumerable", [](Emu::Device& c, Emu::Device&) { CameraPin(c).mediaTypesEnumerable = false; },
        std::nullopt, Run::Discovery, kNothingFromCamera, Verbose(30, "Pin skipped")},
    // Video stream capabilities.
    {"video pin without IAMStreamConfig", [](Emu::Device& c, Emu::Device&) { CameraPin(c).streamConfig.reset(); },
        std::nullopt, Run::Discovery, kNothingFromCamera, Line{google::GLOG_ERROR, "Cannot query IAMStreamConfig"}},
    {"video capability count fails", [](Emu::Device& c, Emu::Device&) { CameraPin(c).streamConfig->countFails = true; },
        std::nullopt, Run::Discovery, kNothingFromCamera, Line{google::GLOG_ERROR, "Cannot get number of capabilities"}},
    {"video GetStreamCaps fails", [](Emu::Device& c, Emu::Device&) { Second(c).fails = true; }, std::nullopt,
        Run::Discovery, kOneFromCamera, Line{google::GLOG_ERROR, "Cannot get stream capability #1"}},
    {"video format type unknown", [](Emu::Device& c, Emu::Device&) { Second(c).formatType = FORMAT_WaveFormatEx; },
        std::nullopt, Run::Discovery, kOneFromCamera, Line{google::GLOG_WARNING, "Cannot get header format #1"}},
    {"video frame interval 0", [](Emu::Device& c, Emu::Device&) { Second(c).maxFrameInterval = 0; }, std::nullopt,
        Run::Discovery, kOneFromCamera, Line{google::GLOG_WARNING, "Invalid frame interval #1"}},
    // Audio stream capabilities.
    {"audio pin without IAMStreamConfig", [](Emu::Device&, Emu::Device& m) { m.pins.front().streamConfig.reset(); },
        std::nullopt, Run::Discovery, kNothingFromMicrophone, Line{google::GLOG_ERROR, "Cannot query IAMStreamConfig"}},
    {"audio capability count fails",
        [](Emu::Device&, Emu::Device& m) { m.pins.front().streamConfig->countFails = true; }, std::nullopt,
        Run::Discovery, kNothingFromMicrophone, Line{google::GLOG_ERROR, "Cannot get number of capabilities"}},
    {"audio capability record too small",
        [](Emu::Device&, Emu::Device& m) { m.pins.front().streamConfig->recordSize = 40; }, std::nullopt,
        Run::Discovery, kNothingFromMicrophone, std::nullopt},
    {"audio GetStreamCaps fails", [](Emu::Device&, Emu::Device& m) { Second(m).fails = true; }, std::nullopt,
        Run::Discovery, kOneFromMicrophone, Line{google::GLOG_ERROR, "Cannot get stream capability #1"}},
    {"audio format type unknown", [](Emu::Device&, Emu::Device& m) { Second(m).formatType = FORMAT_VideoInfo; },
        std::nullopt, Run::Discovery, kOneFromMicrophone, Line{google::GLOG_WARNING, "Unknown format #1"}},
    {"audio format block short", [](Emu::Device&, Emu::Device& m) { Second(m).formatBlockSize = 10; }, std::nullopt,
        Run::Discovery, kOneFromMicrophone, std::nullopt},
    {"audio values outside their ranges", [](Emu::Device&, Emu::Device& m) { Second(m).channelRange = {2, 2}; },
        std::nullopt, Run::Discovery, kOneFromMicrophone, std::nullopt},
    {"audio channel count without a layout",
        [](Emu::Device&, Emu::Device& m) {
            // Count and range move together: 9 within {9, 9} keeps this record clear of the fault
            // in the row above, a count outside its range, and leaves the missing layout as the
            // reason to drop it.
            Second(m).channels = 9;
            Second(m).channelRange = {9, 9};
        },
        std::nullopt, Run::Discovery, kOneFromMicrophone,
        Verbose(20, "can't add audio settings: Unsupported channel count: 9", true)},
    // System settings.
    {"capture graph builder not created", kNoFault, Emu::FailurePoint::CreateCaptureGraphBuilder,
        Run::SystemSettings, [](Outcome& o) { o.systemSettings = 0; }, std::nullopt},
    {"filter graph not created", kNoFault, Emu::FailurePoint::CreateFilterGraph, Run::SystemSettings,
        [](Outcome& o) { o.systemSettings = 2; }, std::nullopt},
    {"SetFiltergraph fails", kNoFault, Emu::FailurePoint::SetFiltergraph, Run::SystemSettings,
        [](Outcome& o) { o.systemSettings = 2; }, std::nullopt},
    {"AddFilter fails", [](Emu::Device& c, Emu::Device&) { c.addFilterFails = true; }, std::nullopt,
        Run::SystemSettings, [](Outcome& o) { o.systemSettings = 2; },
        Line{google::GLOG_WARNING, "Cannot add filter to graph builder: Cam"},
        {"Cam: cannot find crossbar", "Cam: cannot find tv-tuner"}},
    // The microphone's own filter goes into the graph too; its settings were found before.
    {"audio AddFilter fails", [](Emu::Device&, Emu::Device& m) { m.addFilterFails = true; }, std::nullopt,
        Run::SystemSettings, kSame, Line{google::GLOG_WARNING, "Cannot add filter to graph builder: Mic"}},
    {"TV tuner without pages", [](Emu::Device& c, Emu::Device&) { c.tvTuner->pages.reset(); }, std::nullopt,
        Run::SystemSettings, [](Outcome& o) { o.systemSettings = 4; }, Line{google::GLOG_WARNING, "Cam: cannot find tv-tuner"}},
    {"property pages fail", [](Emu::Device& c, Emu::Device&) { c.filterPages = Emu::PropertyPages{true, 1}; },
        std::nullopt, Run::SystemSettings, [](Outcome& o) { o.systemSettings = 4; },
        Line{google::GLOG_WARNING, "Cam: cannot find filter"}},
    {"property frame fails", kNoFault, Emu::FailurePoint::OleCreatePropertyFrame, Run::ShowPages, kSame,
        std::nullopt},
    // Opening and reading.
    {"device refuses to open", [](Emu::Device& c, Emu::Device&) { c.input.refuseOpen = true; }, std::nullopt,
        Run::StartUp, [](Outcome& o) { o.startUp = "error 0"; },
        Line{google::GLOG_ERROR, "Can't open file: unsupported format or file is corrupted (Input/output error)"}},
    // The microphone's packets are stamped past the end of delivery, so the input ends (a read
    // failure) while configuring waits for audio: video was prepared and starts alone.
    {"read fails while configuring",
        [](Emu::Device& c, Emu::Device& m) {
            m.input.firstFrameLateSeconds = 6.0;
            // Delivery stops at 0.5 s on both inputs, and 6.0 s lies well past that, so no audio
            // packet can come first.
            m.input.endAfterSeconds = c.input.endAfterSeconds = 0.5;
        },
        std::nullopt, Run::StartUp, [](Outcome& o) { o.startUp = "started video"; }, Verbose(4000, "Cannot read packet"),
        {}, 4000},
};

// WithParamInterface is added beside the fixture because testing::TestWithParam would bring in a
// second testing::Test base.
class FaultTable : public MachineFixture, public testing::WithParamInterface<Row> {
protected:
    // FFmpeg finds libavdevice's input formats by name only after this registration. The derived
    // suite inherits the function, so either suite can be run alone.
    static void SetUpTestSuite() { avdevice_register_all(); }

    // The lines are held by value because the LogCapture that gathered them ends with RunRow.
    struct Result {
        Outcome outcome;
        std::vector<LogCapture::Line> lines;
    };
    // The row's fault planted and its run made with the glog verbosity given.
    Result RunRow(const Row& row, int verbosity);
};

// Decides both the verbosity of the main run and which rows enter the second suite, so the two
// cannot disagree. An INFO line at level 0 does not count, as it has no lower level to be absent
// from.
bool HasVerboseLine(const Row& row)
{
    return row.line && row.line->severity == google::GLOG_INFO && row.line->level > 0;
}

// False for a row without a line. With prefix set, rfind from position 0 can match just the start
// of the text, so a call stack may follow; otherwise the whole text must match, and "Pin skipped"
// does not pass for "Skipped".
bool IsTheRowsLine(const Row& row, const LogCapture::Line& line)
{
    return row.line && line.severity == row.line->severity &&
        (row.line->prefix ? line.text.rfind(row.line->text, 0) == 0 : line.text == row.line->text);
}

// Turns an outcome into one string, so that a single comparison covers the fields and a failure
// shows both outcomes in full. A field added to Outcome is not compared until it is added here
// too.
std::string Describe(const Outcome& o)
{
    return "devices " + std::to_string(o.devices) + ", camera \"" + o.cameraName + "\" \"" + o.cameraId + "\" with " +
        std::to_string(o.cameraVideoSettings) + " video settings, microphone with " +
        std::to_string(o.microphoneAudioSettings) + " audio settings, " + std::to_string(o.systemSettings) +
        " system settings, start-up " + o.startUp;
}

FaultTable::Result FaultTable::RunRow(const Row& row, int verbosity)
{
    Emu::Device camera = Camera();
    Emu::Device microphone = Microphone();
    row.fault(camera, microphone);
    Machine().AddDevice(camera);
    Machine().AddDevice(microphone);
    if (row.point)
        Emu::SetFailure(*row.point);

    // Started before the first scan, so that enumeration lines are caught as well as those of the
    // session.
    LogCapture log(verbosity);
    // Needed here just for the camera's name and id, in case no camera is found.
    Outcome expected;
    row.expected(expected);
    Outcome actual;
    {
        // The devices and the session live in this inner scope, so they are released before the
        // log is read below and a line written during their release is still caught.
        const auto devices = Quenda::TestSupport::AllDevices(kAudio | kVideo);
        actual.devices = int(devices.size());
        boost::intrusive_ptr<ICaptureDevice> cameraDevice;
        boost::intrusive_ptr<ICaptureDevice> microphoneDevice;
        for (const auto& device : devices) {
            // Matched against the name planted, not kCameraId: the row that resets the display
            // name makes value_or give an empty string, which still finds the camera and lets its
            // empty id be recorded.
            if (device->GetMoniker().GetDisplayName() == camera.displayName.value_or("")) {
                cameraDevice = device;
                actual.cameraName = device->GetName();
                actual.cameraId = device->GetId();
            } else if (device->GetId() == kMicrophoneId) {
                microphoneDevice = device;
            }
        }
        actual.cameraVideoSettings = cameraDevice ? int(cameraDevice->GetSettings(kVideo).size()) : 0;
        actual.microphoneAudioSettings = microphoneDevice ? int(microphoneDevice->GetSettings(kAudio).size()) : 0;
        // A lost camera already shows in the device and settings counts; taking the expected name
        // and id keeps them from adding a difference of their own.
        if (!cameraDevice) {
            actual.cameraName = expected.cameraName;
            actual.cameraId = expected.cameraId;
        }

        // With either device missing the block is skipped, and systemSettings and startUp keep
        // their healthy defaults; the loss then shows in the counts above.
        if (row.run != Run::Discovery && cameraDevice && microphoneDevice) {
            // The session takes the first setting of each device. front() on an empty list is
            // undefined, so a row that goes beyond Discovery must leave each device at least one
            // setting.
            const CaptureUnits units{{cameraDevice, cameraDevice->GetSettings(kVideo).front()},
                {microphoneDevice, microphoneDevice->GetSettings(kAudio).front()}};
            const boost::intrusive_ptr<Proc::IProcessorFactory> factory = Proc::ProcessorFactory::Create();
            const boost::intrusive_ptr<ICaptureSession> session =
                DShow::CreateCaptureSession(CaptureSessionInitializer{units, factory, SteadyCaptureClock::Create()});
            // Counted in each run that has a session, so StartUp rows check the system settings
            // too.
            const auto systemSettings = session->GetSystemSettings();
            actual.systemSettings = int(systemSettings.size());
            // A failure in Show is judged by what it leaves behind: unchanged counts and no line
            // at WARNING or above.
            if (row.run == Run::ShowPages)
                for (const auto& settings : systemSettings)
                    settings->Show();
            if (row.run == Run::StartUp) {
                EventJournal journal;
                RecordingSessionObserver observer(journal);
                session->Start(&observer);
                // Read before Stop, so that an event of the stop cannot pass for the result of the
                // start. Just the first event is compared; later ones are ignored.
                const std::vector<std::string> events = journal.Events();
                actual.startUp = events.empty() ? "nothing" : events.front();
                // The session outlives the observer and the journal, and it was given a bare
                // pointer, so it has to be stopped while both still exist.
                session->Stop();
            }
        }
    }

    return Result{actual, log.Lines()};
}

TEST_P(FaultTable, FaultGivesItsOutcomeAndLine)
{
    const Row& row = GetParam();
    Outcome expected;
    row.expected(expected);
    // A verbose line is looked for at its own level: present there, and (below) absent under it.
    const Result result = RunRow(row, HasVerboseLine(row) ? row.line->level : row.verbosity);
    EXPECT_EQ(Describe(result.outcome), Describe(expected));
    const std::vector<LogCapture::Line>& lines = result.lines;
    if (row.line) {
        // One match is enough; the same line may come several times, for instance once per device.
        const bool found = std::any_of(
            lines.begin(), lines.end(), [&](const LogCapture::Line& line) { return IsTheRowsLine(row, line); });
        EXPECT_TRUE(found) << "no line \"" << row.line->text << "\" at severity " << row.line->severity;
    }
    for (const LogCapture::Line& line : lines) {
        // INFO lines are not held against the row, since a run at verbosity 30 writes them on a
        // healthy machine too.
        if (line.severity < google::GLOG_WARNING)
            continue;
        // Compared whole, without regard to prefix, which the table sets on an INFO line alone.
        const bool isTheLine = row.line && line.severity == row.line->severity && line.text == row.line->text;
        const bool isAlsoWarned = line.severity == google::GLOG_WARNING &&
            std::find(row.alsoWarned.begin(), row.alsoWarned.end(), line.text) != row.alsoWarned.end();
        // Stop comes right after Start: a worker still busy after its join bound is forced to
        // close, which a loaded machine may well show.
        const bool isForcedStop = row.run == Run::StartUp && line.severity == google::GLOG_WARNING &&
            std::find(kForcedStop.begin(), kForcedStop.end(), line.text) != kForcedStop.end();
        EXPECT_TRUE(isTheLine || isAlsoWarned || isForcedStop) << "unexpected line: " << line.text;
    }
}

// Selects by the same test that picks the verbosity, so a new row with a verbose line joins the
// second suite by itself.
std::vector<Row> RowsWithAVerboseLine()
{
    std::vector<Row> rows;
    std::copy_if(std::begin(kRows), std::end(kRows), std::back_inserter(rows), HasVerboseLine);
    return rows;
}

// A suite of its own, because values are attached per suite and this one takes just the rows with
// a verbose line. That is why row.line is read unchecked in its test.
class FaultTableBelowLevel : public FaultTable {};

// A verbose line is written at its level (above) and not one below it.
TEST_P(FaultTableBelowLevel, VerboseLineIsAbsentOneLevelBelow)
{
    const Row& row = GetParam();
    // A line expected at 30 is looked for at 29, the one at 4000 at 3999. The outcome is not
    // compared again here.
    const Result result = RunRow(row, row.line->level - 1);
    for (const LogCapture::Line& line : result.lines)
        EXPECT_FALSE(IsTheRowsLine(row, line)) << "\"" << line.text << "\" written below level " << row.line->level;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, testing::ValuesIn(kRows), [](const testing::TestParamInfo<Row>& info) {
    std::string name;
    // GoogleTest accepts letters, digits and underscores in these names: "video frame interval 0"
    // becomes video_frame_interval_0. The cast is needed because std::isalnum is undefined for a
    // negative char.
    for (const char* c = info.param.name; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});
// The same row names may appear in both suites, as the suite name keeps the full test names apart.
INSTANTIATE_TEST_SUITE_P(Faults, FaultTableBelowLevel, testing::ValuesIn(RowsWithAVerboseLine()), [](const testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

} // namespace
