// A private per-user root for one test of a desktop program: its registry store and drive
// folders, its temporary folder and its runtime folder (instance sockets) all under one fresh
// temporary folder, with the GB18030 code page.
#pragma once

#include <filesystem>

#include "testing/temp_dir.h"

namespace testing_support {

class UserRootFixture {
 public:
  UserRootFixture();
  const std::filesystem::path& Root() const { return m_dir.Path(); }

 private:
  TempDir m_dir;
  ScopedEnv m_home;
  ScopedEnv m_tmp;
  ScopedEnv m_runtime;
  ScopedEnv m_codePage;
};

}  // namespace testing_support
