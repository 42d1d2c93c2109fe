/*
 * Holds one table of the tool's commands and looks commands up in it by name. The option parser
 * uses the lookup to turn the typed word into a Command value, and walks the same table to build
 * the general help and the lists of names in error messages. A new entry also needs its set of
 * options in COMMAND_OPTIONS, which is read with at() and throws when the command is absent.
 */
#include "CommandLine/CommandHelp.h"

namespace Kestrix {
namespace Capture {

const std::vector<CommandHelp>& CommandHelps()
{
    // Built on the first call and kept until the program ends, so references and pointers into it
    // stay valid. Help lists the commands in this order. PrintCommandHelp capitalises a summary's
    // first letter and adds the full stop, so a summary is written without either and must not be
    // empty.
    static const std::vector<CommandHelp> helps = {
        {Command::Devices, "devices", "devices [DEVICE] [--json]",
            "every device (or the one DEVICE names) with its formats and system settings",
            "Rates show as a decimal beside the exact fraction, \"29.97 (30000/1001)\"; either form can be given\n"
            "to --video-format.",
            "devices --json"},
        {Command::Record, "record", "record -o FILE [options]",
            "capture into a Matroska (.mkv), NUT (.nut) or MP4 (.mp4) file: FFV1 or --codec video, PCM audio",
            "Takes the first video and the first audio device in their first (largest) format unless told\n"
            "otherwise, and records until --seconds have passed or Ctrl-C (a second Ctrl-C exits at once).\n"
            "An existing FILE is replaced only with -y; '-o -' writes to standard output. The progress line\n"
            "on stderr shows the seconds, video frames and fps, the audio seconds, late frames and dropped\n"
            "objects.",
            "record -o take.mkv -t 10 --video \"webcam\" --video-format 1280x720@30"},
        {Command::Snapshot, "snapshot", "snapshot -o FILE [options]", "the first delivered video frame as a PNG or JPEG (.png, .jpg)",
            "", "snapshot -o still.png --video-format 1920x1080"},
        {Command::Watch, "watch", "watch [--seconds N] [--json]", "print devices present, found and lost as it happens",
            "With --json each event is one JSON object on a line of its own, the device with its formats.",
            "watch --json --seconds 60"},
        {Command::Settings, "settings", "settings DEVICE [--show KIND]", "list or open a device's system settings",
            "KIND is a kind the list shows: filter, crossbar, \"second crossbar\" or tv-tuner.", "settings 0 --show filter"},
        {Command::Profile, "profile", "profile [--from-system]", "print the built-in device profile, to start a machine of your own from",
            "On Windows, --from-system writes the machine's own DirectShow devices instead, as a profile the\n"
            "emulated machine replays (to report a camera as a file).",
            "profile > machine.json"},
        {Command::Help, "help", "help [COMMAND]", "this overview, or one command's options and an example", "",
            "help record"},
    };
    return helps;
}

// Compares the whole name, case included: 'Record' or 'rec' finds nothing.
const CommandHelp* FindCommandHelp(const std::string& name)
{
    for (const CommandHelp& help : CommandHelps()) {
        if (name == help.name)
            return &help;
    }
    return nullptr;
}

} // namespace Capture
} // namespace Kestrix
