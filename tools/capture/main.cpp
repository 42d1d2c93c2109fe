#include "Commands.h"
#include "EmulatedMachine.h"
#include "Interrupt.h"
#include "Options.h"
#include "PluginHost.h"
#include "ToolError.h"

#include <QCoreApplication>
#include <glog/logging.h>

#include <cstdio>
#include <exception>

extern "C" {
#include <libavutil/log.h>
}

using namespace Kestrix::Capture;

int main(int argc, char** argv)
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
        }
    } catch (const std::exception& error) {
        const std::string what = error.what();
        // The plug-in's own errors carry a call stack after the first line; the user needs the first.
        std::fprintf(stderr, "kestrix-capture: %s\n", what.substr(0, what.find('\n')).c_str());
        return EXIT_RUN_FAILURE;
    }
    return EXIT_RUN_FAILURE;
}
