// Feeds arbitrary request bodies to the server's logic: no input may crash it, leak or leave it
// unable to answer. Input: i32 request selector, i32 link selector, one flag byte, then the body.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "servers/dbserver/server_core.h"

namespace {

using namespace dbserver;

class FixedClock final : public Clock {
 public:
  int64_t Now() override { return 1709294400; }
};
class FixedRandom final : public RandomSource {
 public:
  std::string Bytes(size_t size) override {
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(m_engine() & 0xff);
    return out;
  }

 private:
  std::mt19937 m_engine{3};
};

constexpr int32_t kCodes[] = {
    10,   11,   12,   13,   14,   15,   16,   17,   18,   19,   20,   21,   22,   23,   24,
    25,   26,   27,   28,   29,   30,   31,   32,   33,   34,   35,   36,   37,   38,   39,
    40,   41,   42,   43,   44,   45,   46,   48,   49,   50,   51,   52,   53,   54,   55,
    56,   57,   58,   59,   60,   61,   62,   63,   64,   65,   66,   67,   68,   69,   70,
    71,   72,   73,   74,   75,   76,   77,   1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007,
    1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017};
constexpr size_t kMaxInput = 64 << 10;
// The server keeps what requests create (tables, rows, accounts): a fresh one every so many
// inputs keeps an input's cost from growing with the length of the run.
constexpr int kInputsPerServer = 20000;

struct Harness {
  Harness() {
    CoreSettings settings;
    settings.databasePath = ":memory:";
    settings.logFolder = std::filesystem::temp_directory_path() / "qelda_dbserver_fuzz";
    settings.seed.adminPassword = "fuzz";
    settings.seed.demoPassword = "fuzz";
    settings.seed.kdfIterations = 1;
    settings.sqlLimits.timeLimitMs = 100;
    core = std::make_unique<ServerCore>(settings, clock, random);
    core->Handle(static_cast<int32_t>(RequestCode::kSetServerLogOff), 0, "", 0x7f000001);
    WireWriter login;
    login.Text("admin", 16).Text("fuzz", 8).Text("127.0.0.1", 16);
    const std::string reply = core->Handle(29, 0, login.Body(), 0x7f000001).value_or(std::string());
    WireReader in(reply);
    adminLink = in.I32();
  }
  FixedClock clock;
  FixedRandom random;
  std::unique_ptr<ServerCore> core;
  int32_t adminLink = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<Harness> harness;
  static int inputs = 0;
  if (size < 9 || size > kMaxInput) return 0;
  if (harness == nullptr || ++inputs % kInputsPerServer == 0) harness = std::make_unique<Harness>();
  WireReader in(std::string_view(reinterpret_cast<const char*>(data), size));
  const uint32_t selector = static_cast<uint32_t>(in.I32());
  const int32_t linkWord = in.I32();
  const auto flags = static_cast<uint8_t>(in.Bytes(1)[0]);
  const std::string_view body = in.Bytes(in.Remaining());
  const int32_t code = kCodes[selector % (sizeof kCodes / sizeof kCodes[0])];
  // Link word 1 means the administrator's login, so the logged-in paths are reached.
  const int32_t link = linkWord == 1 ? harness->adminLink : linkWord;
  const uint32_t peer = (flags & 1) ? 0xc0a80001 : 0x7f000001;
  harness->core->Handle(code, link, body, peer);
  // Whatever happened, the server still answers.
  const std::optional<std::string> count = harness->core->Handle(38, 0, "", 0x7f000001);
  if (!count || count->size() != 4) __builtin_trap();
  return 0;
}
