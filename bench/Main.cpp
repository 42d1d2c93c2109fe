// kestrix-bench: every benchmark in one run, then one table of the figures side by side.
// Progress goes to stderr, the table to stdout. Google Benchmark's own flags apply
// (--benchmark_filter=video/ to run a part).

#include "support/BenchRegistry.h"
#include "support/Results.h"

#include <benchmark/benchmark.h>
#include <glog/logging.h>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/log.h>
}

#include <csignal>
#include <iostream>

int main(int argc, char** argv)
{
    // A peer tool that quits early must not take the benchmark with it.
    std::signal(SIGPIPE, SIG_IGN);
    google::InitGoogleLogging(argv[0]);
    // Log lines reach the sinks the start-up benchmark listens with, and nowhere else.
    FLAGS_logtostderr = false;
    FLAGS_stderrthreshold = google::GLOG_FATAL;
    for (int severity = google::GLOG_INFO; severity < google::NUM_SEVERITIES; ++severity)
        google::SetLogDestination(severity, "");
    av_log_set_level(AV_LOG_ERROR);
    avdevice_register_all();

    using namespace Quenda::Bench;
    RegisterVideoPathBenchmarks();
    RegisterJpegPathBenchmarks();
    RegisterToolPeerBenchmarks();
    RegisterAudioPathBenchmarks();
    RegisterCaptureBenchmarks();
    RegisterRecordingBenchmarks();
    RegisterStartUpBenchmarks();
    RegisterDiscoveryBenchmarks();
    RegisterProcessStartBenchmarks();
    RegisterProfileShareBenchmarks();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::cout << "\n";
    PrintTable(reporter, std::cout);
    return 0;
}
