#pragma once
// The road of one document, driven by arbitrary bytes: shared by the fuzzer
// and by the test that replays the inputs the fuzzer once stumbled on.

#include <cstddef>
#include <cstdint>

namespace pqfuzz {

// Opens the bytes as a document and asks every question the program asks.
// Returns normally for any input; only a fault of the program escapes.
void FuzzDocument(const uint8_t* data, size_t size);

}  // namespace pqfuzz
