// WAV files made for sound tests: mono 16-bit PCM around samples the test computes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace testing_support {

// A mono 16-bit PCM WAV file at `rate` samples per second holding `data` (little-endian samples).
// Data of odd size is followed by its pad byte, as 8-bit recorders write it.
inline std::string MonoPcm16Wav(uint32_t rate, std::string_view data) {
  std::string wav;
  const auto put32 = [&wav](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const auto put16 = [&wav](uint16_t v) {
    wav += static_cast<char>(v & 0xFF);
    wav += static_cast<char>(v >> 8);
  };
  const auto dataSize = static_cast<uint32_t>(data.size());
  wav += "RIFF";
  put32(36 + dataSize);
  wav += "WAVEfmt ";
  put32(16);  // format chunk size
  put16(1);   // PCM
  put16(1);   // mono
  put32(rate);
  put32(rate * 2);  // bytes per second
  put16(2);         // block align
  put16(16);        // bits per sample
  wav += "data";
  put32(dataSize);
  wav += data;
  if (dataSize % 2 == 1) wav += '\0';
  return wav;
}

inline std::string MonoPcm16Wav(uint32_t rate, std::span<const int16_t> samples) {
  std::string data;
  data.reserve(samples.size() * 2);
  for (const int16_t sample : samples) {
    const auto bits = static_cast<uint16_t>(sample);
    data += static_cast<char>(bits & 0xFF);
    data += static_cast<char>(bits >> 8);
  }
  return MonoPcm16Wav(rate, std::string_view(data));
}

}  // namespace testing_support
