// The name=value pairs of a query string or a posted form, percent-decoded into the bytes the
// browser sent (texts in the page's code page). Names are looked up without regard to ASCII case,
// as page scripts expect.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace materialserver::pages {

class FormValues {
 public:
  // Caps keep a hostile request from making many small allocations: more pairs are dropped.
  static constexpr size_t kMaxPairs = 1000;

  // Parses "a=1&b=x+y&c=%D3%EF": '+' is a blank, %XX a byte (a malformed escape stays as it is).
  static FormValues Parse(std::string_view text);

  // The values given for `name`, joined by ", " when there are several; nullopt when none.
  std::optional<std::string> Get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Pairs() const { return m_pairs; }

 private:
  std::vector<std::pair<std::string, std::string>> m_pairs;
};

// Percent-decodes one component of a form text ('+' is a blank).
std::string DecodeFormComponent(std::string_view text);

// The value of the cookie `name` in a Cookie header ("a=1; b=2"), as sent; nullopt when absent.
// Names are compared exactly, as browsers keep them.
std::optional<std::string> FindCookie(std::string_view header, std::string_view name);

}  // namespace materialserver::pages
