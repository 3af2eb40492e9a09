// libFuzzer entry: the object parser alone, over any bytes: an indirect
// object from the start, built whole and with most values passed over (some
// of them located), then values one after another as a reader taking them
// from a position would. Each read is made twice, once from a stream holding every byte in
// one window and once from windows of a few bytes, as a file's blocks cut
// them: the parser reads the bytes in its window where it can, and any
// difference between the two is a fault.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ChoppedStream.h"
#include "syntax/Exceptions.h"
#include "syntax/PDFParser.h"
#include "syntax/Stream.h"

namespace {

// A value written out whole, so that two reads can be compared.
void Describe(const pq::TPDFObject& o, std::string& out) {
    out += static_cast<char>('0' + static_cast<int>(o.Kind()));
    switch (o.Kind()) {
        case pq::TPDFKind::Boolean:
        case pq::TPDFKind::Integer:
            out += std::to_string(o.IntegerValue());
            break;
        case pq::TPDFKind::Reference:
            out += std::to_string(o.ObjectNumber()) + " " + std::to_string(o.Generation());
            break;
        case pq::TPDFKind::Real:
        case pq::TPDFKind::String:
        case pq::TPDFKind::Name:
            out += std::to_string(o.Text().size()) + ":" + o.Text();
            break;
        case pq::TPDFKind::Array:
            for (const pq::TPDFObject& item : o.Items()) Describe(item, out);
            break;
        case pq::TPDFKind::Dictionary:
            for (const auto& [key, value] : o.Entries()) {
                out += std::to_string(key.size()) + ":" + key;
                Describe(value, out);
            }
            break;
        case pq::TPDFKind::Null:
            break;
    }
    out += ';';
}

// The three reads of the entry point, each as a description of what it
// gave and where the stream stood after it.
std::string ReadAll(pq::TStream& s) {
    std::string out;
    // Where a failed read leaves the stream is no answer of the parser's:
    // only the error counts.
    auto error = [&](const pq::Exception& e) { out += std::string("!") + e.what(); };
    // The references of the built "/Kids" array, which the collecting read
    // must give as numbers; "-" when the first read gave no such array.
    auto numbers = [](const std::vector<int32_t>& list) {
        std::string text;
        for (const int32_t n : list) text += std::to_string(n) + " ";
        return text;
    };
    std::string builtKids = "-";
    try {
        const pq::TIndirectObject object = pq::TPDFParser(s).ReadIndirect();
        if (object.DataStart > s.Size()) __builtin_trap();
        if (object.Value.IsDictionary()) object.Value.Get("/Length");
        if (object.Value.Get("/Kids").IsArray()) {
            std::vector<int32_t> kids;
            for (const pq::TPDFObject& item : object.Value.Get("/Kids").Items())
                if (item.IsReference()) kids.push_back(item.ObjectNumber());
            builtKids = numbers(kids);
        }
        out += std::to_string(object.Number) + " " + std::to_string(object.Generation) + " ";
        Describe(object.Value, out);
        out += std::to_string(object.DataStart) + "@" + std::to_string(s.Position());
    } catch (const pq::Exception& e) {
        error(e);
    }
    // The same object with most values passed over, as the readers ask,
    // where the values of some of the others start and the references of
    // its "/Kids" alone, as the walk of the page tree asks.
    static const pq::TKeySet kKeys = {"/Resources", "/Length", "/Kids"};
    static const pq::TKeySet kLocated = {"/Type", "/Annots", "/Parent"};
    s.SetPosition(0);
    try {
        pq::TPDFParser parser(s);
        parser.KeepOnly(&kKeys);
        int64_t at[3] = {-1, -1, -1};
        parser.Locate(&kLocated, at);
        std::vector<int32_t> kids;
        parser.CollectReferences("/Kids", &kids);
        const pq::TIndirectObject object = parser.ReadIndirect();
        if (object.DataStart > s.Size()) __builtin_trap();
        if (object.Value.Get("/Kids").IsArray()) {
            if (!object.Value.Get("/Kids").Items().empty()) __builtin_trap();
            if (builtKids != "-" && numbers(kids) != builtKids) __builtin_trap();
            out += numbers(kids);
        }
        for (const int64_t position : at) {
            if (position >= s.Size()) __builtin_trap();
            out += std::to_string(position) + ",";
        }
        Describe(object.Value, out);
        out += std::to_string(object.DataStart) + "@" + std::to_string(s.Position());
    } catch (const pq::Exception& e) {
        error(e);
    }
    s.SetPosition(0);
    try {
        for (;;) {
            const int64_t before = s.Position();
            Describe(pq::TPDFParser(s).ReadValue(), out);
            if (s.Position() <= before) __builtin_trap();
        }
    } catch (const pq::Exception& e) {
        error(e);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    pq::TMemoryStream whole(bytes);
    const std::string expected = ReadAll(whole);
    // Windows of 1 to 16 bytes, chosen by the input itself.
    pqtest::TChoppedStream chopped(bytes, size > 0 ? 1 + data[size - 1] % 16 : 1);
    if (ReadAll(chopped) != expected) __builtin_trap();
    return 0;
}
