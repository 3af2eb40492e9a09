// libFuzzer entry: every input is a candidate PDF file, listed, checked and
// described by the command line in each of its formats.

#include <cstddef>
#include <cstdint>

#include "FuzzOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pqfuzz::FuzzOutput(data, size);
    return 0;
}
