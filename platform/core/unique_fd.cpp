// Closing of owned file descriptors.
#include "platform/core/unique_fd.h"

#include <unistd.h>

namespace platform {

void UniqueFd::Reset(int fd) {
  // close(2) is not retried on EINTR: on Linux the descriptor is released whatever it reports.
  if (m_fd >= 0 && m_fd != fd) ::close(m_fd);
  m_fd = fd;
}

bool UniqueFd::Close() {
  if (m_fd < 0) return false;
  return ::close(std::exchange(m_fd, -1)) == 0;
}

}  // namespace platform
