// "CurActive" in the viewer's registry key: how many packages viewer controls are showing, shared
// by every control of the user in any process. Browsing counts up, destruction counts down, and
// the first control of a session starts again from 0. Any value other than empty or decimal text
// is refused where it is read, and the counter is then left alone.
#pragma once

#include <optional>
#include <string>

namespace sorvane {

inline constexpr int kMaxActivePackages = 3;

// A read of the counter: its value, or the text that is not a number.
struct CounterRead {
  std::optional<int> value;
  std::string badText;  // set when `value` is empty
  bool ok() const { return value.has_value(); }
};

// The error text for a counter that is not a number, shown in the title line.
std::string NotANumberMessage(const std::string& text);

class ActiveCounter {
 public:
  // At creation: creates the key when missing and writes "0" when the value is empty or
  // missing. Fails for a value that is not a number.
  CounterRead ReadAtCreation();
  // The first control of the session: "0".
  void Reset();
  // Before a browse: the key is not created; an empty or missing value counts as 0 and "0" is
  // written back (when the key exists).
  CounterRead ReadForBrowse();
  // After a browse reached the unpacking step.
  void Write(int value);
  // At destruction: N - 1 when N > 0, else N unchanged. Fails (nothing written) for a value that
  // is not a number.
  CounterRead CountDown();
};

}  // namespace sorvane
