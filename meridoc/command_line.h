// The viewer's single command-line argument: a path, or "-f" path "-t" text (how some programs
// start the viewer with a material and a title of their own).
#pragma once

#include <string>
#include <string_view>

namespace meridoc {

// The file named by `argument`. An argument that names an existing file or folder as a whole is
// that path: the file manager passes real paths such as ".../my-files/x-tests/a.pkg", which the
// "-f"/"-t" rule would cut up. Otherwise, with "-f" in it, the file is the text after the first
// "-f" up to the one separator before the first "-t", with trailing blanks removed; the text
// after "-t" has no effect, and without a "-t" after "-f" the file is empty. Without "-f" the
// whole argument is the file.
std::string ParseCommandLine(std::string_view argument);

}  // namespace meridoc
