// A plain, literal encoder of the entry compressor's stream, step by step as the format is
// defined, kept as an oracle for the optimised encoder. Unlike the product it does not refuse code
// words longer than 16 bits: it writes what the 16-bit scheme would write, to show why the product
// refuses them.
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

}  // namespace lzhuf_reference
