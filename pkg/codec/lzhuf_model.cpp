// The adaptive Huffman model: start, per-symbol update and the rebuild that halves all weights.
#include "pkg/codec/lzhuf_model.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace pkg::lzhuf {

void AdaptiveModel::Start() {
  for (int c = 0; c < kSymbolCount; ++c) {
    m_weight[c] = 1;
    m_child[c] = static_cast<int16_t>(kNodeCount + c);
    m_up[kNodeCount + c] = static_cast<int16_t>(c);
  }
  for (int i = 0, j = kSymbolCount; j < kNodeCount; i += 2, ++j) {
    m_weight[j] = static_cast<uint16_t>(m_weight[i] + m_weight[i + 1]);
    m_child[j] = static_cast<int16_t>(i);
    m_up[i] = m_up[i + 1] = static_cast<int16_t>(j);
  }
  m_weight[kNodeCount] = 0xFFFF;
  m_up[kRoot] = 0;
}

void AdaptiveModel::Rebuild() {
  // Gather the leaves in their present order, halving their weights (rounded up). They stay
  // sorted by weight.
  std::array<uint16_t, kSymbolCount> leafWeight;
  std::array<int16_t, kSymbolCount> leafChild;
  int leaves = 0;
  for (int i = 0; i < kNodeCount; ++i) {
    if (m_child[i] >= kNodeCount) {
      leafWeight[leaves] = static_cast<uint16_t>((m_weight[i] + 1) / 2);
      leafChild[leaves] = m_child[i];
      ++leaves;
    }
  }
  assert(leaves == kSymbolCount);
  // Pair them again: inner node j pairs array positions 2j and 2j + 1 and goes after every node
  // of its weight. Inner nodes come out in order of weight, so the array is the merge of the
  // leaves and the inner nodes, a leaf first where weights tie: built front to back in one pass.
  std::array<uint16_t, kSymbolCount - 1> innerWeight;
  std::array<int16_t, kSymbolCount - 1> innerChild;
  int nextLeaf = 0;
  int nextInner = 0;
  int inners = 0;
  int placed = 0;
  const auto place = [&] {
    if (nextLeaf < kSymbolCount &&
        (nextInner == inners || leafWeight[nextLeaf] <= innerWeight[nextInner])) {
      m_weight[placed] = leafWeight[nextLeaf];
      m_child[placed] = leafChild[nextLeaf++];
    } else {
      m_weight[placed] = innerWeight[nextInner];
      m_child[placed] = innerChild[nextInner++];
    }
    ++placed;
  };
  for (int i = 0; inners < kSymbolCount - 1; i += 2) {
    while (placed < i + 2) place();
    innerWeight[inners] = static_cast<uint16_t>(m_weight[i] + m_weight[i + 1]);
    innerChild[inners++] = static_cast<int16_t>(i);
  }
  while (placed < kNodeCount) place();
  for (int i = 0; i < kNodeCount; ++i) {
    const int a = m_child[i];
    m_up[a] = static_cast<int16_t>(i);
    if (a < kNodeCount) m_up[a + 1] = static_cast<int16_t>(i);
  }
}

}  // namespace pkg::lzhuf
