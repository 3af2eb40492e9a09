#pragma once
// The content layer's own road for the fuzzer and the replay of its finds:
// content stream bytes through the reader and the interpreter of one page,
// or CMap text through the CMap parser and its look-ups.

#include <cstddef>
#include <cstdint>

namespace pqfuzz {

void FuzzContent(const uint8_t* data, size_t size);

}  // namespace pqfuzz
