// The adaptive Huffman model: start, per-symbol update and the rebuild that halves all weights.
#include "pkg/codec/lzhuf_model.h"

#include <algorithm>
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
  // Gather the leaves at the bottom in their present order, halving their weights (rounded up).
  int leaves = 0;
  for (int i = 0; i < kNodeCount; ++i) {
    if (m_child[i] >= kNodeCount) {
      m_weight[leaves] = static_cast<uint16_t>((m_weight[i] + 1) / 2);
      m_child[leaves] = m_child[i];
      ++leaves;
    }
  }
  assert(leaves == kSymbolCount);
  // Pair them again; each new inner node goes after every node of equal weight.
  for (int i = 0, j = kSymbolCount; j < kNodeCount; i += 2, ++j) {
    const uint16_t w = static_cast<uint16_t>(m_weight[i] + m_weight[i + 1]);
    int k = j - 1;
    while (w < m_weight[k]) --k;
    ++k;
    std::copy_backward(m_weight.begin() + k, m_weight.begin() + j, m_weight.begin() + j + 1);
    std::copy_backward(m_child.begin() + k, m_child.begin() + j, m_child.begin() + j + 1);
    m_weight[k] = w;
    m_child[k] = static_cast<int16_t>(i);
  }
  for (int i = 0; i < kNodeCount; ++i) {
    const int a = m_child[i];
    m_up[a] = static_cast<int16_t>(i);
    if (a < kNodeCount) m_up[a + 1] = static_cast<int16_t>(i);
  }
}

}  // namespace pkg::lzhuf
