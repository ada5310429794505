// Fixtures of the viewer's tests.
#include "meridoc/tests/viewer_fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pkg/pkg.h"
#include "platform/core/code_page.h"

namespace meridoc::testing {

using testing_support::WriteFileBytes;

void BuildPackage(const fs::path& package, const std::map<std::string, std::string>& members,
                  const fs::path& scratch) {
  fs::create_directories(scratch);
  void* handle = PKG_BuildPack(package.c_str());
  ASSERT_NE(handle, nullptr) << PKG_GetLastErrorMsg();
  for (const auto& [name, bytes] : members) {
    const fs::path source = scratch / name;
    WriteFileBytes(source, bytes);
    ASSERT_EQ(PKG_AddToPack(handle, source.c_str(), -1), 1)
        << name << ": " << PKG_GetLastErrorMsg();
  }
  ASSERT_EQ(PKG_ClosePack(handle, 0), 1) << PKG_GetLastErrorMsg();
}

std::string Description(const std::string& entry, const std::string& section) {
  std::string text = "[Main]\r\nMain.Entry=" + entry + "\r\n";
  if (!section.empty()) text += "[2.0]\r\n" + section;
  return platform::ConvertText(text, "UTF-8", "GB18030").value_or("conversion failed");
}

UserRootFixture::UserRootFixture()
    : m_home("QELDA_HOME", (m_dir.Path() / "home").string()),
      m_tmp("TMPDIR", (m_dir.Path() / "tmp").string()),
      m_runtime("XDG_RUNTIME_DIR", (m_dir.Path() / "run").string()),
      m_codePage("QELDA_ANSI_CODEPAGE", "GB18030") {
  fs::create_directories(m_dir.Path() / "run");
  fs::create_directories(m_dir.Path() / "tmp");
  chmod((m_dir.Path() / "run").c_str(), 0700);
}

}  // namespace meridoc::testing
