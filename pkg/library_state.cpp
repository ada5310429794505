// The one instance of the library's process-wide state.
#include "pkg/library_state.h"

#include "pkg/package_writer.h"

namespace pkg {

LibraryState::LibraryState() = default;
LibraryState::~LibraryState() = default;

LibraryState& State() {
  static LibraryState state;
  return state;
}

void SetError(int32_t code) {
  LibraryState& state = State();
  if (state.lastError == 0) state.lastError = code;
}

void ClearError() { State().lastError = 0; }

}  // namespace pkg
