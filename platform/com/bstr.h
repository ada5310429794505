// BSTR: the automation string. A BSTR is a pointer to UTF-16 code units with its byte length
// stored in the 4 bytes in front of it and a zero unit after it (com_abi.h). A null BSTR is a
// valid empty string everywhere. The allocation calls keep their usual names and contracts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/com_abi.h"

namespace platform::com {

// A new BSTR holding the zero-terminated `text`; null text or out of memory gives null.
BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `length` units copied from `text` (or left zeroed when text is null).
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// A new BSTR of `byteLength` bytes copied from `bytes` (zeroed when null); an odd length leaves
// half a unit, as the platform does. Followed by a zero unit.
BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength);
// Replaces *target by a copy of `text` (freeing the old string). Returns 1, or 0 when out of
// memory (then *target is unchanged). `text` may point into *target.
INT SysReAllocString(BSTR* target, const OLECHAR* text);
INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
// Frees a BSTR; null is a harmless no-op.
void SysFreeString(BSTR text);
// Length in units (embedded zeros counted); 0 for null.
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// Views and conversions. A null BSTR counts as empty in all of them.
std::u16string_view BstrView(BSTR text);
BSTR AllocBstr(std::u16string_view text);
// Narrows to the ANSI code page (platform/core/code_page.h). Never fails: a character the code
// page cannot hold becomes '?'.
std::string BstrToAnsi(BSTR text);
// Widens ANSI bytes to a new BSTR (bytes the code page cannot decode become U+FFFD). Null only
// when out of memory.
BSTR AnsiToBstr(std::string_view ansi);
// The same with UTF-8: every bad UTF-8 sequence and unpaired surrogate becomes U+FFFD
// (platform/core/utf8_text.h).
std::string BstrToUtf8(BSTR text);
BSTR Utf8ToBstr(std::string_view utf8);

// Owns one BSTR and frees it on destruction.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text) : m_text(AllocBstr(text)) {}
  // Takes ownership of an allocated BSTR.
  static Bstr Adopt(BSTR text) {
    Bstr owner;
    owner.m_text = text;
    return owner;
  }
  static Bstr FromUtf8(std::string_view utf8) { return Adopt(Utf8ToBstr(utf8)); }
  static Bstr FromAnsi(std::string_view ansi) { return Adopt(AnsiToBstr(ansi)); }
  ~Bstr() { SysFreeString(m_text); }
  Bstr(Bstr&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
  Bstr& operator=(Bstr&& other) noexcept {
    if (this != &other) {
      SysFreeString(m_text);
      m_text = std::exchange(other.m_text, nullptr);
    }
    return *this;
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR Get() const { return m_text; }
  // For an out parameter: frees the current string and hands out the slot.
  BSTR* Receive() {
    SysFreeString(m_text);
    m_text = nullptr;
    return &m_text;
  }
  // Gives up ownership (for returning through an out parameter).
  BSTR Release() { return std::exchange(m_text, nullptr); }
  std::u16string_view View() const { return BstrView(m_text); }
  std::string Utf8() const { return BstrToUtf8(m_text); }
  std::string Ansi() const { return BstrToAnsi(m_text); }

 private:
  BSTR m_text = nullptr;
};

}  // namespace platform::com
