// Forms posted to a page: one limit for every body, the server's, with a reply that says why.
#include <gtest/gtest.h>
#include <httplib.h>

#include "servers/materialserver/http/material_http_server.h"
#include "servers/materialserver/tests/fixed_random.h"
#include "servers/support/login_throttle.h"
#include "testing/temp_dir.h"

namespace materialserver {
namespace {

// The server is started on this address with port 0, and Post asks Port() for the port it actually
// got.
constexpr const char* kAddress = "127.0.0.1";

// The material server with a page runner that tells what it got.
class PostedFormTest : public ::testing::Test {
 protected:
  PostedFormTest() {
    testing_support::WriteFileBytes(m_temp / "www/form.asp", "<% %>");
    // The page runner echoes the method, the body's size and its first six bytes, so each reply
    // shows how much of the posted body reached the page.
    m_server.SetPageRunner([](const PageRequest& request, const std::filesystem::path&) {
      PageReply reply;
      reply.contentType = "text/plain";
      reply.body = request.method + " " + std::to_string(request.body.size()) + " " +
                   request.body.substr(0, 6);
      return reply;
    });
    EXPECT_TRUE(m_server.Start(kAddress, 0));
  }
  httplib::Result Post(const std::string& body, const std::string& type) {
    httplib::Client client(kAddress, m_server.Port());
    return client.Post("/form.asp", body, type);
  }

  // Members are built in declaration order, each after the objects it refers to, and destroyed in
  // reverse, so the server goes first.
  testing_support::TempDir m_temp;
  FixedRandom m_random;
  ManualClock m_clock;
  FavouritesStore m_store{":memory:"};
  LoginSessions m_sessions{m_clock};
  server_support::LoginThrottle m_throttle{m_clock};
  CollectService m_collect{m_store, m_sessions, m_throttle};
  MaterialHttpServer m_server{m_collect, m_temp / "www", nullptr};
};

TEST_F(PostedFormTest, FormsUpToTheServersLimitReachThePageAndLargerOnesAreToldWhy) {
  // The five bytes of "name=" plus 20 * 1024 - 5 make 20480 bytes. The page sees them all and
  // echoes "name=x" as the first six.
  const std::string form = "name=" + std::string(20 * 1024 - 5, 'x');
  const httplib::Result reply = Post(form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "POST 20480 name=x");

  // 64 * 1024 = 65536 bytes is exactly the limit and still reaches the page. Plain text shows that
  // the limit holds for any body type, not only forms.
  const httplib::Result atLimit = Post(std::string(64 * 1024, 'y'), "text/plain");
  ASSERT_TRUE(atLimit);
  EXPECT_EQ(atLimit->body, "POST 65536 yyyyyy");

  // Here 5 + 65536 = 65541 bytes, five past the limit. The page is never run, and the 413 reply
  // names the limit.
  const httplib::Result tooLarge =
      Post("name=" + std::string(64 * 1024, 'x'), "application/x-www-form-urlencoded");
  ASSERT_TRUE(tooLarge);
  EXPECT_EQ(tooLarge->status, 413);
  EXPECT_EQ(tooLarge->body, "the request body is larger than 65536 bytes\r\n");
}

}  // namespace
}  // namespace materialserver
