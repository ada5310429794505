// One table of messages, kept in UTF-8 here and converted to GB2312 bytes as they leave.
#include "pelloq/refusal_messages.h"

#include <array>
#include <cassert>
#include <utility>

#include "pelloq/gb_big5.h"
#include "pelloq/language.h"
#include "platform/core/code_page.h"

namespace pelloq {
namespace {

// One row of the message table: a refusal code and its text in UTF-8.
struct CodeMessage {
  int32_t code;
  std::string_view text;
};

// The 21 codes are distinct, so a search finds at most one row. Any row added here must stay
// representable in GB2312 for ToGb2312.
constexpr std::array kMessages{
    CodeMessage{-5000, "连接超时,请重新登录"},
    CodeMessage{-5001, "检索ID错误,请重新检索"},
    CodeMessage{-5002, "用户停用,请与网站管理员联系"},
    CodeMessage{-5003, "用户帐号过期,请与网站管理员联系"},
    CodeMessage{-5004, "系统没有此用户帐号,请与网站管理员联系"},
    CodeMessage{-5005, "用户密码错误,请注意大小写,重新输入密码"},
    CodeMessage{-5006, "用户ID错误或用户连接已经超时,请重新启动浏览器登录"},
    CodeMessage{-5007, "用户最大登录数已满,请稍后再试"},
    CodeMessage{-5008, "用户最大并发数已满,请稍后再试"},
    CodeMessage{-5009, "系统最大登录数已满,请稍后再试"},
    CodeMessage{-5010, "系统最大并发数已满,请稍后再试"},
    CodeMessage{-5011, "用户IP地址不在许可范围,请与网站管理员联系"},
    CodeMessage{-5012, "检索错误"},
    CodeMessage{-5013, "取记录错误,请重试"},
    CodeMessage{-5014, "检索权限不足,请与网站管理员联系"},
    CodeMessage{-5015, "添加权限不足"},
    CodeMessage{-5016, "删除权限不足"},
    CodeMessage{-5017, "修改权限不足"},
    CodeMessage{-5018, "创建权限不足"},
    CodeMessage{-6001, "登录失败"},
    CodeMessage{kReadFailed, "读取数据错误,请重试或与网站管理员联系"},
};

// Note the full-width comma: this one message was always written that way.
constexpr std::string_view kUnreachableMessage = "访问失败，服务器没有启动或正在进行数据更新";

// The error page is stitched from these pieces in order: head, one charset meta line, body
// opening, message, end.
constexpr std::string_view kPageHead =
    "<html>\n"
    "<head>\n";
constexpr std::string_view kGbMeta =
    "<meta http-equiv=\" content-type\"  content=\" text/html; charset=gb2312\" >\n";
constexpr std::string_view kBig5Meta =
    "<meta http-equiv=\" content-type\"  content=\" text/html; charset=big5\" >\n";
constexpr std::string_view kPageBodyStart =
    "</head>\n"
    "<body bgcolor=#8fbc8b>\n"
    "<p>&nbsp;</p>\n"
    "<p>&nbsp;</p>\n"
    "<p>&nbsp;</p>\n"
    "<p><center><font color=red size=6>\n";
constexpr std::string_view kPageEnd =
    "\n</font></center></p>\n"
    "<!-- database access message -->\n"
    "</body>\n"
    "</html>\n";

// The GB2312 form of a message; the table is all GB2312 characters, so this cannot fail.
std::string ToGb2312(std::string_view utf8) {
  // ConvertText reports failure as an empty optional; builds with assert enabled stop on it,
  // others return an empty string.
  std::optional<std::string> gb = platform::ConvertText(utf8, "UTF-8", "GB2312");
  assert(gb);
  return gb ? std::move(*gb) : std::string();
}

void ConvertForLanguage(std::string& gbText, int32_t languageCode) {
  // Text is brought to GB2312 first and to Big5 only when the language asks, so every output path
  // passes through GB2312.
  if (UsesBig5(languageCode)) GbToBig5(gbText);
}

}  // namespace

// Scans all rows in table order. For example, -5005 finds its row, while -4999 finds none and gets
// kUnreachableMessage.
std::string_view ErrorMessageUtf8(int32_t code) {
  for (const CodeMessage& row : kMessages)
    if (row.code == code) return row.text;
  return kUnreachableMessage;
}

std::string ErrorMessageBytes(int32_t code, int32_t languageCode) {
  std::string text = ToGb2312(ErrorMessageUtf8(code));
  ConvertForLanguage(text, languageCode);
  return text;
}

std::string ErrorPageBytes(int32_t code, int32_t languageCode) {
  std::string page;
  page += kPageHead;
  // The meta line is picked with the same UsesBig5 test as the conversion below, so the declared
  // charset matches the bytes.
  page += UsesBig5(languageCode) ? kBig5Meta : kGbMeta;
  page += kPageBodyStart;
  // The message is made GB2312 before joining, because ConvertForLanguage below converts the whole
  // page from GB2312 in one pass.
  page += ToGb2312(ErrorMessageUtf8(code));
  page += kPageEnd;
  ConvertForLanguage(page, languageCode);
  return page;
}

}  // namespace pelloq
