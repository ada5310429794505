// The elapsed-time line of pkgtool. It runs on its own thread and never calls the library.
#include "pkg/tool/progress_indicator.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace pkgtool {

namespace {

// Nothing is printed for work that ends within this period.
constexpr auto kQuietPeriod = std::chrono::seconds(1);
constexpr auto kRefresh = std::chrono::milliseconds(250);

}  // namespace

ProgressIndicator::ProgressIndicator(std::string label) : m_label(std::move(label)) {
  // The thread starts only when standard error is a terminal. Otherwise m_thread is not joinable
  // and the destructor returns at once.
  if (isatty(STDERR_FILENO)) m_thread = std::thread([this] { Run(); });
}

ProgressIndicator::~ProgressIndicator() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard lock(m_mutex);
    // m_stop is set under the mutex, so Run cannot check the predicate and then miss the
    // notification before it waits.
    m_stop = true;
  }
  m_stopped.notify_all();
  m_thread.join();
  // m_shown is read only after join, so it is not raced. "\r\033[K" moves to the start of the line
  // and erases it.
  if (m_shown) std::fprintf(stderr, "\r\033[K");
}

void ProgressIndicator::Run() {
  static constexpr char kSpinner[] = {'|', '/', '-', '\\'};
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock lock(m_mutex);
  // Returns without printing if the destructor stops it within the quiet period.
  if (m_stopped.wait_for(lock, kQuietPeriod, [this] { return m_stop; })) return;
  // The lock is held while printing and released only inside wait_for, which gives the destructor
  // its chance to set m_stop.
  for (unsigned tick = 0; !m_stop; ++tick) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    std::fprintf(stderr, "\r%s %c %lld s", m_label.c_str(), kSpinner[tick % 4],
                 static_cast<long long>(seconds.count()));
    std::fflush(stderr);
    m_shown = true;
    m_stopped.wait_for(lock, kRefresh, [this] { return m_stop; });
  }
}

}  // namespace pkgtool
