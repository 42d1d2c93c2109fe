#pragma once

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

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

} // namespace TestSupport
} // namespace Quenda
