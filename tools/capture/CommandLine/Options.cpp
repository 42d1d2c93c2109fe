/*
 * Turns the command line into a checked Options value and writes the help texts. One parser knows
 * the options of all commands; ParseOptions then finds the command and refuses options that its
 * set in COMMAND_OPTIONS lacks. Requests for help are answered on the spot and end the process,
 * while mistakes are thrown as UsageError. The order matters: help and version come before the
 * demand for a command, and contradictions are tested after the values they compare have been
 * read.
 */
#include "CommandLine/Options.h"

#include "CommandLine/CommandHelp.h"
#include "CommandLine/ToolError.h"
#include "Output/StandardOutput.h"
#include "Recording/VideoCoding.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>

extern "C" {
#include <libavutil/parseutils.h>
}

namespace Kestrix {
namespace Capture {
namespace {

// Options each command takes beyond the common ones.
const std::map<Command, std::set<std::string>> COMMAND_OPTIONS = {
    {Command::Devices, {"json"}},
    {Command::Record,
        {"output", "overwrite", "no-overwrite", "seconds", "video", "video-format", "audio", "audio-channels",
            "no-video", "no-audio", "default-format", "json", "codec", "crf", "preset", "progress"}},
    {Command::Snapshot, {"output", "overwrite", "no-overwrite", "video", "video-format", "default-format"}},
    {Command::Watch, {"seconds", "json"}},
    {Command::Settings, {"show"}},
    {Command::Profile, {"from-system"}},
    {Command::Help, {}},
};

// Options every command takes.
const std::set<std::string> COMMON_OPTIONS = {"help", "version", "plugin", "profile", "v", "quiet"};

// A timer's interval is an int of milliseconds.
constexpr double MAX_WATCH_SECONDS = std::numeric_limits<int>::max() / 1000;

// Joins the names as "devices, record, ..." for error messages and for the description of the
// command argument.
std::string CommandList()
{
    std::string names;
    for (const CommandHelp& help : CommandHelps())
        names += (names.empty() ? "" : ", ") + std::string(help.name);
    return names;
}

std::string Overview()
{
    std::string text = "Lists, records, snapshots and watches capture devices through the DirectShow back-end plug-in.\n"
                       "The devices are those of an emulated machine (a device profile); their pictures are test\n"
                       "patterns and their sound a tone.\n\nCommands:\n";
    for (const CommandHelp& help : CommandHelps()) {
        std::string synopsis = help.synopsis;
        // Pads to column 32, but leaves at least two spaces before the summary: a synopsis of 29
        // characters grows to 32, one of 31 would grow to 33.
        synopsis.resize(std::max<std::size_t>(synopsis.size() + 2, 32), ' ');
        text += "  " + synopsis + help.summary + "\n";
    }
    text += "\n'help COMMAND' or 'COMMAND --help' shows a command's options with an example.\n"
            "DEVICE is an index in 'devices' order, a device id, a device name or a part of a name (any case)\n"
            "that names one device.";
    return text;
}

// The "Options:" part of a parser's help, for a parser holding only one command's options.
std::string OptionsSection(const QList<QCommandLineOption>& all, const std::set<std::string>& wanted)
{
    // A second parser is filled with the common options and this command's own, so that Qt lays
    // out the option list just as in the general help.
    QCommandLineParser parser;
    for (const QCommandLineOption& option : all) {
        // The sets hold long names, and the long name is the last one given to each option: {"o",
        // "output"} is looked up as "output". An option declared with its short name last would
        // vanish from the command's help.
        const std::string name = option.names().constLast().toStdString();
        if (wanted.count(name) != 0 || COMMON_OPTIONS.count(name) != 0)
            parser.addOption(option);
    }
    const QString help = parser.helpText();
    const int start = help.indexOf("Options:");
    // With no such heading in Qt's text the section is left empty rather than cut at a wrong
    // place.
    return start < 0 ? std::string() : help.mid(start).toStdString();
}

// Prints one command's page and ends the process with the status FinishStandardOutput returns, so
// callers need no return after it.
[[noreturn]] void PrintCommandHelp(const CommandHelp& help, const QList<QCommandLineOption>& all)
{
    std::string summary = help.summary;
    // toupper is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast to unsigned char first.
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    std::string text = "Usage: kestrix-capture " + std::string(help.synopsis) + "\n" + summary + ".\n";
    if (*help.details != '\0')
        text += "\n" + std::string(help.details) + "\n";
    text += "\n" + OptionsSection(all, COMMAND_OPTIONS.at(help.command));
    text += "\nExample:\n  kestrix-capture " + std::string(help.example) + "\n";
    std::fputs(text.c_str(), stdout);
    std::exit(FinishStandardOutput(0));
}

double ParsePositive(const QString& value, const char* option)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !(number > 0) || !std::isfinite(number))
        throw UsageError(std::string("--") + option + " takes a positive number, not '" + value.toStdString() + "'");
    return number;
}

int ParseCount(const QString& value, const char* option)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    // toInt also fails on a fraction or on a value too large for an int, so "2.5" and "3000000000"
    // end here along with 0 and negatives.
    if (!ok || number <= 0)
        throw UsageError(std::string("--") + option + " takes a positive whole number, not '" + value.toStdString() + "'");
    return number;
}

} // namespace

// Splits the text at the first @ and reads the two halves separately: "1280x720@30" gives 1280,
// 720 and the rate 30/1. Throws UsageError for text it cannot read and for a rate that is not
// above 0.
VideoFormatChoice ParseVideoFormat(const std::string& text)
{
    const UsageError bad("--video-format takes SIZE or SIZE@RATE, as 'devices' prints them (e.g. 1280x720@30, "
        "640x480@30000/1001, 1920x1080@29.97, hd720@ntsc), not '" + text + "'");
    const std::size_t at = text.find('@');
    // Without an @, at is npos and substr takes the whole text as the size.
    const std::string size = text.substr(0, at);
    // av_parse_video_size reads each number with strtol into an int, so a long run of digits
    // would wrap around to some other size: only sizes as printed, or FFmpeg's names for them
    // ("2k" and "4k" among them), which never start with digits followed by an x.
    static const QRegularExpression sizeForm("^(?:[0-9]{1,6}x[0-9]{1,6}|(?![0-9]*x)[a-z0-9]+)\\z");
    VideoFormatChoice choice;
    int width = 0;
    int height = 0;
    // The pattern is tested first, so FFmpeg sees only text that passed it. Both patterns here end
    // in \z because $ would also accept a newline after the last character.
    if (!sizeForm.match(QString::fromStdString(size)).hasMatch() || av_parse_video_size(&width, &height, size.c_str()) < 0)
        throw bad;
    choice.width = static_cast<unsigned>(width);
    choice.height = static_cast<unsigned>(height);
    // A size alone leaves the rate fields as they were initialised.
    if (at == std::string::npos)
        return choice;

    const std::string rate = text.substr(at + 1);
    // A fraction as printed is taken exactly (10000000/333333 does not fit FFmpeg's rationals);
    // anything else (29.97, ntsc, film, 30000:1001) is FFmpeg's to read.
    static const QRegularExpression fraction("^([0-9]{1,18})(?:/([0-9]{1,18}))?\\z");
    const QRegularExpressionMatch parts = fraction.match(QString::fromStdString(rate));
    if (parts.hasMatch()) {
        // Up to 18 digits fit a 64-bit integer, so neither conversion can overflow. "30000/1001"
        // gives 30000 and 1001, while "30" has no second group and gets the denominator 1.
        choice.rateNum = parts.captured(1).toLongLong();
        choice.rateDen = parts.capturedLength(2) > 0 ? parts.captured(2).toLongLong() : 1;
    } else {
        AVRational parsed{0, 1};
        // "1280x720@" arrives here with an empty rate, which the fraction pattern does not match,
        // and is refused before FFmpeg is asked.
        if (rate.empty() || av_parse_video_rate(&parsed, rate.c_str()) < 0)
            throw bad;
        choice.rateNum = parsed.num;
        choice.rateDen = parsed.den;
    }
    // The pattern lets zeros through, so "0", "0/1" and "30/0" are caught here; no zero
    // denominator leaves this function.
    if (choice.rateNum <= 0 || choice.rateDen <= 0)
        throw UsageError("--video-format needs a rate above 0, not '" + text + "'");
    return choice;
}

// Returns options for a command whose arguments fit together, or for --version only the flag and
// the plug-in path. It does not return for help, and throws UsageError for the first mistake it
// meets.
Options ParseOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromStdString(Overview()));
    // Lets options follow the command word: in "record -o take.mkv" the -o would otherwise be
    // taken as another positional argument.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption version("version", "Show the version.");
    const QCommandLineOption plugin("plugin", "The plug-in library (default: the one beside the tool).", "PATH");
    const QCommandLineOption profile("profile",
        "A device profile for the emulated machine (default: the file KESTRIX_DEVICE_PROFILE names, else built in).", "FILE");
    const QCommandLineOption verbose("v", "glog verbosity (30: progress, 4000: every packet).", "N");
    const QCommandLineOption json("json", "Print JSON instead of text (watch: one object per line).");
    const QCommandLineOption quiet({"q", "quiet"}, "Print only errors on stderr.");
    const QCommandLineOption output({"o", "output"}, "The file to write.", "FILE");
    const QCommandLineOption overwrite({"y", "overwrite"}, "Replace an existing output file.");
    const QCommandLineOption noOverwrite({"n", "no-overwrite"}, "Refuse an existing output file (the default).");
    const QCommandLineOption seconds({"t", "seconds"}, "How long to record or watch (default: until Ctrl-C).", "N");
    const QCommandLineOption video("video", "The video device (default: the first).", "DEVICE");
    const QCommandLineOption videoFormat("video-format", "The video format, SIZE[@RATE] as 'devices' prints it.", "FORMAT");
    const QCommandLineOption audio("audio", "The audio device (default: the first).", "DEVICE");
    const QCommandLineOption audioChannels("audio-channels", "The audio channel count.", "N");
    const QCommandLineOption noVideo("no-video", "Capture no video.");
    const QCommandLineOption noAudio("no-audio", "Capture no audio.");
    const QCommandLineOption defaultFormat("default-format", "Let the devices choose their formats.");
    const QCommandLineOption show("show", "Open the system settings of this kind.", "KIND");
    const QCommandLineOption fromSystem("from-system", "profile: write this Windows machine's own devices.");
    const QCommandLineOption codec("codec", "The video encoder: ffv1 (default), ffvhuff, utvideo or h264 (libx264).", "NAME");
    const QCommandLineOption crf("crf", "With --codec h264: libx264's quality, 0 (lossless) to 51 (default 23).", "N");
    const QCommandLineOption preset("preset", "With --codec h264: libx264's preset, ultrafast to placebo (default medium).", "P");
    const QCommandLineOption progress("progress",
        "Progress as one JSON object per line, four times a second: 'json' on stderr, or into FILE.", "json|FILE");
    // Help lists the options in this order. Each one must also stand in COMMON_OPTIONS or in a
    // command's set, or the check further down refuses it for every command.
    const QList<QCommandLineOption> all = {help, version, plugin, profile, verbose, quiet, json, output, overwrite,
        noOverwrite, seconds, video, videoFormat, audio, audioChannels, noVideo, noAudio, defaultFormat, show, fromSystem, codec,
        crf, preset, progress};
    parser.addOptions(all);
    parser.addPositionalArgument("command", QString::fromStdString(CommandList() + "."));

    // parse() only reports failure, where process() would print the error and exit by itself; this
    // way the caller gets a UsageError.
    if (!parser.parse(arguments))
        throw UsageError(parser.errorText().toStdString());
    const QStringList positional = parser.positionalArguments();
    // Null for a missing or unknown command. That is not an error yet, since --help and --version
    // work without a command.
    const CommandHelp* named = positional.isEmpty() ? nullptr : FindCommandHelp(positional.front().toStdString());
    // "help record" prints record's page; "help nonsense" and "help record watch" are refused. A
    // bare "help" goes on to the general text below.
    if (named && named->command == Command::Help && positional.size() > 1) {
        const CommandHelp* about = FindCommandHelp(positional[1].toStdString());
        if (!about || positional.size() > 2)
            throw UsageError("'help' takes one command (" + CommandList() + "), not '"
                + positional.mid(1).join(' ').toStdString() + "'");
        PrintCommandHelp(*about, all);
    }
    // "record --help" prints the same page as "help record", before record's missing --output
    // could be complained about.
    if (parser.isSet(help) && named && named->command != Command::Help)
        PrintCommandHelp(*named, all);
    // Reached by --help with no known command, by "help" alone and by "help --help".
    if (parser.isSet(help) || (named && named->command == Command::Help)) {
        // The parser's usage line names the program as it was started (a whole path, often).
        QString text = parser.helpText();
        text.replace(0, text.indexOf('\n'), "Usage: kestrix-capture [options] COMMAND");
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::exit(FinishStandardOutput(0));
    }
    Options options;
    // Returns before a command is demanded, with the plug-in path as the only other field filled
    // in.
    if (parser.isSet(version)) {
        options.version = true;
        options.pluginPath = parser.value(plugin).toStdString();
        return options;
    }

    if (positional.isEmpty())
        throw UsageError("a command is needed: " + CommandList() + " (see --help)");
    if (!named)
        throw UsageError("unknown command '" + positional.front().toStdString() + "' (" + CommandList() + ")");

    options.command = named->command;
    const std::set<std::string>& allowed = COMMAND_OPTIONS.at(options.command);
    // Short names count as their long ones.
    const std::map<std::string, std::string> longNames = {
        {"q", "quiet"}, {"o", "output"}, {"y", "overwrite"}, {"n", "no-overwrite"}, {"t", "seconds"}};
    // optionNames() gives the names as they were typed, so "-t 5" appears as "t" and has to become
    // "seconds" before the sets are searched. A new short name needs an entry in longNames; "h"
    // needs none because help has already ended the process.
    for (const QString& name : parser.optionNames()) {
        std::string key = name.toStdString();
        if (longNames.count(key) != 0)
            key = longNames.at(key);
        if (COMMON_OPTIONS.count(key) != 0)
            continue;
        if (allowed.count(key) == 0)
            throw UsageError("--" + key + " does not apply to '" + positional.front().toStdString() + "'");
    }

    if (options.command == Command::Settings) {
        if (positional.size() != 2)
            throw UsageError("'settings' takes one DEVICE");
        // A DEVICE is kept as typed; whether it names a device is not decided here.
        options.device = positional[1].toStdString();
    } else if (options.command == Command::Devices && positional.size() <= 2) {
        if (positional.size() == 2)
            options.device = positional[1].toStdString();
    } else if (positional.size() > 1) {
        // Names the first surplus argument. "devices" may have one DEVICE, so in "devices 0 1"
        // that is index 2, the "1"; for the other commands it is index 1, right after the command.
        throw UsageError("unexpected argument '" + positional[options.command == Command::Devices ? 2 : 1].toStdString() + "'");
    }

    // value() gives an empty string for an option that was not given, so an empty path means none
    // was chosen.
    options.pluginPath = parser.value(plugin).toStdString();
    options.profilePath = parser.value(profile).toStdString();
    if (parser.isSet(verbose)) {
        bool ok = false;
        options.verbosity = parser.value(verbose).toInt(&ok);
        if (!ok || options.verbosity < 0)
            throw UsageError("-v takes a whole number from 0, not '" + parser.value(verbose).toStdString() + "'");
    }
    options.json = parser.isSet(json);
    options.fromSystem = parser.isSet(fromSystem);
    options.quiet = parser.isSet(quiet);
    options.output = parser.value(output).toStdString();
    options.overwrite = parser.isSet(overwrite);
    // -n on its own changes nothing, as refusing is already the default; it is looked at only to
    // catch the contradiction.
    if (options.overwrite && parser.isSet(noOverwrite))
        throw UsageError("-y/--overwrite contradicts -n/--no-overwrite");
    if (parser.isSet(seconds)) {
        options.seconds = ParsePositive(parser.value(seconds), "seconds");
        // The largest int, 2147483647 ms, divided by 1000 as integers gives 2147483 s, so an
        // accepted time still fits when turned back into milliseconds. Only 'watch' is held to
        // this limit.
        if (options.command == Command::Watch && *options.seconds > MAX_WATCH_SECONDS)
            throw UsageError("--seconds for 'watch' takes at most " + std::to_string(static_cast<long>(MAX_WATCH_SECONDS))
                + " (about 24 days), not '" + parser.value(seconds).toStdString() + "'");
    }
    if (parser.isSet(video))
        options.video = parser.value(video).toStdString();
    if (parser.isSet(videoFormat))
        options.videoFormat = ParseVideoFormat(parser.value(videoFormat).toStdString());
    if (parser.isSet(audio))
        options.audio = parser.value(audio).toStdString();
    if (parser.isSet(audioChannels))
        options.audioChannels = ParseCount(parser.value(audioChannels), "audio-channels");
    options.noVideo = parser.isSet(noVideo);
    options.noAudio = parser.isSet(noAudio);
    options.defaultFormat = parser.isSet(defaultFormat);
    if (parser.isSet(show))
        options.show = parser.value(show).toStdString();
    // Without --codec the field keeps its initial value, which the h264 test below then compares.
    if (parser.isSet(codec)) {
        options.codec = parser.value(codec).toStdString();
        if (!VideoCodecNamed(options.codec))
            throw UsageError("--codec takes " + std::string(VIDEO_CODEC_NAMES) + ", not '" + options.codec + "'");
    }
    if (parser.isSet(crf)) {
        bool ok = false;
        const int value = parser.value(crf).toInt(&ok);
        // Zero is allowed here, unlike in ParseCount, because it is a valid quality.
        if (!ok || value < 0 || value > 51)
            throw UsageError("--crf takes a whole number from 0 to 51, not '" + parser.value(crf).toStdString() + "'");
        options.crf = value;
    }
    if (parser.isSet(preset)) {
        options.preset = parser.value(preset).toStdString();
        if (!IsX264Preset(*options.preset))
            throw UsageError("--preset takes " + std::string(X264_PRESETS) + ", not '" + *options.preset + "'");
    }
    // Tested once all three are read, so their order on the command line does not matter.
    if ((options.crf || options.preset) && options.codec != "h264")
        throw UsageError("--crf and --preset apply to --codec h264 only");
    // Asks the parser rather than options.codec, because the field alone does not tell whether
    // --codec was given.
    if (options.noVideo && parser.isSet(codec))
        throw UsageError("--no-video contradicts --codec");
    if (parser.isSet(progress)) {
        options.progress = parser.value(progress).toStdString();
        // Only an empty value is refused; 'json' and a file name are both passed on as text, to be
        // told apart by whoever uses the field.
        if (options.progress->empty())
            throw UsageError("--progress takes 'json' or a FILE");
    }

    // An explicitly empty name, as in -o "", counts as missing too.
    if ((options.command == Command::Record || options.command == Command::Snapshot) && options.output.empty())
        throw UsageError("'" + positional.front().toStdString() + "' needs --output FILE");
    if (options.noVideo && options.noAudio)
        throw UsageError("--no-video and --no-audio leave nothing to record");
    // Tests whether the options were given, not what they hold, so even an empty --video
    // conflicts. Only 'record' gets this far with --no-video, since the other commands' sets lack
    // it.
    if (options.noVideo && (options.video || options.videoFormat))
        throw UsageError("--no-video contradicts --video/--video-format");
    if (options.noAudio && (options.audio || options.audioChannels))
        throw UsageError("--no-audio contradicts --audio/--audio-channels");
    // --video and --audio remain allowed with --default-format: they pick the device, not its
    // format.
    if (options.defaultFormat && (options.videoFormat || options.audioChannels))
        throw UsageError("--default-format contradicts --video-format/--audio-channels");
    return options;
}

} // namespace Capture
} // namespace Kestrix
