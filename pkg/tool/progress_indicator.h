// A line on the terminal that shows how long a long operation has been running. Shown only when
// standard error is a terminal and the work takes more than a second.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace pkgtool {

class ProgressIndicator {
 public:
  explicit ProgressIndicator(std::string label);
  ~ProgressIndicator();  // stops and clears the line
  ProgressIndicator(const ProgressIndicator&) = delete;
  ProgressIndicator& operator=(const ProgressIndicator&) = delete;

 private:
  void Run();

  std::string m_label;
  std::mutex m_mutex;
  std::condition_variable m_stopped;
  bool m_stop = false;
  bool m_shown = false;
  std::thread m_thread;
};

}  // namespace pkgtool
