// Password hashing through OpenSSL's PBKDF2.
#include "servers/support/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <charconv>
#include <vector>

namespace server_support {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr int kMaxIterations = 10'000'000;  // a stored form claiming more is refused, not run

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // High nibble first: byte 0xa5 gives "a5".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::optional<std::string> FromHex(std::string_view hex) {
  // An odd length cannot be whole bytes and is refused.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    // The end check refuses a pair whose second character is not a hex digit, e.g. "3g", which
    // from_chars would read as 3.
    if (ec != std::errc() || end != hex.data() + i + 2) return std::nullopt;
    out.push_back(static_cast<char>(value));
  }
  return out;
}

}  // namespace

std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         size_t length) {
  std::string out(length, '\0');
  // Lengths are passed as int, so password, salt and `length` must each fit in int.
  const int ok =
      PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(length), reinterpret_cast<unsigned char*>(out.data()));
  // OpenSSL returns 1 on success; on failure the empty result fails the size check in
  // VerifyPassword.
  return ok == 1 ? out : std::string();
}

std::string HashPassword(std::string_view password, int iterations, RandomSource& random) {
  const std::string salt = random.Bytes(kSaltBytes);
  const std::string hash = Pbkdf2Sha256(password, salt, iterations, kHashBytes);
  // Example: 100000 iterations give "pbkdf2-sha256$100000$" followed by 32 hex digits of salt, "$"
  // and 64 hex digits of hash.
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + ToHex(salt) + "$" +
         ToHex(hash);
}

// The digit counts match kSaltBytes and kHashBytes, so VerifyPassword accepts the form's shape and
// runs the full PBKDF2 at `iterations`.
std::string UnknownUserStoredForm(int iterations) {
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
         std::string(kSaltBytes * 2, '0') + "$" + std::string(kHashBytes * 2, '0');
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Splits at every '$'; a form with more or fewer than three of them gives a part count other
  // than 4 and is refused.
  for (size_t dollar; (dollar = stored.find('$', start)) != std::string_view::npos;
       start = dollar + 1) {
    parts.push_back(stored.substr(start, dollar - start));
  }
  parts.push_back(stored.substr(start));
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  int iterations = 0;
  const auto [end, ec] =
      std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  // The number must fill its field ("100000x" is refused) and stay within 1 to kMaxIterations, so
  // a stored form cannot set an unbounded cost for one check.
  if (ec != std::errc() || end != parts[1].data() + parts[1].size() || iterations < 1 ||
      iterations > kMaxIterations) {
    return false;
  }
  const std::optional<std::string> salt = FromHex(parts[2]);
  const std::optional<std::string> expected = FromHex(parts[3]);
  // The salt may be any even hex length, but the hash must decode to exactly kHashBytes, the
  // length computed next.
  if (!salt || !expected || expected->size() != kHashBytes) return false;
  const std::string actual = Pbkdf2Sha256(password, *salt, iterations, kHashBytes);
  // CRYPTO_memcmp reads all 32 bytes whatever differs; the size check first rejects an empty
  // result from a failed PBKDF2.
  return actual.size() == kHashBytes &&
         CRYPTO_memcmp(actual.data(), expected->data(), kHashBytes) == 0;
}

}  // namespace server_support
