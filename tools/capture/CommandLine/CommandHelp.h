#pragma once

#include "CommandLine/Options.h"

#include <string>
#include <vector>

namespace Kestrix {
namespace Capture {

// What 'help COMMAND' and 'COMMAND --help' say besides the options the command takes.
struct CommandHelp {
    Command command;
    const char* name;
    const char* synopsis; // after the program's name
    const char* summary;  // one line, also in the overview
    const char* details;  // may be empty
    const char* example;  // a command line after the program's name
};

const std::vector<CommandHelp>& CommandHelps();
// Null when name is no command.
const CommandHelp* FindCommandHelp(const std::string& name);

} // namespace Capture
} // namespace Kestrix
