// A clock tests move by hand and a random source that repeats for a seed.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "servers/support/clock.h"

namespace server_support::testing {

// 2024-03-01 12:00:00 UTC: a school day well inside the demo accounts' validity.
inline constexpr int64_t kTestEpoch = 1709294400;

class FakeClock final : public Clock {
 public:
  int64_t Now() override { return m_now; }
  void Advance(int64_t seconds) { m_now += seconds; }
  void Set(int64_t seconds) { m_now = seconds; }

 private:
  int64_t m_now = kTestEpoch;
};

class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(uint32_t seed = 7) : m_engine(seed) {}
  std::string Bytes(size_t size) override {
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(m_engine() & 0xff);
    return out;
  }

 private:
  std::mt19937 m_engine;
};

}  // namespace server_support::testing
