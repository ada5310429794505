// The "[2.0]" section of a package's description file pkg.spn, which authoring tools write and
// the viewer reads for a material's subject and title. The library never writes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pkgtool {

// Values to set, in UTF-8; a field left empty (nullopt) keeps the value the section had.
struct DescriptionFields {
  std::optional<std::string> subject = std::nullopt;   // 学科=
  std::optional<std::string> title = std::nullopt;     // 标题=
  std::optional<std::string> type = std::nullopt;      // 资源类型=
  std::optional<std::string> keywords = std::nullopt;  // 关键字=
  std::optional<std::string> text = std::nullopt;      // 描述= (a free description)
};

// Why `value` cannot be written as a key's value (more than one line, not UTF-8, not representable
// in the ANSI code page), or nullopt when it can.
std::optional<std::string> DescriptionValueProblem(std::string_view value);

// The pkg.spn text `spn` (ANSI bytes) with its "[2.0]" section written anew at the end: the five
// keys in the order above with the given values or the old ones ("学科=" always, so the viewer
// takes it for a description of version 2.0), then the old section's other lines. Every other line
// of `spn` stays as it was, ended with CR LF. Nullopt with `error` when a value cannot be written.
std::optional<std::string> ReplaceDescriptionSection(std::string_view spn,
                                                     const DescriptionFields& fields,
                                                     std::string& error);

}  // namespace pkgtool
