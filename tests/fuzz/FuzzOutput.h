#pragma once
// The command line's output of one document, driven by arbitrary bytes:
// shared by the output fuzzer and by the test that replays its findings.

#include <cstddef>
#include <cstdint>

namespace pqfuzz {

// Writes the bytes to a file and runs list (every format, with and without
// the options that change the writers), check and info on it, each into
// memory. Aborts when an output breaks its format, or when the rows a run
// streamed are not the bytes the same rows give when held; returns normally
// otherwise.
void FuzzOutput(const uint8_t* data, size_t size);

}  // namespace pqfuzz
