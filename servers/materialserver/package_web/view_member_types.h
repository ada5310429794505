// How a package member reaches a browser: its content type, and whether a browser can show it
// at all (programs and office documents are only ever offered as downloads).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace materialserver {

struct MemberDelivery {
  std::string contentType;  // without a charset
  bool downloadOnly = false;
};

// By the file name's extension, compared without letter case.
MemberDelivery DeliveryFor(const std::filesystem::path& name);

// Text types get a charset: members written on Windows are mostly in the ANSI code page.
bool IsTextType(std::string_view contentType);

// "; charset=utf-8" when `bytes` are valid UTF-8, else the ANSI code page's name.
std::string CharsetFor(std::string_view bytes);

}  // namespace materialserver
