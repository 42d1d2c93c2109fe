#pragma once

#include <stdexcept>
#include <string>

namespace Kestrix {
namespace Capture {

// A command line the tool cannot act on: exit code 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// A failure while running (device, format, file, profile): exit code 1.
class RunError : public std::runtime_error {
public:
    explicit RunError(const std::string& message) : std::runtime_error(message) {}
};

// Ctrl-C or SIGTERM ended a wait before anything was recorded: the exit code is the signal's.
class Interrupted : public RunError {
public:
    explicit Interrupted(const std::string& message) : RunError(message) {}
};

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_RUN_FAILURE = 1;

} // namespace Capture
} // namespace Kestrix
