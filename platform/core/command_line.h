// A program's command line as UTF-8 text, whatever the system hands the program.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name, in UTF-8. On Windows the narrow argv is in the ANSI
// code page and loses what it cannot hold, so the wide command line is read instead.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace platform
