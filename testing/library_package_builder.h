// Packages built for tests with the package library itself, as the authoring tools build them.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testing_support {

// Builds `package` (making its folder) from `members` (file name -> bytes), written to `scratch`
// first. Fails the current test (gtest ASSERT) when the library refuses a step.
void BuildPackage(const std::filesystem::path& package,
                  const std::map<std::string, std::string>& members,
                  const std::filesystem::path& scratch);

// A description file ("pkg.spn") naming `entry`, with a "[2.0]" section holding `section`
// (UTF-8, written in GB18030 as authoring tools do) when it is not empty.
std::string Description(const std::string& entry, const std::string& section);

}  // namespace testing_support
