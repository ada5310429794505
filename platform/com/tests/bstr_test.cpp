// BSTR layout, allocation calls and the ANSI and UTF-8 conversions.
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/temp_dir.h"

namespace platform::com {
namespace {

uint32_t PrefixOf(BSTR text) {
  uint32_t prefix = 0;
  std::memcpy(&prefix, reinterpret_cast<const char*>(text) - 4, 4);
  return prefix;
}

TEST(Bstr, LayoutIsByteLengthPrefixTextAndZeroUnit) {
  BSTR text = SysAllocString(u"héllo");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(PrefixOf(text), 10u);
  EXPECT_EQ(SysStringLen(text), 5u);
  EXPECT_EQ(SysStringByteLen(text), 10u);
  EXPECT_EQ(text[5], u'\0');
  EXPECT_EQ(BstrView(text), u"héllo");
  SysFreeString(text);

  // Embedded zeros count; the terminator follows the last unit.
  const char16_t withZero[] = {u'a', u'\0', u'b'};
  BSTR counted = SysAllocStringLen(withZero, 3);
  EXPECT_EQ(SysStringLen(counted), 3u);
  EXPECT_EQ(BstrView(counted), std::u16string_view(withZero, 3));
  EXPECT_EQ(counted[3], u'\0');
  SysFreeString(counted);

  // An odd byte length keeps its half unit and is still followed by a zero unit.
  BSTR bytes = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(bytes), 3u);
  EXPECT_EQ(SysStringLen(bytes), 1u);
  EXPECT_EQ(std::memcmp(bytes, "abc\0\0", 5), 0);
  SysFreeString(bytes);

  BSTR zeroed = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(BstrView(zeroed), std::u16string_view(u"\0\0\0\0", 4));
  SysFreeString(zeroed);
}

TEST(Bstr, NullIsAnEmptyStringEverywhere) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_TRUE(BstrView(nullptr).empty());
  EXPECT_EQ(BstrToAnsi(nullptr), "");
  EXPECT_EQ(BstrToUtf8(nullptr), "");
  SysFreeString(nullptr);
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);  // an empty string is not null
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

TEST(Bstr, ReAllocReplacesAlsoFromItsOwnText) {
  BSTR text = SysAllocString(u"abcdef");
  ASSERT_EQ(SysReAllocString(&text, text + 2), 1);  // a tail of itself
  EXPECT_EQ(BstrView(text), u"cdef");
  ASSERT_EQ(SysReAllocStringLen(&text, text, 2), 1);
  EXPECT_EQ(BstrView(text), u"cd");
  ASSERT_EQ(SysReAllocString(&text, nullptr), 1);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(SysReAllocString(nullptr, u"x"), 0);
}

TEST(Bstr, TooLongAllocationsFailCleanly) {
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, AnsiNarrowingUsesTheCodePageAndNeverFails) {
  testing_support::ScopedEnv codePage("QELDA_ANSI_CODEPAGE", "GB18030");
  Bstr chinese(u"中文 ok");
  EXPECT_EQ(chinese.Ansi(), "\xD6\xD0\xCE\xC4 ok");
  Bstr back = Bstr::FromAnsi("\xD6\xD0\xCE\xC4 ok");
  EXPECT_EQ(back.View(), u"中文 ok");
  // GB2312 has no "€": narrowing gives '?', and so does an unpaired surrogate.
  testing_support::ScopedEnv gb2312("QELDA_ANSI_CODEPAGE", "GB2312");
  const char16_t odd[] = {u'a', 0xD800, u'b', u'€', 0};
  Bstr unmappable(odd);
  EXPECT_EQ(unmappable.Ansi(), "a?b?");
  // Bytes the code page cannot decode widen to U+FFFD, the rest is kept.
  EXPECT_EQ(Bstr::FromAnsi("x\xFFy").View(), u"x\uFFFDy");
}

TEST(Bstr, Utf8RoundTripsEveryCharacter) {
  const std::string text = "A é 中 😀";
  Bstr wide = Bstr::FromUtf8(text);
  EXPECT_EQ(wide.View(), u"A é 中 😀");
  EXPECT_EQ(wide.Utf8(), text);
  EXPECT_EQ(Bstr::FromUtf8("a\xC0\xAFz").View(), u"a\uFFFD\uFFFDz");  // overlong form refused
}

TEST(Bstr, OwnerFreesAndHandsOut) {
  Bstr owner = Bstr::FromUtf8("one");
  BSTR* slot = owner.Receive();
  EXPECT_EQ(*slot, nullptr);
  *slot = SysAllocString(u"two");
  EXPECT_EQ(owner.View(), u"two");
  Bstr moved = std::move(owner);
  EXPECT_EQ(owner.Get(), nullptr);
  BSTR released = moved.Release();
  EXPECT_EQ(BstrView(released), u"two");
  SysFreeString(released);
}

}  // namespace
}  // namespace platform::com
