#pragma once

#include <QStringList>

#include <optional>
#include <string>

namespace Kestrix {
namespace Capture {

enum class Command { Devices, Record, Snapshot, Watch, Settings, Profile, Help };

struct VideoFormatChoice {
    unsigned width = 0;
    unsigned height = 0;
    // 0/0 when no rate was given: the settings' current rate is kept.
    long long rateNum = 0;
    long long rateDen = 0;
};

struct Options {
    Command command = Command::Devices;
    std::string pluginPath;
    std::string profilePath;
    int verbosity = 0;
    bool json = false;
    bool version = false;
    // -q: only errors reach stderr.
    bool quiet = false;

    std::string output;
    // -y replaces an existing output; -n (the default) refuses it.
    bool overwrite = false;
    std::optional<double> seconds;
    std::optional<std::string> video;
    std::optional<VideoFormatChoice> videoFormat;
    std::optional<std::string> audio;
    std::optional<int> audioChannels;
    bool noVideo = false;
    bool noAudio = false;
    bool defaultFormat = false;
    // record: the video encoder and libx264's settings.
    std::string codec = "ffv1";
    std::optional<int> crf;
    std::optional<std::string> preset;

    // profile --from-system: the machine's own devices (Windows).
    bool fromSystem = false;
    // --progress: "json" for JSON lines on stderr, else the file to write them to.
    std::optional<std::string> progress;

    // settings DEVICE [--show KIND]; devices [DEVICE] (empty: every device)
    std::string device;
    std::optional<std::string> show;
};

// Parses the tool's arguments (argv[0] included). Throws UsageError naming the option at fault.
// --help and 'help' print and exit themselves; --version sets version and leaves the rest to main,
// which knows the plug-in.
Options ParseOptions(const QStringList& arguments);

// "WxH" or "WxH@RATE" as 'devices' prints them; sizes and rates also as FFmpeg reads them
// (hd720, 29.97, ntsc, film). The rate is matched against the offered ones later.
VideoFormatChoice ParseVideoFormat(const std::string& text);

} // namespace Capture
} // namespace Kestrix
