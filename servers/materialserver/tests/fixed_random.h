// Test stand-ins for time and randomness: a clock the test moves, and counting "random" bytes.
#pragma once

#include <string>

#include "servers/support/clock.h"

namespace materialserver {

class FixedRandom final : public server_support::RandomSource {
 public:
  std::string Bytes(size_t size) override {
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(++m_next);
    return out;
  }

 private:
  unsigned char m_next = 0;
};

class ManualClock final : public server_support::Clock {
 public:
  int64_t Now() override { return m_now; }
  void Advance(int64_t seconds) { m_now += seconds; }

 private:
  int64_t m_now = 1'700'000'000;
};

}  // namespace materialserver
