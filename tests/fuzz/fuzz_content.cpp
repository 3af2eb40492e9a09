// libFuzzer entry: the content layer alone (tools/fuzz.sh with
// PQ_FUZZ_TARGET=content): content streams, CMap text, one page's run.

#include <cstddef>
#include <cstdint>

#include "FuzzContent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pqfuzz::FuzzContent(data, size);
    return 0;
}
