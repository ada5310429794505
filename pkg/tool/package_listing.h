// What pkgtool shows about a package: its members and its description.
#pragma once

#include <string>

namespace pkgtool {

// Prints the layout and one line per member to standard output. Returns false (after printing
// what could be read) with a message in error when the package cannot be read or is damaged.
bool ListPackage(const std::string& packagePath, std::string& error);

// The description of a package: Main.Entry, and the title and subject of its "[2.0]" section.
struct Description {
  std::string entry;
  std::string title;
  std::string subject;
};

// Reads a pkg.spn text (already UTF-8).
Description ParseDescription(const std::string& text);

}  // namespace pkgtool
