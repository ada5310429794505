// Both objects driven as a page's script drives them, through the loader and Invoke by name,
// on the paths that need no database server: the page-context hook, messages, QueryID texts and
// the reads' refusals of bad arguments.
#include <gtest/gtest.h>

#include "pelloq/refusal_messages.h"
#include "pelloq/tests/script_host.h"
#include "pelloq/tests/test_page_context.h"
#include "platform/com/loader.h"
#include "platform/core/code_page.h"
#include "testing/temp_dir.h"

namespace pelloq {
namespace {

using platform::com::E_NOINTERFACE;
using platform::com::E_POINTER;
using platform::com::S_OK;
using testing::Call;
using testing::Long;
using testing::NullText;
using testing::Text;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Each test registers the module and creates one connection and one recordset through the loader,
// then drives them by name through Invoke.
class PelloqObjects : public ::testing::Test {
 protected:
  // An ASSERT failing in SetUp ends the test before its body runs.
  void SetUp() override {
    ASSERT_EQ(platform::com::CallRegisterServer(PELLOQ_MODULE_PATH), S_OK);
    m_connection = testing::CreateByProgId(m_loader, "Pelloq.connection");
    m_recordset = testing::CreateByProgId(m_loader, "Pelloq.recordset");
    ASSERT_TRUE(m_connection && m_recordset);
  }

  // Declared before the ScopedEnv members because they read its path while being constructed.
  TempDir m_home;
  ScopedEnv m_qeldaHome{"QELDA_HOME", m_home.Path().string()};
  ScopedEnv m_tmp{"TMPDIR", m_home.Path().string()};
  ScopedEnv m_codePage{"QELDA_ANSI_CODEPAGE", std::nullopt};
  // Declared before the two object pointers, so that with members destroyed in reverse order the
  // objects are released while the loader still holds the module.
  platform::com::ModuleLoader m_loader;
  testing::ComPtr<IDispatch> m_connection;
  testing::ComPtr<IDispatch> m_recordset;
};

// Sets each language code, then compares the plain message and the error page for code -5005 with
// the expected bytes.
TEST_F(PelloqObjects, MessagesFollowTheLanguageCode) {
  // The expected bytes come from converting the UTF-8 text into each target code page.
  const std::string gbMessage =
      platform::ConvertText("用户密码错误,请注意大小写,重新输入密码", "UTF-8", "GB2312").value();
  const std::string big5Message =
      platform::ConvertText("用戶密碼錯誤,請注意大小寫,重新輸入密碼", "UTF-8", "BIG5").value();
  const struct {
    int32_t language;
    std::string message;
  } rows[] = {{1, gbMessage}, {2, big5Message}, {3, gbMessage}, {-1, gbMessage}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.language);
    ASSERT_EQ(Call(m_connection.Get(), u"SetLanguage", {Long(row.language)}).hr, S_OK);
    // ErrorMessageE returns the bare message text.
    const testing::CallResult plain = Call(m_connection.Get(), u"ErrorMessageE", {Long(-5005)});
    ASSERT_EQ(plain.hr, S_OK);
    EXPECT_EQ(plain.Ansi(), row.message);
    const testing::CallResult page = Call(m_connection.Get(), u"ErrorMessage", {Long(-5005)});
    // ErrorMessage returns a whole page, built here by ErrorPageBytes for the same code and
    // language, and that page contains the bare message.
    EXPECT_EQ(page.Ansi(), ErrorPageBytes(-5005, row.language));
    EXPECT_NE(page.Ansi().find(row.message), std::string::npos);
  }
  // The language of one object is its own.
  ASSERT_EQ(Call(m_connection.Get(), u"SetLanguage", {Long(2)}).hr, S_OK);
  // A fresh object has not seen SetLanguage(2), so it gives the same text as language 1.
  testing::ComPtr<IDispatch> other = testing::CreateByProgId(m_loader, "Pelloq.connection");
  EXPECT_EQ(Call(other.Get(), u"ErrorMessageE", {Long(-5005)}).Ansi(), gbMessage);
  EXPECT_EQ(Call(other.Get(), u"ErrorMessage", {Long(0)}).Ansi(), ErrorPageBytes(0, 1));
}

// These checks read memberHr, the result the member itself reported, as each refusal is told apart
// by its HRESULT.
TEST_F(PelloqObjects, OnStartPageRefusesWhatIsNoPageContext) {
  EXPECT_EQ(
      Call(m_connection.Get(), u"OnStartPage", {platform::com::Variant::Unknown(nullptr)}).memberHr,
      E_POINTER);
  // The recordset is no scripting context.
  EXPECT_EQ(Call(m_connection.Get(), u"OnStartPage",
                 {platform::com::Variant::Unknown(m_recordset.As<platform::com::IUnknown>().Get())})
                .memberHr,
            E_NOINTERFACE);
  // The argument is the page's REMOTE_ADDR value.
  testing::ComPtr<testing::TestScriptingContext> page = testing::MakePageContext(u"10.1.2.3");
  // The test context is made to fail its request lookup, and OnStartPage is expected to hand that
  // same HRESULT back.
  page->requestFailure = platform::com::E_ACCESSDENIED;
  EXPECT_EQ(Call(m_connection.Get(), u"OnStartPage",
                 {platform::com::Variant::Unknown(page.As<platform::com::IUnknown>().Get())})
                .memberHr,
            platform::com::E_ACCESSDENIED);
  // Never started: Login does nothing and returns S_OK with no number of its own.
  const testing::CallResult login =
      Call(m_connection.Get(), u"Login", {Text("no.such.host"), Text("u"), Text("p")});
  // Each failed start above leaves the object unstarted, so Login returns 0 and does not try the
  // host.
  EXPECT_EQ(login.hr, S_OK);
  EXPECT_EQ(login.Long(), 0);
}

// The context handed to OnStartPage is used until OnEndPage; after that, Login behaves as on a
// never-started object.
TEST_F(PelloqObjects, PageContextIsKeptOnlyUntilTheEndOfThePage) {
  testing::ComPtr<testing::TestScriptingContext> page = testing::MakePageContext(u"10.1.2.3");
  const platform::com::Variant context =
      platform::com::Variant::Unknown(page.As<platform::com::IUnknown>().Get());
  // A context with an address makes Login actually try the server.
  ASSERT_EQ(Call(m_connection.Get(), u"OnStartPage", {context}).hr, S_OK);
  // With the page started, Login asks the server: an address that cannot be reached gives -1.
  EXPECT_EQ(Call(m_connection.Get(), u"Login", {Text("no.such.host"), Text("u"), Text("p")}).Long(),
            -1);
  // OnEndPage drops the context, so the next Login returns 0 without trying.
  ASSERT_EQ(Call(m_connection.Get(), u"OnEndPage").hr, S_OK);
  EXPECT_EQ(Call(m_connection.Get(), u"Login", {Text("no.such.host"), Text("u"), Text("p")}).Long(),
            0);
  // A page without REMOTE_ADDR: the address cannot be read, so nothing is done.
  testing::ComPtr<testing::TestScriptingContext> bare = testing::MakePageContext(u"");
  ASSERT_EQ(Call(m_connection.Get(), u"OnStartPage",
                 {platform::com::Variant::Unknown(bare.As<platform::com::IUnknown>().Get())})
                .hr,
            S_OK);
  EXPECT_EQ(Call(m_connection.Get(), u"Login", {Text("no.such.host"), Text("u"), Text("p")}).Long(),
            0);
}

// Checks the recordset's QueryID property and the read members' refusals, none of which need a
// server.
TEST_F(PelloqObjects, RecordsetQueryIdTextAndRefusals) {
  // A fresh recordset reports -1 records and the text "-1,-1,-1".
  EXPECT_EQ(Call(m_recordset.Get(), u"RecordCount", {}, platform::com::DISPATCH_PROPERTYGET).Long(),
            -1);
  EXPECT_EQ(Call(m_recordset.Get(), u"QueryID", {}, platform::com::DISPATCH_PROPERTYGET).Ansi(),
            "-1,-1,-1");
  // Malformed texts are accepted with S_OK but ignored, as the unchanged RecordCount below shows.
  for (const char* malformed : {"5,6", "", "none"})
    ASSERT_EQ(
        Call(m_recordset.Get(), u"QueryID", {Text(malformed)}, platform::com::DISPATCH_PROPERTYPUT)
            .hr,
        S_OK);
  ASSERT_EQ(
      Call(m_recordset.Get(), u"QueryID", {NullText()}, platform::com::DISPATCH_PROPERTYPUT).hr,
      S_OK);
  EXPECT_EQ(Call(m_recordset.Get(), u"RecordCount", {}, platform::com::DISPATCH_PROPERTYGET).Long(),
            -1);
  // RecordCount is the middle of the three words: "5,6,7" gives 6.
  ASSERT_EQ(
      Call(m_recordset.Get(), u"QueryID", {Text("5,6,7")}, platform::com::DISPATCH_PROPERTYPUT).hr,
      S_OK);
  EXPECT_EQ(Call(m_recordset.Get(), u"RecordCount", {}, platform::com::DISPATCH_PROPERTYGET).Long(),
            6);
  EXPECT_EQ(Call(m_recordset.Get(), u"QueryID", {}, platform::com::DISPATCH_PROPERTYGET).Ansi(),
            "5,6,7");

  // The overflow row uses 0x7FFFFFFF / 10240 + 1 = 209716 records; at 10240 bytes each that is
  // 2147491840, just over INT32_MAX.
  const struct {
    const char* name;
    int32_t recordNum;
    platform::com::Variant fields;
    platform::com::Variant queryId;
  } rows[] = {
      {"absent field list", 5, NullText(), Text("1,1,1")},
      {"empty field list", 5, Text(""), Text("1,1,1")},
      {"absent QueryID", 5, Text("1"), NullText()},
      {"malformed QueryID", 5, Text("1"), Text("1;1;1")},
      {"no records", 0, Text("1"), Text("1,1,1")},
      {"negative records", -1, Text("1"), Text("1,1,1")},
      {"overflowing records", 0x7FFFFFFF / 10240 + 1, Text("1"), Text("1,1,1")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row is tried through both the plain read and the Ex read, which takes two more
    // arguments.
    const testing::CallResult read = Call(m_recordset.Get(), u"ReadBulkRecord",
                                          {Long(0), Long(row.recordNum), row.fields, row.queryId});
    EXPECT_EQ(read.hr, S_OK);
    EXPECT_EQ(read.Long(), kReadFailed);
    EXPECT_EQ(Call(m_recordset.Get(), u"ReadBulkRecordEx",
                   {Long(0), Long(row.recordNum), row.fields, row.queryId, NullText(), NullText()})
                  .Long(),
              kReadFailed);
  }
  // Well-formed, but no Execute yet: the client library has no host to reach.
  EXPECT_EQ(Call(m_recordset.Get(), u"ReadBulkRecord", {Long(0), Long(5), Text("1"), Text("1,1,1")})
                .Long(),
            -12);
  // With no bulk result held, any cell index, negative or far out of range, reads as empty text.
  for (const auto& [column, row] : {std::pair{0, 0}, {-1, 0}, {0, -1}, {100, 100}})
    EXPECT_EQ(
        Call(m_recordset.Get(), u"ReadBulkRecordFieldValue", {Long(column), Long(row)}).Ansi(), "");
  // Closing with nothing open still returns S_OK, as does closing a null QueryID.
  EXPECT_EQ(Call(m_recordset.Get(), u"CloseBulkRecord").hr, S_OK);
  EXPECT_EQ(Call(m_recordset.Get(), u"CloseQueryID", {NullText()}).hr, S_OK);
}

}  // namespace
}  // namespace pelloq
