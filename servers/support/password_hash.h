// Stored passwords: PBKDF2-HMAC-SHA256 with a random salt per password, written as
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". Nothing stores or returns a password itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "servers/support/clock.h"

namespace server_support {

inline constexpr int kDefaultKdfIterations = 100000;

// PBKDF2-HMAC-SHA256 of `password` and `salt`, `length` bytes. Empty on failure.
std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         size_t length);

// A new stored form of `password` with a fresh 16-byte salt.
std::string HashPassword(std::string_view password, int iterations, RandomSource& random);

// True when `password` matches the stored form; a malformed stored form never matches.
// The comparison takes the same time wherever the first difference lies.
bool VerifyPassword(std::string_view password, std::string_view stored);

// A well-formed stored form that costs `iterations` to check, like a real one: a login for an
// unknown user is checked against it, so the time of the answer does not tell which users exist.
std::string UnknownUserStoredForm(int iterations);

}  // namespace server_support
