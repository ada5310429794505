// Stored passwords: the KDF against published vectors, and the stored form's checks.
#include "servers/support/password_hash.h"

#include <gtest/gtest.h>

#include "servers/support/tests/fake_time.h"

namespace server_support {
namespace {

// Renders bytes as lowercase hex, high nibble first, so a byte 0xA5 gives "a5"; the cast to
// unsigned char keeps bytes above 0x7f from giving a negative index.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(kDigits[static_cast<unsigned char>(c) & 15]);
  }
  return out;
}

TEST(Pbkdf2Sha256, MatchesPublishedVectors) {
  // RFC 7914, section 11.
  EXPECT_EQ(Hex(Pbkdf2Sha256("passwd", "salt", 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  // Both vectors ask for 64 bytes, twice the SHA-256 output, so each derived key is two PBKDF2
  // blocks joined; this one also runs many iterations.
  EXPECT_EQ(Hex(Pbkdf2Sha256("Password", "NaCl", 80000, 64)),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(PasswordHash, StoredFormVerifiesOnlyItsPassword) {
  testing::SeededRandom random;
  const std::string stored = HashPassword("teach01", 1000, random);
  // rfind with start 0 can only match at position 0, so this checks the prefix: the scheme, then
  // the iteration count given to HashPassword.
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$1000$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("teach01"), std::string::npos);
  EXPECT_TRUE(VerifyPassword("teach01", stored));
  EXPECT_FALSE(VerifyPassword("teach02", stored));
  EXPECT_FALSE(VerifyPassword("", stored));
  // A fresh salt each time: the same password is stored differently.
  EXPECT_NE(HashPassword("teach01", 1000, random), stored);
}

TEST(PasswordHash, MalformedStoredFormsNeverMatch) {
  testing::SeededRandom random;
  const std::string good = HashPassword("pw", 10, random);
  const std::string salt = good.substr(good.find('$', 17) + 1, 32);
  // The hash is everything after the last '$'; the malformed rows below are built from the good
  // form's pieces.
  const std::string hash = good.substr(good.rfind('$') + 1);
  const struct {
    const char* name;
    std::string stored;
  } rows[] = {
      {"empty", ""},
      {"plain password", "pw"},
      {"other scheme", "md5$10$" + salt + "$" + hash},
      {"missing part", "pbkdf2-sha256$10$" + salt},
      {"zero iterations", "pbkdf2-sha256$0$" + salt + "$" + hash},
      {"huge iterations", "pbkdf2-sha256$2000000000$" + salt + "$" + hash},
      {"odd hex", "pbkdf2-sha256$10$" + salt + "$" + hash.substr(1)},
      {"short hash", "pbkdf2-sha256$10$" + salt + "$" + hash.substr(2)},
      {"not hex", "pbkdf2-sha256$10$" + salt + "$" + std::string(64, 'z')},
  };
  // Checked first, so each false below comes from its row's defect and not from a wrong password.
  ASSERT_TRUE(VerifyPassword("pw", good));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(VerifyPassword("pw", row.stored));
  }
}

}  // namespace
}  // namespace server_support
