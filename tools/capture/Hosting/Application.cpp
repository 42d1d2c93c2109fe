#include "Hosting/Application.h"

#include "CommandLine/Options.h"
#include "CommandLine/TextEscape.h"
#include "CommandLine/ToolError.h"
#include "Commands/Commands.h"
#include "Hosting/EmulatedMachine.h"
#include "Hosting/Interrupt.h"
#include "Hosting/PluginHost.h"
#include "Hosting/SystemProfile.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <glog/logging.h>

#include <cstdio>
#include <exception>
#include <iostream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace Kestrix {
namespace Capture {
namespace {

std::string LibraryVersion(const char* name, unsigned version)
{
    return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(version)) + "." + std::to_string(AV_VERSION_MINOR(version))
        + "." + std::to_string(AV_VERSION_MICRO(version));
}

// The versions are those of the libraries loaded into this process, which the plug-in shares.
int PrintVersion(const Options& options)
{
    std::cout << "kestrix-capture " << KESTRIX_VERSION << "\nFFmpeg " << av_version_info() << ": "
              << LibraryVersion("libavutil", avutil_version()) << ", " << LibraryVersion("libavcodec", avcodec_version())
              << ", " << LibraryVersion("libavformat", avformat_version()) << ", "
              << LibraryVersion("libavdevice", avdevice_version()) << ", " << LibraryVersion("libavfilter", avfilter_version())
              << ", " << LibraryVersion("libswscale", swscale_version()) << std::endl;
    try {
        const PluginHost host(options.pluginPath.empty() ? PluginHost::DefaultPluginPath() : options.pluginPath);
        std::cout << "plug-in: " << host.LibraryFile() << std::endl;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrix-capture: %s\n", EscapeText(error.what()).c_str());
        return EXIT_RUN_FAILURE;
    }
    return 0;
}

// A script that asked for JSON reads a failure as JSON too: one object with the error, where the
// command's JSON would have gone, beside the line on stderr.
void PrintJsonFailure(const Options& options, const std::string& message)
{
    if (!options.json)
        return;
    const QJsonObject failure{{"error", QString::fromStdString(message)}};
    const std::string text = QJsonDocument(failure).toJson(QJsonDocument::Compact).toStdString();
    if (options.command == Command::Record && options.output == "-")
        std::cerr << text << std::endl;
    else
        std::cout << text << std::endl;
}

} // namespace

int RunTool(int argc, char** argv)
{
    // Before any thread exists, so that every thread leaves the signals to the one that waits.
    InstallInterruptHandler();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("kestrix-capture");
    QCoreApplication::setApplicationVersion(KESTRIX_VERSION);

    Options options;
    try {
        options = ParseOptions(QCoreApplication::arguments());
    } catch (const UsageError& error) {
        std::fprintf(stderr, "kestrix-capture: %s\n", error.what());
        return EXIT_USAGE;
    }

    // The plug-in's log goes to stderr: its errors always, everything once -v asks for it.
    FLAGS_logtostderr = true;
    FLAGS_v = options.verbosity;
    FLAGS_minloglevel = options.verbosity > 0 ? google::GLOG_INFO : google::GLOG_ERROR;
    av_log_set_level(options.verbosity >= 30 ? AV_LOG_INFO : AV_LOG_ERROR);
    google::InitGoogleLogging(argv[0]);

    if (options.version)
        return PrintVersion(options);
    if (options.command == Command::Profile && options.fromSystem) {
        try {
            std::cout << SystemProfileText();
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "kestrix-capture: %s\n", error.what());
            return EXIT_RUN_FAILURE;
        }
    }
    if (options.command == Command::Profile) {
#ifdef _WIN32
        std::fprintf(stderr, "kestrix-capture: device profiles are for the emulated machine; on Windows the devices are the system's\n");
        return EXIT_RUN_FAILURE;
#else
        std::cout << BuiltInProfileText();
        return 0;
#endif
    }
    try {
        LoadDeviceProfile(options.profilePath);
        PluginHost host(options.pluginPath.empty() ? PluginHost::DefaultPluginPath() : options.pluginPath);
        switch (options.command) {
        case Command::Devices:
            return RunDevices(host, options);
        case Command::Record:
            return RunRecord(host, options);
        case Command::Snapshot:
            return RunSnapshot(host, options);
        case Command::Watch:
            return RunWatch(host, options);
        case Command::Settings:
            return RunSettings(host, options);
        case Command::Profile:
        case Command::Help:
            break;
        }
    } catch (const Interrupted& interrupted) {
        std::fprintf(stderr, "kestrix-capture: %s\n", interrupted.what());
        PrintJsonFailure(options, interrupted.what());
        return InterruptExitCode();
    } catch (const std::exception& error) {
        const std::string what = error.what();
        // The plug-in's own errors carry a call stack after the first line; the user needs the
        // first. Names in it (a file's, a profile's) are shown as text output shows names.
        const std::string line = EscapeText(what.substr(0, what.find('\n')));
        std::fprintf(stderr, "kestrix-capture: %s\n", line.c_str());
        PrintJsonFailure(options, line);
        return EXIT_RUN_FAILURE;
    }
    return EXIT_RUN_FAILURE;
}

} // namespace Capture
} // namespace Kestrix
