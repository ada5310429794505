// The adaptive Huffman model shared by the encoder and the decoder: one tree over the 314 symbols
// whose node array stays sorted by weight, updated after every symbol.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#include "pkg/codec/lzhuf_constants.h"

namespace pkg::lzhuf {

class AdaptiveModel {
 public:
  // Every symbol weighs 1; inner nodes pair the nodes in array order.
  void Start();

  // Counts one more occurrence of symbol, rebuilding first when the root weight hit the limit.
  // Inline: it runs for every symbol coded or decoded.
  void Update(int symbol);

  // The node that holds symbol's leaf.
  int LeafOf(int symbol) const { return m_up[kNodeCount + symbol]; }
  // The parent of node (any node but the root).
  int ParentOf(int node) const { return m_up[node]; }
  // For an inner node the index of its first child (the second child follows it); for a leaf
  // kNodeCount + its symbol.
  int ChildOf(int node) const { return m_child[node]; }

 private:
  void Rebuild();

  // One slot past the last node holds a sentinel above every weight, ending searches upwards.
  std::array<uint16_t, kNodeCount + 1> m_weight{};
  // Entries below kNodeCount give each node's parent, entries kNodeCount + c the leaf of symbol c.
  std::array<int16_t, kNodeCount + kSymbolCount> m_up{};
  std::array<int16_t, kNodeCount> m_child{};
};

// Forced: the compilers keep it out of line for its size, and the call costs a tenth of decoding.
[[gnu::always_inline]] inline void AdaptiveModel::Update(int symbol) {
  assert(symbol >= 0 && symbol < kSymbolCount);
  if (m_weight[kRoot] == kWeightLimit) Rebuild();
  // Unsigned, pointer-wide node numbers: no widening in the loop.
  size_t n = static_cast<uint16_t>(m_up[kNodeCount + symbol]);
  do {
    const uint16_t w = ++m_weight[n];
    if (w > m_weight[n + 1]) {
      // Keep the array sorted: swap n with the last node that still weighs less than w. The
      // array is sorted, so after a few steps the rest of the run of nodes weighing w - 1 (long
      // while the model is young: every leaf starts at 1) is crossed by halving.
      size_t m = n + 1;
      for (int step = 0; step < 4 && m_weight[m + 1] < w; ++step) ++m;
      if (m_weight[m + 1] < w) {
        m = static_cast<size_t>(std::partition_point(m_weight.begin() + m + 1,
                                                     m_weight.begin() + kNodeCount,
                                                     [w](uint16_t x) { return x < w; }) -
                                m_weight.begin()) -
            1;
      }
      m_weight[n] = m_weight[m];
      m_weight[m] = w;
      const int a = m_child[n];
      m_up[a] = static_cast<int16_t>(m);
      if (a < kNodeCount) m_up[a + 1] = static_cast<int16_t>(m);
      const int b = m_child[m];
      m_child[m] = static_cast<int16_t>(a);
      m_up[b] = static_cast<int16_t>(n);
      if (b < kNodeCount) m_up[b + 1] = static_cast<int16_t>(n);
      m_child[n] = static_cast<int16_t>(b);
      n = m;
    }
    n = static_cast<uint16_t>(m_up[n]);
  } while (n != 0);  // only the root has parent 0: node 0 is always a leaf
}

}  // namespace pkg::lzhuf
