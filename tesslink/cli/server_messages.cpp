// One table of codes and their messages in both languages; the Chinese refusal texts are the
// server's own wording.
#include "tesslink/cli/server_messages.h"

#include <cstdlib>
#include <string_view>

namespace tesscli {
namespace {

// One row of the table: a code and its English and Chinese texts. Both texts are string literals,
// so the whole table can be constexpr.
struct CodeMessage {
  int32_t code;
  const char* english;
  const char* chinese;
};

// MessageForCode searches this table in order. Each code appears once, so the first match is the
// only one. Rows run from -1 through the transport codes -10 to -15, then the server's codes -5000
// to -5018.
constexpr CodeMessage kMessages[] = {
    {-1, "the request failed", "请求失败"},
    {-10, "the socket layer could not start", "网络套接字层启动失败"},
    {-11, "no socket could be created", "无法创建网络套接字"},
    {-12, "the server could not be reached", "无法连接服务器"},
    {-13, "the request could not be sent", "发送请求失败"},
    {-14, "waiting for the server's reply failed", "等待服务器应答失败"},
    {-15, "the server sent no usable reply", "服务器没有返回可用的应答"},
    {-5000, "the login has timed out; log in again", "连接超时,请重新登录"},
    {-5001, "the query number is not valid; run the query again", "检索ID错误,请重新检索"},
    {-5002, "the account is stopped; contact the site administrator",
     "用户停用,请与网站管理员联系"},
    {-5003, "the account has expired; contact the site administrator",
     "用户帐号过期,请与网站管理员联系"},
    {-5004, "there is no such account; contact the site administrator",
     "系统没有此用户帐号,请与网站管理员联系"},
    {-5005, "wrong password (passwords are case-sensitive)",
     "用户密码错误,请注意大小写,重新输入密码"},
    {-5006, "the login is not valid or has timed out; log in again",
     "用户ID错误或用户连接已经超时,请重新启动浏览器登录"},
    {-5007, "the account has reached its limit of logins; try again later",
     "用户最大登录数已满,请稍后再试"},
    {-5008, "the account has reached its concurrency limit; try again later",
     "用户最大并发数已满,请稍后再试"},
    {-5009, "the server has reached its limit of logins; try again later",
     "系统最大登录数已满,请稍后再试"},
    {-5010, "the server has reached its concurrency limit; try again later",
     "系统最大并发数已满,请稍后再试"},
    {-5011, "this address may not log in to the account; contact the site administrator",
     "用户IP地址不在许可范围,请与网站管理员联系"},
    {-5012, "the query failed", "检索错误"},
    {-5013, "fetching the records failed; try again", "取记录错误,请重试"},
    {-5014, "no right to query; contact the site administrator", "检索权限不足,请与网站管理员联系"},
    {-5015, "no right to add", "添加权限不足"},
    {-5016, "no right to delete", "删除权限不足"},
    {-5017, "no right to modify", "修改权限不足"},
    {-5018, "no right to create", "创建权限不足"},
};

}  // namespace

Language LanguageFromEnvironment() {
  // The first variable that is set and not empty decides alone. For example, with LC_ALL unset,
  // LC_MESSAGES="C" and LANG="zh_CN.UTF-8", the result is English, because LC_MESSAGES is reached
  // first.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, so LC_ALL="" passes the choice on to the next variable.
    if (value == nullptr || *value == '\0') continue;
    // Only the prefix is compared: "zh_TW.UTF-8" and plain "zh" both give Chinese, and anything
    // else gives English.
    return std::string_view(value).starts_with("zh") ? Language::kChinese : Language::kEnglish;
  }
  return Language::kEnglish;
}

std::string MessageForCode(int32_t code, Language language) {
  // This is a linear search over a few dozen rows. The chosen literal is copied into the returned
  // string.
  for (const CodeMessage& entry : kMessages) {
    if (entry.code == code) {
      return language == Language::kChinese ? entry.chinese : entry.english;
    }
  }
  // A code missing from the table, such as 42 or -20, comes out as "error code 42" or "error code
  // -20", or the Chinese prefix with the same number.
  const std::string number = std::to_string(code);
  return language == Language::kChinese ? "错误代码 " + number : "error code " + number;
}

}  // namespace tesscli
