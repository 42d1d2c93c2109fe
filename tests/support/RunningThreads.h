#pragma once

// Which threads of this process are still running: for a check that whatever was opened after
// a snapshot left no thread of its own behind when it closed. Linux only (/proc/self/task);
// header-only so that the fuzzers, which link no test support, share it.
//
// A joined thread may still be listed: pthread_join returns once the thread has left its
// function and the kernel has cleared its id for the joiner, but the kernel lists the thread
// (in /proc/self/task and in the status's thread count) until it has finished its exit, and on
// a loaded machine that can come well after the join returned. Such a thread carries the
// kernel's exiting flag from the start of its exit, so it is told apart by that flag and not
// by waiting: a thread without it is still running code.

#include <dirent.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Quenda {
namespace TestSupport {

// The ids of the process's threads now; empty when /proc cannot be read.
inline std::set<pid_t> ThreadIds()
{
    std::set<pid_t> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return ids;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.')
            ids.insert(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)));
    closedir(tasks);
    return ids;
}

// Each thread not in before that is still running, as "id "name" (state)".
inline std::vector<std::string> ThreadsStillRunning(const std::set<pid_t>& before)
{
    // PF_EXITING: set as a thread enters its exit, before its id is cleared for a joiner.
    constexpr unsigned long kExitingFlag = 0x4;
    std::vector<std::string> running;
    for (const pid_t id : ThreadIds()) {
        if (before.count(id) != 0)
            continue;
        std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
        std::string line;
        // Unreadable: the kernel finished with it after the listing.
        if (!stat || !std::getline(stat, line))
            continue;
        // "id (name) state ppid pgrp session tty tpgid flags ...": the name may hold spaces and
        // parentheses, so the fields after it are counted from its last ')'.
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream fields(line.substr(close + 1));
        char state = '?';
        long skipped = 0;
        unsigned long flags = 0;
        fields >> state >> skipped >> skipped >> skipped >> skipped >> skipped >> flags;
        if (fields && (flags & kExitingFlag) != 0)
            continue;
        running.push_back(std::to_string(id) + " \"" + line.substr(open + 1, close - open - 1) + "\" (" + state + ")");
    }
    return running;
}

} // namespace TestSupport
} // namespace Quenda
