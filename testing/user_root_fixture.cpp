// Setting up and restoring a test's private per-user root.
#include "testing/user_root_fixture.h"

#include <sys/stat.h>

namespace testing_support {

UserRootFixture::UserRootFixture()
    : m_home("QELDA_HOME", (m_dir.Path() / "home").string()),
      m_tmp("TMPDIR", (m_dir.Path() / "tmp").string()),
      m_runtime("XDG_RUNTIME_DIR", (m_dir.Path() / "run").string()),
      m_codePage("QELDA_ANSI_CODEPAGE", "GB18030") {
  std::filesystem::create_directories(m_dir.Path() / "run");
  std::filesystem::create_directories(m_dir.Path() / "tmp");
  // Qt and the instance registry refuse a runtime folder others could enter.
  chmod((m_dir.Path() / "run").c_str(), 0700);
}

}  // namespace testing_support
