// The adaptive Huffman model shared by the encoder and the decoder: one tree over the 314 symbols
// whose node array stays sorted by weight, updated after every symbol.
#pragma once

#include <array>
#include <cstdint>

#include "pkg/codec/lzhuf_constants.h"

namespace pkg::lzhuf {

class AdaptiveModel {
 public:
  // Every symbol weighs 1; inner nodes pair the nodes in array order.
  void Start();

  // Counts one more occurrence of symbol, rebuilding first when the root weight hit the limit.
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

}  // namespace pkg::lzhuf
