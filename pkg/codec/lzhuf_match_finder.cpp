// Binary-tree match finder over the ring: insertion with longest/nearest match, and deletion.
#include "pkg/codec/lzhuf_match_finder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace pkg::lzhuf {

namespace {

// A key is compared from its second byte (the first picks the tree): kLookAhead - 1 bytes, read
// as big-endian words so that comparing words orders keys as comparing their bytes in turn.
constexpr int kKeyWords = (kLookAhead - 1 + 7) / 8;
constexpr int kLastWordBytes = (kLookAhead - 1) - 8 * (kKeyWords - 1);
constexpr uint64_t kLastWordMask = ~uint64_t{0} << (64 - 8 * kLastWordBytes);
static_assert(8 * kKeyWords - (kLookAhead - 1) < kCompareSlack);

inline uint64_t LoadBigEndian(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

inline uint64_t LoadKeyWord(const uint8_t* key, int j) {
  const uint64_t word = LoadBigEndian(key + 1 + 8 * j);
  return j == kKeyWords - 1 ? word & kLastWordMask : word;
}

}  // namespace

void MatchFinder::Start() {
  for (int b = 0; b < 256; ++b) m_links[kTreeRoots + b][kRight] = kEmptyLink;
  std::fill(m_dad.begin(), m_dad.begin() + kRingSize, kEmptyLink);
  m_matchPosition = 0;
  m_matchLength = 0;
}

void MatchFinder::Insert(const uint8_t* ring, int r) {
  assert(r >= 0 && r < kRingSize);
  const uint8_t* const key = ring + r;
  const uint64_t firstKeyWord = LoadKeyWord(key, 0);

  int p = kTreeRoots + key[0];
  int side = kRight;  // a tree hangs off its root slot's right link
  m_links[r] = {kEmptyLink, kEmptyLink};
  // The best match so far as one number, length above nearness, so that the longest match wins
  // and, among equally long ones, the nearest: (length << 12) | ((p - r) mod 4096), the second
  // part being 4095 - position. Updating it is a conditional move rather than a branch.
  int best = 0;
  for (;;) {
    const int next = m_links[p][side];
    if (next == kEmptyLink) {
      m_links[p][side] = static_cast<int16_t>(r);
      m_dad[r] = static_cast<int16_t>(p);
      break;
    }
    p = next;
    const uint8_t* const node = ring + p;
    // Equal leading bytes (after the first) and the order of the first differing one; most
    // nodes differ within the first word.
    uint64_t keyWord = firstKeyWord;
    uint64_t nodeWord = LoadKeyWord(node, 0);
    unsigned i = 1;
    if (keyWord == nodeWord) [[unlikely]] {
      int j = 1;
      for (; j < kKeyWords; ++j) {
        keyWord = LoadKeyWord(key, j);
        nodeWord = LoadKeyWord(node, j);
        if (keyWord != nodeWord) break;
      }
      if (j == kKeyWords) {
        // Same key: r replaces p in the tree, so the tree keeps the nearer position.
        best = (kLookAhead << 12) | ((p - r) & kRingMask);
        ReplaceNode(p, r);
        break;
      }
      i += 8 * static_cast<unsigned>(j);
    }
    i += static_cast<unsigned>(__builtin_clzll(keyWord ^ nodeWord)) / 8;
    side = keyWord > nodeWord ? kRight : kLeft;
    // Masked rather than branched on: whether a node matches 3 bytes or more is hard to predict.
    const int isMatch = -static_cast<int>(i > kThreshold);
    const int score = (static_cast<int>(i << 12) | ((p - r) & kRingMask)) & isMatch;
    best = std::max(best, score);
  }
  if (best != 0) {
    m_matchLength = best >> 12;
    m_matchPosition = kRingMask - (best & kRingMask);  // ((r - p) mod 4096) - 1
  } else {
    m_matchLength = 0;
  }
}

void MatchFinder::ReplaceNode(int p, int r) {
  m_links[r] = m_links[p];
  m_dad[m_links[p][kLeft]] = static_cast<int16_t>(r);
  m_dad[m_links[p][kRight]] = static_cast<int16_t>(r);
  ReplaceChild(p, r);
}

void MatchFinder::Delete(int p) {
  if (m_dad[p] == kEmptyLink) return;
  int q;
  if (m_links[p][kRight] == kEmptyLink) {
    q = m_links[p][kLeft];
  } else if (m_links[p][kLeft] == kEmptyLink) {
    q = m_links[p][kRight];
  } else {
    q = m_links[p][kLeft];
    if (m_links[q][kRight] != kEmptyLink) {
      // Bring up the rightmost node of the left subtree, p's in-order predecessor.
      do q = m_links[q][kRight];
      while (m_links[q][kRight] != kEmptyLink);
      m_links[m_dad[q]][kRight] = m_links[q][kLeft];
      m_dad[m_links[q][kLeft]] = m_dad[q];
      m_links[q][kLeft] = m_links[p][kLeft];
      m_dad[m_links[p][kLeft]] = static_cast<int16_t>(q);
    }
    m_links[q][kRight] = m_links[p][kRight];
    m_dad[m_links[p][kRight]] = static_cast<int16_t>(q);
  }
  ReplaceChild(p, q);
}

void MatchFinder::ReplaceChild(int p, int q) {
  const int parent = m_dad[p];
  m_dad[q] = static_cast<int16_t>(parent);
  // A tree's root is its root slot's right child, so the left side is only taken inside trees.
  const int side = m_links[parent][kRight] == p ? kRight : kLeft;
  m_links[parent][side] = static_cast<int16_t>(q);
  m_dad[p] = kEmptyLink;
}

}  // namespace pkg::lzhuf
