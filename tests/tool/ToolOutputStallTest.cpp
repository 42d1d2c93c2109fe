// -t ends a recording whatever its output is doing: a pipe whose reader stopped reading, a FIFO
// nobody opened. The run ends with what was written, counts what never went out as dropped and
// exits 1.

#include "ToolProcess.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace ToolTesting;

namespace {


// The tool with its stdout on the given descriptor and stderr in a file; its exit code, or -1
// when it had not ended after the bound (then killed).
int RunWithStdout(const QStringList& arguments, int out, const QString& errPath, int boundSeconds)
{
    std::vector<std::string> strings{KESTRIX_CAPTURE_PATH};
    for (const QString& argument : arguments)
        strings.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.toLocal8Bit().constData(),
        O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, KESTRIX_CAPTURE_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0)
        return -1;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > bound) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ToolOutputStall : public ToolFixture {
protected:
    void SetUp() override { SaveProfile("machine.json", CameraAndMicrophone("Stall", 2)); }
};

// The bound on each run is generous for a loaded machine; what matters is that the run ends at
// all (before, a stalled pipe held it until Ctrl-C).
constexpr int BOUND_S = 60;

TEST_F(ToolOutputStall, MinusTEndsARecordingIntoAPipeNobodyEmpties)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    // The smallest pipe: the header and a frame fill it, and nothing is read from then on.
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    const QString err = dir.filePath("err.txt");
    const int code = RunWithStdout({"record", "-o", "-", "-t", "2", "--profile", profile}, ends[1], err, BOUND_S);
    ::close(ends[1]);
    // Something went out before the pipe filled: a Matroska header.
    char head[4] = {};
    EXPECT_EQ(::read(ends[0], head, sizeof head), 4);
    EXPECT_EQ(QByteArray(head, 4), QByteArray("\x1A\x45\xDF\xA3", 4));
    ::close(ends[0]);
    const QByteArray text = ReadAll(err);
    ASSERT_NE(code, -1) << "the run did not end: " << text.toStdString();
    EXPECT_EQ(code, 1) << text.toStdString();
    EXPECT_TRUE(text.contains("nobody reads the output")) << text.toStdString();
    EXPECT_TRUE(text.contains("the output stopped taking them")) << text.toStdString();
    // What never went out is counted, of both kinds.
    const QRegularExpressionMatch counts =
        QRegularExpression("([0-9]+) video frames and ([0-9]+) audio packets dropped").match(QString::fromUtf8(text));
    ASSERT_TRUE(counts.hasMatch()) << text.toStdString();
    EXPECT_GT(counts.captured(1).toInt(), 0);
    EXPECT_GT(counts.captured(2).toInt(), 0);
}

TEST_F(ToolOutputStall, MinusTEndsARecordingIntoAFifoNobodyOpens)
{
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const ToolRun run = RunTool({"record", "-o", fifo, "-t", "2", "--profile", profile}, {}, BOUND_S * 1000);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("no reader opened the FIFO before the recording ended")) << run.err.toStdString();
    // The FIFO is the user's: still there, still a FIFO.
    struct stat info {};
    ASSERT_EQ(::stat(fifo.toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

} // namespace
