// The one owner of a POSIX file descriptor: move-only, closes exactly once.
#pragma once

#include <utility>

namespace platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  // Gives up ownership: the caller closes the descriptor returned.
  int Release() { return std::exchange(m_fd, -1); }
  // Closes the descriptor held, if any, and takes fd.
  void Reset(int fd = -1);
  // Closes now and reports whether close(2) succeeded: it can report a late write error. Closed
  // either way afterwards; false when nothing was open.
  bool Close();

 private:
  int m_fd = -1;
};

}  // namespace platform
