// pkgtool describe: writes or replaces the "[2.0]" section of a package's description file.
#pragma once

#include <optional>

namespace pkgtool {

// Runs "pkgtool [--log] describe PACKAGE [--subject S] [--title T] [--type T] [--keywords K]
// [--text D]" and returns its exit status; nullopt when the command line is another command's.
std::optional<int> RunDescribeCommand(int argc, char** argv);

}  // namespace pkgtool
