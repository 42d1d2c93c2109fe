#include <glog/logging.h>
#include <gtest/gtest.h>

// Shared main of the suites: glog writes to stderr only, never to files.
int main(int argc, char** argv)
{
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(argv[0]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
