// libFuzzer entry: the object parser alone, over any bytes: an indirect
// object from the start, built whole and with most values passed over,
// then values one after another as a reader taking them from a position
// would.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Exceptions.h"
#include "PDFParser.h"
#include "Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pq::TMemoryStream s(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const pq::TIndirectObject object = pq::TPDFParser(s).ReadIndirect();
        if (object.DataStart > s.Size()) __builtin_trap();
        if (object.Value.IsDictionary()) object.Value.Get("/Length");
    } catch (const pq::Exception&) {
    }
    // The same object with most values passed over, as the readers ask.
    static const pq::TKeySet kKeys = {"/Resources", "/Length"};
    s.SetPosition(0);
    try {
        pq::TPDFParser parser(s);
        parser.KeepOnly(&kKeys);
        const pq::TIndirectObject object = parser.ReadIndirect();
        if (object.DataStart > s.Size()) __builtin_trap();
    } catch (const pq::Exception&) {
    }
    s.SetPosition(0);
    try {
        for (;;) {
            const int64_t before = s.Position();
            pq::TPDFParser(s).ReadValue();
            if (s.Position() <= before) __builtin_trap();
        }
    } catch (const pq::Exception&) {
    }
    return 0;
}
