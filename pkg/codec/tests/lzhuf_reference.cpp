// The literal reference encoder: one struct of fixed arrays and the format's steps in order.
#include "lzhuf_reference.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace lzhuf_reference {
namespace {

// N is the ring size and F the look-ahead; matches of THRESHOLD bytes or fewer go out as literals,
// and NIL (equal to N) marks an empty tree link.
constexpr int N = 4096, F = 60, THRESHOLD = 2, NIL = N;
// N_CHAR = 256 - 2 + 60 = 314 symbols: 256 literals, then match lengths 3..60 as symbols 256..313;
// T = 627 nodes with the root at R = 626.
constexpr int N_CHAR = 256 - THRESHOLD + F, T = N_CHAR * 2 - 1, R = T - 1;
constexpr unsigned MAX_FREQ = 0x8000;

struct Coder {
  // The F - 1 bytes past the ring mirror its start (see Run), so a key comparison from a position
  // near the ring's end reads on without wrapping.
  uint8_t text[N + F - 1] = {};
  int matchPosition = 0, matchLength = 0;
  // lson, rson and dad form binary search trees of ring positions; rson[N + 1 + c] roots the tree
  // of strings whose first byte is c.
  int16_t lson[N + 1] = {}, rson[N + 257] = {}, dad[N + 1] = {};
  uint16_t freq[T + 1] = {};
  // prnt[T + c] is the node holding symbol c's leaf; a leaf node's son entry is T + its symbol,
  // and an inner node's is its first child.
  int16_t prnt[T + N_CHAR] = {}, son[T] = {};
  uint16_t putBuf = 0;
  uint8_t putLen = 0;
  Result result;

  void InitTree() {
    for (int i = N + 1; i <= N + 256; i++) rson[i] = NIL;
    for (int i = 0; i < N; i++) dad[i] = NIL;
  }

  // Adds the string at r to its first byte's tree and records the longest match, capped at F, in
  // matchLength and matchPosition. matchPosition is the distance minus one: r = 100, p = 90 gives
  // 9, and the decoder adds the one back.
  void InsertNode(int r) {
    int i, p, cmp = 1;
    const uint8_t* key = &text[r];
    p = N + 1 + key[0];
    rson[r] = lson[r] = NIL;
    matchLength = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson[p] != NIL)
          p = rson[p];
        else {
          rson[p] = r;
          dad[r] = p;
          return;
        }
      } else {
        if (lson[p] != NIL)
          p = lson[p];
        else {
          lson[p] = r;
          dad[r] = p;
          return;
        }
      }
      // Comparison starts at 1 because the tree was chosen by key[0].
      for (i = 1; i < F; i++)
        if ((cmp = key[i] - text[p + i]) != 0) break;
      if (i > THRESHOLD) {
        if (i > matchLength) {
          matchPosition = ((r - p) & (N - 1)) - 1;
          if ((matchLength = i) >= F) break;
        }
        // Among equally long matches the nearest, with the smallest distance, is kept.
        if (i == matchLength) {
          const int c = ((r - p) & (N - 1)) - 1;
          if (c < matchPosition) matchPosition = c;
        }
      }
    }
    // A full F-byte match: r takes p's place in the tree, so the older identical string drops out.
    dad[r] = dad[p];
    lson[r] = lson[p];
    rson[r] = rson[p];
    dad[lson[p]] = r;
    dad[rson[p]] = r;
    if (rson[dad[p]] == p)
      rson[dad[p]] = r;
    else
      lson[dad[p]] = r;
    dad[p] = NIL;
  }

  // A node with two children is replaced by its in-order predecessor, the rightmost node of its
  // left subtree; a node whose dad is NIL is not in any tree.
  void DeleteNode(int p) {
    int q;
    if (dad[p] == NIL) return;
    if (rson[p] == NIL)
      q = lson[p];
    else if (lson[p] == NIL)
      q = rson[p];
    else {
      q = lson[p];
      if (rson[q] != NIL) {
        do {
          q = rson[q];
        } while (rson[q] != NIL);
        rson[dad[q]] = lson[q];
        dad[lson[q]] = dad[q];
        lson[q] = lson[p];
        dad[lson[p]] = q;
      }
      rson[q] = rson[p];
      dad[rson[p]] = q;
    }
    dad[q] = dad[p];
    if (rson[dad[p]] == p)
      rson[dad[p]] = q;
    else
      lson[dad[p]] = q;
    dad[p] = NIL;
  }

  void PutByte(unsigned v) { result.stream.push_back(static_cast<std::byte>(v & 0xFF)); }

  // As the 16-bit scheme does it, also for l above 16 (then the shifts lose bits).
  void Putcode(int l, uint16_t c) {
    // c arrives left-aligned in 16 bits and is placed after the putLen pending bits; at most two
    // bytes leave per call.
    putBuf = static_cast<uint16_t>(putBuf | (putLen < 16 ? c >> putLen : 0));
    putLen = static_cast<uint8_t>(putLen + l);
    if (putLen >= 8) {
      PutByte(putBuf >> 8);
      putLen = static_cast<uint8_t>(putLen - 8);
      if (putLen >= 8) {
        PutByte(putBuf);
        putLen = static_cast<uint8_t>(putLen - 8);
        // 16 - oldPutLen bits of c went into the two bytes just written, which equals l - putLen;
        // shifting by that moves the rest of c to the top of putBuf.
        const int shift = l - putLen;
        putBuf = static_cast<uint16_t>(shift >= 0 && shift < 16 ? c << shift : 0);
      } else {
        putBuf = static_cast<uint16_t>(putBuf << 8);
      }
    }
  }

  // Every leaf starts at weight 1 and inner node j takes nodes i and i + 1 as children, so weights
  // never decrease along the array.
  void StartHuff() {
    int i, j;
    for (i = 0; i < N_CHAR; i++) {
      freq[i] = 1;
      son[i] = i + T;
      prnt[i + T] = i;
    }
    i = 0;
    j = N_CHAR;
    while (j <= R) {
      freq[j] = freq[i] + freq[i + 1];
      son[j] = i;
      prnt[i] = prnt[i + 1] = j;
      i += 2;
      j++;
    }
    freq[T] = 0xffff;
    // The root's parent 0 ends Update's walk upwards.
    prnt[R] = 0;
  }

  // Moves the leaves to the front with halved weights, rounding up so none falls to 0, then
  // rebuilds inner nodes. Each pair's sum is moved into its sorted place after any equal weights,
  // and finally every parent link is recomputed.
  void Reconst() {
    int i, j, k;
    unsigned f;
    ++result.rebuilds;
    j = 0;
    for (i = 0; i < T; i++)
      if (son[i] >= T) {
        freq[j] = (freq[i] + 1) / 2;
        son[j] = son[i];
        j++;
      }
    for (i = 0, j = N_CHAR; j < T; i += 2, j++) {
      k = i + 1;
      f = freq[j] = freq[i] + freq[k];
      for (k = j - 1; f < freq[k]; k--) {
      }
      k++;
      // memmove counts bytes: j - k entries of two bytes each.
      const size_t l = static_cast<size_t>(j - k) * 2;
      std::memmove(&freq[k + 1], &freq[k], l);
      freq[k] = f;
      std::memmove(&son[k + 1], &son[k], l);
      son[k] = i;
    }
    for (i = 0; i < T; i++) {
      if ((k = son[i]) >= T)
        prnt[k] = i;
      else
        prnt[k] = prnt[k + 1] = i;
    }
  }

  void Update(int c) {
    int i, j, k, l;
    if (freq[R] == MAX_FREQ) Reconst();
    c = prnt[c + T];
    do {
      k = ++freq[c];
      // The weight now exceeds the next node's, so the node is swapped with the last node that
      // still weighs less, keeping freq sorted; both children of a moved inner node get the new
      // parent.
      if (k > freq[l = c + 1]) {
        while (k > freq[++l]) {
        }
        l--;
        freq[c] = freq[l];
        freq[l] = k;
        i = son[c];
        prnt[i] = l;
        if (i < T) prnt[i + 1] = l;
        j = son[l];
        son[l] = i;
        prnt[j] = c;
        if (j < T) prnt[j + 1] = c;
        son[c] = j;
        c = l;
      }
    } while ((c = prnt[c]) != 0);
  }

  void EncodeChar(unsigned c) {
    uint16_t code = 0;
    int len = 0;
    int k = prnt[c + T];
    // Each node's index parity gives its bit, odd meaning second child. Bits enter at the top and
    // shift down, so the bit nearest the root comes first; past 16 levels the bits nearest the
    // leaf fall off.
    do {
      code = static_cast<uint16_t>(code >> 1);
      if (k & 1) code += 0x8000;
      len++;
    } while ((k = prnt[k]) != R);
    if (len > result.longestCode) result.longestCode = len;
    Putcode(len, code);
    Update(static_cast<int>(c));
  }

  void EncodePosition(unsigned c) {
    // Upper six bits: canonical code of lengths 3,4,5,6,7,8 for 1,3,8,12,24,16 values.
    static const int kCount[] = {1, 3, 8, 12, 24, 16};
    // Walks the length groups; for u = 4 the code becomes 2 after group one and 10 after group
    // two, then 10 + 0 gives 01010 at length 5.
    unsigned u = c >> 6, code = 0, len = 3, first = 0;
    for (int g = 0;; g++, len++) {
      if (u < first + kCount[g]) {
        code += u - first;
        break;
      }
      code = (code + kCount[g]) << 1;
      first += kCount[g];
    }
    Putcode(static_cast<int>(len), static_cast<uint16_t>(code << (16 - len)));
    Putcode(6, static_cast<uint16_t>((c & 0x3f) << 10));
  }

  void Run(const std::vector<std::byte>& input) {
    const size_t textsize = input.size();
    // The size field is four bytes, least significant first.
    for (int k = 0; k < 4; k++) PutByte(static_cast<unsigned>(textsize >> (8 * k)));
    if (textsize == 0) return;
    size_t in = 0;
    StartHuff();
    InitTree();
    int s = 0, r = N - F, len, i, c, lastMatchLength;
    // The ring before r is filled with spaces, and the F positions before r enter the trees, so
    // leading spaces can match the fill.
    for (i = s; i < r; i++) text[i] = ' ';
    for (len = 0; len < F && in < textsize; len++)
      text[r + len] = static_cast<uint8_t>(input[in++]);
    for (i = 1; i <= F; i++) InsertNode(r - i);
    InsertNode(r);
    do {
      // len counts the look-ahead bytes still unsent; near the end a match cannot run past them.
      if (matchLength > len) matchLength = len;
      if (matchLength <= THRESHOLD) {
        matchLength = 1;
        EncodeChar(text[r]);
      } else {
        // Match symbol 256 + length - 3, so length 3 is symbol 256.
        EncodeChar(255 - THRESHOLD + matchLength);
        EncodePosition(matchPosition);
      }
      lastMatchLength = matchLength;
      // Each consumed byte evicts the oldest position s, lands at s and its mirror copy, and
      // enters the trees at the advanced r.
      for (i = 0; i < lastMatchLength && in < textsize; i++) {
        c = static_cast<uint8_t>(input[in++]);
        DeleteNode(s);
        text[s] = c;
        if (s < F - 1) text[s + N] = c;
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        InsertNode(r);
      }
      // The input is exhausted, so the look-ahead shrinks; the last position is not inserted.
      while (i++ < lastMatchLength) {
        DeleteNode(s);
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        if (--len) InsertNode(r);
      }
    } while (len > 0);
    if (putLen) PutByte(putBuf >> 8);
    // Counts the same steps as EncodeChar's len, from the leaf's node up to the root.
    for (int leaf = 0; leaf < N_CHAR; leaf++) {
      int depth = 0;
      for (int k = prnt[leaf + T]; k != R; k = prnt[k]) depth++;
      if (depth > result.deepestLeaf) result.deepestLeaf = depth;
    }
  }

  // Decoding, as the format defines it: a 16-bit bit buffer topped up a byte at a time, the
  // symbol tree walked a bit at a time, a 4096-byte ring.
  const std::vector<std::byte>* stream = nullptr;
  size_t streamPos = 0;
  uint16_t getBuf = 0;
  uint8_t getLen = 0;

  void TopUp() {
    // Fills getBuf below the held bits until more than 8 are held; past the stream's end it reads
    // zeros, so a cut stream decodes like a zero-padded one.
    while (getLen <= 8) {
      const unsigned next =
          streamPos < stream->size() ? static_cast<uint8_t>((*stream)[streamPos]) : 0;
      ++streamPos;
      getBuf = static_cast<uint16_t>(getBuf | (next << (8 - getLen)));
      getLen = static_cast<uint8_t>(getLen + 8);
    }
  }
  int GetBit() {
    TopUp();
    const int bit = getBuf >> 15;
    getBuf = static_cast<uint16_t>(getBuf << 1);
    getLen--;
    return bit;
  }
  unsigned Get8() {
    TopUp();
    const unsigned v = getBuf >> 8;
    getBuf = static_cast<uint16_t>(getBuf << 8);
    getLen = static_cast<uint8_t>(getLen - 8);
    return v;
  }

  int DecodeChar() {
    // Walks down from the root: the bit picks the first or second child.
    int c = son[R];
    while (c < T) c = son[c + GetBit()];
    c -= T;
    Update(c);
    return c;
  }

  unsigned DecodePosition() {
    static const int kCount[] = {1, 3, 8, 12, 24, 16};  // codes of 3..8 bits, as in EncodePosition
    // Eight look-ahead bits hold the whole prefix code; then len - 2 more bits leave exactly six
    // bits after it, for example one more bit after a 3-bit code.
    unsigned v = Get8();
    unsigned u = 0, code = 0, first = 0;
    int len = 3;
    for (int g = 0;; g++, len++) {  // the u whose code begins v, and that code's length
      const unsigned top = v >> (8 - len);
      if (top < code + kCount[g]) {
        u = first + (top - code);
        break;
      }
      code = (code + kCount[g]) << 1;
      first += kCount[g];
    }
    for (int j = len - 2; j > 0; j--) v = (v << 1) + static_cast<unsigned>(GetBit());
    return (u << 6) | (v & 0x3f);
  }

  std::vector<std::byte> RunDecode(const std::vector<std::byte>& in, size_t fileSize) {
    std::vector<std::byte> out;
    size_t size = 0;
    for (size_t k = 0; k < 4 && k < in.size(); k++)
      size |= static_cast<size_t>(static_cast<uint8_t>(in[k])) << (8 * k);
    // The size field, read from up to four bytes, is capped by fileSize, and the resize at the end
    // zero-fills the rest.
    if (size > fileSize) size = fileSize;
    stream = &in;
    streamPos = 4;
    StartHuff();
    // Only the first N - F ring bytes are spaces; the rest stay at the zeros the Coder starts
    // with.
    for (int i = 0; i < N - F; i++) text[i] = ' ';
    int r = N - F;
    while (out.size() < size) {
      const int c = DecodeChar();
      if (c < 256) {
        out.push_back(static_cast<std::byte>(c));
        text[r++] = static_cast<uint8_t>(c);
        r &= N - 1;
        continue;
      }
      const int start = (r - static_cast<int>(DecodePosition()) - 1) & (N - 1);
      // Symbol c copies c - 253 bytes; each byte is read after the one before it is stored, so a
      // copy may run into the bytes it writes.
      for (int k = 0; k < c - 255 + THRESHOLD && out.size() < size; k++) {
        const uint8_t b = text[(start + k) & (N - 1)];
        out.push_back(static_cast<std::byte>(b));
        text[r++] = b;
        r &= N - 1;
      }
    }
    out.resize(fileSize);
    return out;
  }
};

}  // namespace

std::vector<std::byte> Decode(const std::vector<std::byte>& stream, size_t fileSize) {
  // A fresh Coder for each call starts from zeroed arrays, so no state carries over between calls.
  const auto coder = std::make_unique<Coder>();
  return coder->RunDecode(stream, fileSize);
}

Result Encode(const std::vector<std::byte>& input) {
  const auto coder = std::make_unique<Coder>();
  coder->Run(input);
  return std::move(coder->result);
}

}  // namespace lzhuf_reference
