// Inflating stream data through the decompression stream, against zlib's
// one-call uncompress into a buffer of the right size.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "objects/PDFFilter.h"
#include "syntax/Stream.h"

namespace {

// A ToUnicode CMap of 8,000 entries, the kind of text the reader inflates.
const std::string& PlainText() {
    static const std::string text = [] {
        std::string s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n";
        char line[64];
        for (int i = 0; i < 8000; ++i) {
            if (i % 100 == 0) s += "100 beginbfchar\n";
            std::snprintf(line, sizeof line, "<%04X> <%04X>\n", i + 1, 0x4E00 + (i * 7) % 20000);
            s += line;
            if (i % 100 == 99) s += "endbfchar\n";
        }
        s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        return s;
    }();
    return text;
}

const std::string& Compressed() {
    static const std::string data = [] {
        const std::string& plain = PlainText();
        uLongf size = compressBound(plain.size());
        std::string out(size, '\0');
        if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                     plain.size()) != Z_OK)
            std::abort();
        out.resize(size);
        return out;
    }();
    return data;
}

void Finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(PlainText().size()));
}

void BM_Inflate_FlateDecodeStream(benchmark::State& state) {
    pq::TMemoryStream source(Compressed());
    for (auto _ : state) {
        source.SetPosition(0);
        pq::TMemoryStream target;
        pq::FlateDecodeStream(source, target);
        if (target.Size() != static_cast<int64_t>(PlainText().size())) std::abort();
    }
    Finish(state);
}
BENCHMARK(BM_Inflate_FlateDecodeStream);

void BM_Inflate_ZlibUncompress(benchmark::State& state) {
    const std::string& data = Compressed();
    std::vector<Bytef> out(PlainText().size());
    for (auto _ : state) {
        uLongf size = out.size();
        if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK)
            std::abort();
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}
BENCHMARK(BM_Inflate_ZlibUncompress);

}  // namespace
