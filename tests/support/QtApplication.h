#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace Quenda {
namespace TestSupport {

// The Qt application of a suite whose objects need a Qt event loop on the suite's main thread
// (the device monitor's timer). Register one per suite:
//   testing::AddGlobalTestEnvironment(new QtApplication("monitor_tests"));
class QtApplication : public testing::Environment {
public:
    explicit QtApplication(const char* suite)
    {
        qstrncpy(name, suite, sizeof(name));
    }
    void SetUp() override { application = new QCoreApplication(argc, argv); }
    void TearDown() override { delete application; }

private:
    int argc = 1;
    char name[32] = {};
    char* argv[2] = {name, nullptr};
    QCoreApplication* application = nullptr;
};

// Runs this thread's Qt event loop until done() holds; false when the limit ran out first. The
// loop wakes at least every 50 ms to test done(), whatever events come.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace TestSupport
} // namespace Quenda
