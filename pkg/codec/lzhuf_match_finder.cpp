// Binary-tree match finder over the ring: the per-byte operations are inline in the header.
#include "pkg/codec/lzhuf_match_finder.h"

namespace pkg::lzhuf {

void MatchFinder::Start() {
  for (int b = 0; b < 256; ++b) m_links[kTreeRoots + b][kRight] = kEmptyLink;
  std::fill(m_dad.begin(), m_dad.begin() + kRingSize, kEmptyLink);
  m_matchPosition = 0;
  m_matchLength = 0;
}

}  // namespace pkg::lzhuf
