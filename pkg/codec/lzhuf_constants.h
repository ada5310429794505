// Constants of the entry compressor's stream format. Every stream ever written depends on them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pkg::lzhuf {

inline constexpr int kRingSize = 4096;  // LZSS window; positions are taken modulo this
inline constexpr int kRingMask = kRingSize - 1;
inline constexpr int kLookAhead = 60;  // longest match, and the bytes compared per tree key
inline constexpr int kThreshold = 2;   // matches this short or shorter are sent as literals
inline constexpr int kLiteralCount = 256;
// Symbols 0..255 are literal bytes, 256..313 a match of length symbol - kMatchSymbolBias (3..60).
inline constexpr int kSymbolCount = kLiteralCount + kLookAhead - kThreshold;  // 314
inline constexpr int kMatchSymbolBias = kLiteralCount - kThreshold - 1;       // 253
// The model holds the leaves and inner nodes of one tree; the last node is the root.
inline constexpr int kNodeCount = 2 * kSymbolCount - 1;  // 627
inline constexpr int kRoot = kNodeCount - 1;             // 626
inline constexpr uint16_t kWeightLimit = 0x8000;         // root weight that forces a rebuild
inline constexpr int kMaxCodeBits = 16;                  // widest code word the scheme can send

inline constexpr int kEmptyLink = kRingSize;  // "no node" in the match-finder trees
inline constexpr uint8_t kRingFill = 0x20;    // what the ring holds before the first byte
inline constexpr int kFirstPosition = kRingSize - kLookAhead;  // 4036: where input starts
// While encoding, the ring repeats its first kMirrorBytes positions after its end, so a key of
// kLookAhead bytes can be read from any position without wrapping.
inline constexpr int kMirrorBytes = kLookAhead - 1;
inline constexpr int kRingBytes = kRingSize + kMirrorBytes;  // 4155
// Key comparisons read whole 8-byte words and may look up to 7 bytes past a key's last byte.
inline constexpr int kCompareSlack = 8;

inline constexpr size_t kSizeFieldBytes = 4;  // little-endian expanded size before the code bits

}  // namespace pkg::lzhuf
