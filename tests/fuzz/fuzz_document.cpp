// libFuzzer entry: every input is a candidate PDF file.

#include <cstddef>
#include <cstdint>

#include "FuzzDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pqfuzz::FuzzDocument(data, size);
    return 0;
}
