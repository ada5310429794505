// The servers' shared support (clock, random source, login throttle, password hashing, the SQLite
// owner) under the names the database server's code has always used for it.
#pragma once

#include "servers/support/clock.h"
#include "servers/support/login_throttle.h"
#include "servers/support/password_hash.h"
#include "servers/support/sqlite_db.h"

namespace dbserver {

using server_support::Clock;
using server_support::LocalDate;
using server_support::LocalDateTime;
using server_support::LocalStamp;
using server_support::MonotonicClock;
using server_support::RandomPositiveI32;
using server_support::RandomSource;
using server_support::SystemClock;
using server_support::SystemMonotonicClock;
using server_support::SystemRandom;

using server_support::LoginThrottle;
using server_support::ThrottleLimits;

using server_support::HashPassword;
using server_support::kDefaultKdfIterations;
using server_support::Pbkdf2Sha256;
using server_support::UnknownUserStoredForm;
using server_support::VerifyPassword;

using server_support::QuoteIdentifier;
using server_support::SqliteDb;
using server_support::SqliteError;
using server_support::SqliteStatement;
using server_support::SqliteTransaction;

}  // namespace dbserver
