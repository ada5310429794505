// The refusal messages: the right text per code, the fallback, the bytes in GB2312 and Big5, and
// the HTML page to the byte.
#include "pelloq/refusal_messages.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/core/code_page.h"

namespace pelloq {
namespace {

// Converts UTF-8 to GB2312 through the platform converter; a failed conversion surfaces through
// value() rather than as an empty string, so an unconvertible message stops the test instead of
// comparing equal to nothing.
std::string GbBytes(std::string_view utf8) {
  return platform::ConvertText(utf8, "UTF-8", "GB2312").value();
}
// The Big5 counterpart, used for language 2.
std::string Big5Bytes(std::string_view utf8) {
  return platform::ConvertText(utf8, "UTF-8", "BIG5").value();
}

// The fallback text, kept in UTF-8 and converted per encoding where a test needs bytes.
constexpr std::string_view kUnreachable = "访问失败，服务器没有启动或正在进行数据更新";

TEST(ErrorMessages, KnownCodesHaveTheirOwnMessageOthersTheUnreachableOne) {
  EXPECT_EQ(ErrorMessageUtf8(-5000), "连接超时,请重新登录");
  EXPECT_EQ(ErrorMessageUtf8(-5011), "用户IP地址不在许可范围,请与网站管理员联系");
  EXPECT_EQ(ErrorMessageUtf8(-5018), "创建权限不足");
  EXPECT_EQ(ErrorMessageUtf8(-6001), "登录失败");
  EXPECT_EQ(ErrorMessageUtf8(-7001), "读取数据错误,请重试或与网站管理员联系");
  // The range -5018..-5000 holds 19 codes; with -6001 and -7001 that makes 21, so a set size of 21
  // proves each known code has its own text.
  std::set<std::string_view> distinct;
  for (int32_t code = -5018; code <= -5000; ++code) distinct.insert(ErrorMessageUtf8(code));
  distinct.insert(ErrorMessageUtf8(-6001));
  distinct.insert(ErrorMessageUtf8(-7001));
  EXPECT_EQ(distinct.size(), 21u);
  EXPECT_FALSE(distinct.count(kUnreachable));

  // Probes right beside the known codes (-4999 and -5019 around the block, -6000 and -7000 beside
  // the single codes) as well as zero, positives and INT32_MIN; all must give the fallback.
  for (const int32_t code : {0, 1, 7, -1, -10, -12, -15, -4999, -5019, -6000, -7000, INT32_MIN})
    EXPECT_EQ(ErrorMessageUtf8(code), kUnreachable) << code;
}

TEST(ErrorMessages, PlainMessageIsGb2312OrBig5ByLanguage) {
  EXPECT_EQ(ErrorMessageBytes(-5005, 1), GbBytes("用户密码错误,请注意大小写,重新输入密码"));
  EXPECT_EQ(ErrorMessageBytes(-5005, 3), GbBytes("用户密码错误,请注意大小写,重新输入密码"));
  EXPECT_EQ(ErrorMessageBytes(-5005, 2), Big5Bytes("用戶密碼錯誤,請注意大小寫,重新輸入密碼"));
  // The fallback follows the language too: code 0 in language 2 comes out in Big5.
  EXPECT_EQ(ErrorMessageBytes(0, 2), Big5Bytes("訪問失敗，服務器沒有啟動或正在進行數據更新"));
  // Every message is made of GB2312 characters only.
  std::vector<int32_t> codes{-6001, -7001, 0};
  // The same 21 known codes plus 0 for the fallback, 22 in all.
  for (int32_t code = -5018; code <= -5000; ++code) codes.push_back(code);
  // Comparing with a conversion of the UTF-8 text ties the byte form to the UTF-8 form for every
  // one of these codes.
  for (const int32_t code : codes)
    EXPECT_EQ(ErrorMessageBytes(code, 1), GbBytes(ErrorMessageUtf8(code))) << code;
}

TEST(ErrorMessages, PageIsExactToTheByte) {
  // The closing part shared by both pages, after the message bytes.
  const std::string pageTail =
      "\n</font></center></p>\n"
      "<!-- database access message -->\n"
      "</body>\n"
      "</html>\n";
  const std::string gbPage =
      "<html>\n<head>\n"
      "<meta http-equiv=\" content-type\"  content=\" text/html; charset=gb2312\" >\n"
      "</head>\n<body bgcolor=#8fbc8b>\n"
      "<p>&nbsp;</p>\n<p>&nbsp;</p>\n<p>&nbsp;</p>\n"
      "<p><center><font color=red size=6>\n" +
      GbBytes(kUnreachable) + pageTail;
  EXPECT_EQ(ErrorPageBytes(0, 1), gbPage);
  // Language 0 gives the same GB2312 page as language 1.
  EXPECT_EQ(ErrorPageBytes(0, 0), gbPage);

  const std::string big5Page =
      "<html>\n<head>\n"
      "<meta http-equiv=\" content-type\"  content=\" text/html; charset=big5\" >\n"
      "</head>\n<body bgcolor=#8fbc8b>\n"
      "<p>&nbsp;</p>\n<p>&nbsp;</p>\n<p>&nbsp;</p>\n"
      "<p><center><font color=red size=6>\n" +
      Big5Bytes("連接超時,請重新登錄") + pageTail;
  EXPECT_EQ(ErrorPageBytes(-5000, 2), big5Page);
  // Lines end in LF alone; no CR appears anywhere in the page.
  EXPECT_EQ(ErrorPageBytes(-5000, 2).find('\r'), std::string::npos);
}

}  // namespace
}  // namespace pelloq
