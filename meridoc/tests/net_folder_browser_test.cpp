// The network folder: login, entering folders, going back, and the boxes.
#include <gtest/gtest.h>

#include "meridoc/net_folder_browser.h"
#include "meridoc/tests/viewer_fixtures.h"
#include "platform/qt/testing/fake_http_client.h"
#include "platform/qt/testing/scripted_prompts.h"

namespace meridoc {
namespace {

const QByteArray kBase = "http://10.1.1.1/qumax/collect/GetPkg.asp?Username=t%20a";
const QByteArray kRoot = kBase + "&Password=p%26w";

class NetFolderBrowserTest : public ::testing::Test {
 protected:
  NetFolderBrowserTest()
      : m_browser(m_http, m_prompts,
                  [this](std::chrono::milliseconds ms) { m_waits.push_back(ms); }) {
    m_http.replies[kRoot] = "#body $dir=Y1;m=false;url=$dir=false;m=R;url=http://s/r.pkg$#end##";
    m_http.replies[kBase + "&dirname=Y1"] = "#body $dir=Y2;m=false;url=$#end##";
    m_http.replies[kBase + "&dirname=Y2"] = "#body $dir=false;m=Deep;url=http://s/d.pkg$#end##";
    m_http.replies[kBase + "&dirname=Empty"] = "nothing here";
  }

  std::vector<QString> Names() const {
    std::vector<QString> names;
    for (const NetEntry& entry : m_browser.Entries()) names.push_back(entry.name);
    return names;
  }
  bool Login() {
    return m_browser.Login(QStringLiteral("10.1.1.1"), QStringLiteral("t a"), QStringLiteral("p&w"),
                           3);
  }

  testing::UserRootFixture m_root;
  platform::FakeHttpClient m_http;
  platform::ScriptedPrompts m_prompts;
  std::vector<std::chrono::milliseconds> m_waits;
  NetFolderBrowser m_browser;
};

TEST_F(NetFolderBrowserTest, LoginListsTheRootAndWaitsFactorTimesHalfASecond) {
  ASSERT_TRUE(Login());
  EXPECT_EQ(m_http.requests, std::vector<QByteArray>{kRoot});
  EXPECT_EQ(m_waits, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1500)});
  EXPECT_EQ(Names(), (std::vector<QString>{QStringLiteral("Y1"), QStringLiteral("R")}));
  EXPECT_EQ(m_browser.FolderPath(), std::vector<QString>{QString()});
}

TEST_F(NetFolderBrowserTest, WalkingDownAndBackUp) {
  ASSERT_TRUE(Login());
  m_browser.Activate(0);  // Y1
  EXPECT_EQ(Names(), (std::vector<QString>{QStringLiteral("返回..."), QStringLiteral("Y2")}));
  EXPECT_EQ(m_browser.Entries()[0].icon, EntryIcon::kBack);
  m_browser.Activate(1);  // Y2: only its own name is sent
  EXPECT_EQ(m_http.requests.back(), kBase + "&dirname=Y2");
  EXPECT_EQ(Names(), (std::vector<QString>{QStringLiteral("返回..."), QStringLiteral("Deep")}));

  // A material is handed back to be opened.
  const auto activation = m_browser.Activate(1);
  EXPECT_EQ(activation.openAddress, QStringLiteral("http://s/d.pkg"));

  m_browser.Activate(0);  // back to Y1: the way back stays
  EXPECT_EQ(m_http.requests.back(), kBase + "&dirname=Y1");
  EXPECT_EQ(Names(), (std::vector<QString>{QStringLiteral("返回..."), QStringLiteral("Y2")}));
  m_browser.Activate(0);  // back to the root: no way back there
  EXPECT_EQ(m_http.requests.back(), kRoot);
  EXPECT_EQ(Names(), (std::vector<QString>{QStringLiteral("Y1"), QStringLiteral("R")}));
  EXPECT_EQ(m_browser.FolderPath(), std::vector<QString>{QString()});
  EXPECT_EQ(m_waits.size(), 5u);
  EXPECT_TRUE(m_prompts.messages.empty());
}

TEST_F(NetFolderBrowserTest, FailuresGiveTheirBoxesAndKeepTheList) {
  m_http.replies.erase(kRoot);
  EXPECT_FALSE(Login());
  EXPECT_EQ(
      m_prompts.MessageTexts(),
      std::vector<QString>{QStringLiteral("请检查素材库服务器连接是否正常，帐户密码是否正确")});
  EXPECT_TRUE(m_browser.Entries().empty());

  m_http.replies[kRoot] = "#body $dir=Empty;m=false;url=$dir=Gone;m=false;url=$#end##";
  ASSERT_TRUE(Login());
  m_prompts.messages.clear();
  m_browser.Activate(0);  // a reply without listing
  EXPECT_EQ(m_prompts.MessageTexts(), std::vector<QString>{QStringLiteral("此目录为空！")});
  m_browser.Activate(1);  // a failed request ends quietly
  EXPECT_EQ(m_prompts.messages.size(), 1u);
  EXPECT_EQ(Names(), (std::vector<QString>{QStringLiteral("Empty"), QStringLiteral("Gone")}));
  EXPECT_EQ(m_browser.FolderPath().size(), 1u);
}

TEST_F(NetFolderBrowserTest, ASecondLoginStartsAtItsOwnRoot) {
  ASSERT_TRUE(Login());
  m_browser.Activate(0);
  ASSERT_TRUE(Login());
  m_browser.Activate(0);
  m_browser.Activate(0);  // back: the root shows without a way back
  EXPECT_EQ(Names(), (std::vector<QString>{QStringLiteral("Y1"), QStringLiteral("R")}));
}

TEST_F(NetFolderBrowserTest, MaterialsOutsideTheWebAreRefusedWithABox) {
  m_http.replies[kRoot] =
      "#body $dir=false;m=Id;url=/usr/bin/id$dir=false;m=F;url=file:///etc/passwd"
      "$dir=false;m=Smb;url=smb://h/x.pkg$dir=false;m=Ok;url=https://s/ok.pkg$#end##";
  ASSERT_TRUE(Login());
  for (size_t index : {0u, 1u, 2u}) {
    SCOPED_TRACE(index);
    m_prompts.messages.clear();
    EXPECT_EQ(m_browser.Activate(index).openAddress, std::nullopt);
    EXPECT_EQ(m_browser.MaterialAddress(index), std::nullopt);
    ASSERT_EQ(m_prompts.messages.size(), 2u);
    EXPECT_EQ(m_prompts.messages[0].caption, QStringLiteral("提示"));
    EXPECT_TRUE(m_prompts.messages[0].text.contains(m_browser.Entries()[index].location));
    EXPECT_TRUE(m_prompts.messages[0].text.contains(QStringLiteral("不是网络地址")));
  }
  EXPECT_EQ(m_browser.Activate(3).openAddress, QStringLiteral("https://s/ok.pkg"));
  EXPECT_EQ(m_http.requests.size(), 1u);  // nothing fetched for the refused ones
}

TEST_F(NetFolderBrowserTest, AHugeListingShowsTheFirstEntriesAndSaysSo) {
  QByteArray reply = "#body $";
  for (int i = 0; i < 100000; ++i)
    reply += "dir=false;m=M" + QByteArray::number(i) + ";url=http://s/m" + QByteArray::number(i) +
             ".pkg$";
  reply += "#end##";
  m_http.replies[kRoot] = reply;
  ASSERT_TRUE(Login());
  ASSERT_EQ(m_browser.Entries().size(), NetFolderBrowser::kMaxShownEntries);
  EXPECT_EQ(m_browser.Entries().back().name,
            QStringLiteral("M%1").arg(NetFolderBrowser::kMaxShownEntries - 1));
  EXPECT_EQ(m_prompts.MessageTexts(),
            std::vector<QString>{QStringLiteral("此目录有100000项，只列出前%1项")
                                     .arg(NetFolderBrowser::kMaxShownEntries)});

  // Inside a folder the way back counts as one of the entries.
  m_http.replies[kBase + "&dirname=Big"] = reply;
  m_http.replies[kRoot] = "#body $dir=Big;m=false;url=$#end##";
  ASSERT_TRUE(Login());
  m_browser.Activate(0);
  ASSERT_EQ(m_browser.Entries().size(), NetFolderBrowser::kMaxShownEntries);
  EXPECT_EQ(m_browser.Entries()[0].icon, EntryIcon::kBack);
}

}  // namespace
}  // namespace meridoc
