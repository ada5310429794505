// A plain, literal encoder and decoder of the entry compressor's stream, step by step as the format
// is defined, kept as an oracle for the optimised encoder. Unlike the product it does not refuse
// code words longer than 16 bits: it writes what the 16-bit scheme would write, to show why the
// product refuses them.
#pragma once

#include <cstddef>
#include <vector>

namespace lzhuf_reference {

struct Result {
  std::vector<std::byte> stream;  // size field and code bits
  int longestCode = 0;            // longest symbol code sent, in bits
  int rebuilds = 0;               // model rebuilds while coding
  int deepestLeaf = 0;            // depth of the deepest leaf of the model at the end
};

Result Encode(const std::vector<std::byte>& input);

// Expands a stream into fileSize bytes (min(size field, fileSize) decoded, zeros after them),
// reading the bits one at a time through a 16-bit buffer as the format describes.
std::vector<std::byte> Decode(const std::vector<std::byte>& stream, size_t fileSize);

}  // namespace lzhuf_reference
