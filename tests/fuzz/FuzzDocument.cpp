#include "FuzzDocument.h"

#include <algorithm>
#include <memory>
#include <string>

#include "Exceptions.h"
#include "PDFAnalyst.h"
#include "PDFStreamDecoder.h"
#include "Stream.h"

namespace pqfuzz {

namespace {

// Enough for every object of a small input; keeps one run short when the
// table claims millions of entries.
constexpr int32_t kMaxObjects = 2000;

// Only the reader's own errors are expected; anything else (a standard
// library exception, an allocation failure) is a fault and must escape.
template <typename F>
void Try(F&& step) {
    try {
        step();
    } catch (const pq::Exception&) {
    }
}

// The stream data of object n as the decoders read it: the dictionary's
// direct "/Length" and "/Filter", then the data through the filters.
void ReadObjectStreamData(pq::TPDFAnalyst& analyst, int32_t n) {
    pq::TStream& stream = *analyst.FStream;
    analyst.SeekObject(n);
    pq::SkipObjectHeader(stream);
    int32_t length = 0;
    pq::TStringList filters;
    std::string token;
    for (int tokens = 0; tokens < 200; ++tokens) {
        pq::ReadToken(stream, token);
        if (token.empty() || token == "endobj") return;
        if (token == "/Length") {
            length = analyst.ReadIntegerValue(stream);
        } else if (token == "/Filter") {
            analyst.ReadNameList(stream, filters);
        } else if (token == "stream") {
            pq::TMemoryStream target;
            pq::ReadStreamData(stream, target, length, filters);
            return;
        }
    }
}

}  // namespace

void FuzzDocument(const uint8_t* data, size_t size) {
    pq::TPDFAnalyst analyst;
    try {
        analyst.LoadFromStream(
            std::make_unique<pq::TMemoryStream>(std::string(reinterpret_cast<const char*>(data), size)));
    } catch (const pq::Exception&) {
        return;
    }
    if (analyst.FEncrypted) return;

    pq::TStringList pages;
    Try([&] { analyst.GetPageList(&pages); });

    const int32_t objects = std::min(analyst.FObjectCount, kMaxObjects);
    for (int32_t n = 0; n < objects; ++n) {
        Try([&] { analyst.GetObjectStream(n); });
        Try([&] { analyst.ReadIntegerObject(n); });
        Try([&] {
            pq::TStringList list;
            analyst.ReadReferenceArrayObject(n, list);
        });
        Try([&] {
            pq::TStringList list;
            analyst.ReadNameArrayObject(n, list);
        });
        Try([&] { ReadObjectStreamData(analyst, n); });
    }
}

}  // namespace pqfuzz
