// Building test packages through the package library's exports.
#include "testing/library_package_builder.h"

#include <gtest/gtest.h>

#include "pkg/pkg.h"
#include "platform/core/code_page.h"
#include "testing/temp_dir.h"

namespace testing_support {

void BuildPackage(const std::filesystem::path& package,
                  const std::map<std::string, std::string>& members,
                  const std::filesystem::path& scratch) {
  // The scratch folder must exist first, because each member is written there before it is added.
  std::filesystem::create_directories(scratch);
  if (package.has_parent_path()) std::filesystem::create_directories(package.parent_path());
  void* handle = PKG_BuildPack(package.c_str());
  ASSERT_NE(handle, nullptr) << PKG_GetLastErrorMsg();
  for (const auto& [name, bytes] : members) {
    // Each member travels through a file in scratch that is named after it, so member names must
    // be valid file names there.
    const std::filesystem::path source = scratch / name;
    WriteFileBytes(source, bytes);
    ASSERT_EQ(PKG_AddToPack(handle, source.c_str(), -1), 1)
        << name << ": " << PKG_GetLastErrorMsg();
  }
  // The pack is written out only on close, and success is the return value 1.
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1) << PKG_GetLastErrorMsg();
}

std::string Description(const std::string& entry, const std::string& section) {
  std::string text = "[Main]\r\nMain.Entry=" + entry + "\r\n";
  if (!section.empty()) text += "[2.0]\r\n" + section;
  // A failed conversion yields the literal text "conversion failed" instead of throwing, so the
  // test goes on with a description that names no entry.
  return platform::ConvertText(text, "UTF-8", "GB18030").value_or("conversion failed");
}

}  // namespace testing_support
