// The token reader over one large object, against reading the same bytes
// one at a time through the same stream, and against a plain loop over
// memory: how much the cutting into tokens costs over fetching the bytes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document/PDFAnalyst.h"
#include "syntax/Stream.h"

namespace {

using namespace std::string_view_literals;

// About 4 MB of the kinds of tokens the scans meet: keys, references,
// numbers in arrays, nested dictionaries, a literal string and a comment.
const std::string& LargeObject() {
    static const std::string text = [] {
        std::string s = "1 0 obj\n<< /Type /Font /W [ 0 [ ";
        for (int i = 0; s.size() < 4 * 1024 * 1024; ++i) {
            s += "/F" + std::to_string(i % 97) + " " + std::to_string(10 + i % 9000) + " 0 R ";
            s += "/Widths [ 500 556 " + std::to_string(i % 1000) + " 278 ]\n";
            s += "<< /Type /ExtGState /CA 1 /ca 0.5 >> (text \\) here) ";
            if (i % 50 == 0) s += "% a comment line\n";
        }
        s += "] ] >>\nendobj\n";
        return s;
    }();
    return text;
}

// Reads tokens as the scans do: drops comments and string bodies.
int64_t ScanTokens(pq::TStream& s) {
    std::string token;
    int64_t count = 0;
    for (;;) {
        pq::ReadToken(s, token);
        ++count;
        if (token == "endobj"sv) return count;
        if (token == "("sv) pq::SkipLiteralString(s);
    }
}

int64_t ReadAllBytes(pq::TStream& s) {
    int64_t sum = 0;
    for (int c; (c = s.ReadByteOrEnd()) >= 0;) sum += c;
    return sum;
}

// The object in a file of its own, read through the buffered file stream.
class TTempFile {
public:
    TTempFile() {
        char path[] = "/tmp/pq_token_bench_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) std::abort();
        const std::string& data = LargeObject();
        if (write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::abort();
        close(fd);
        FPath = path;
    }
    ~TTempFile() { std::remove(FPath.c_str()); }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

const TTempFile& TempFile() {
    static TTempFile file;
    return file;
}

void Finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(LargeObject().size()));
}

void BM_Tokens_MemoryStream(benchmark::State& state) {
    pq::TMemoryStream s(LargeObject());
    for (auto _ : state) {
        s.SetPosition(0);
        benchmark::DoNotOptimize(ScanTokens(s));
    }
    Finish(state);
}
BENCHMARK(BM_Tokens_MemoryStream);

void BM_Bytes_MemoryStream(benchmark::State& state) {
    pq::TMemoryStream s(LargeObject());
    for (auto _ : state) {
        s.SetPosition(0);
        benchmark::DoNotOptimize(ReadAllBytes(s));
    }
    Finish(state);
}
BENCHMARK(BM_Bytes_MemoryStream);

void BM_Tokens_FileStream(benchmark::State& state) {
    pq::TFileStream s(TempFile().Path());
    for (auto _ : state) {
        s.SetPosition(0);
        benchmark::DoNotOptimize(ScanTokens(s));
    }
    Finish(state);
}
BENCHMARK(BM_Tokens_FileStream);

void BM_Bytes_FileStream(benchmark::State& state) {
    pq::TFileStream s(TempFile().Path());
    for (auto _ : state) {
        s.SetPosition(0);
        benchmark::DoNotOptimize(ReadAllBytes(s));
    }
    Finish(state);
}
BENCHMARK(BM_Bytes_FileStream);

// The floor: the bytes summed straight from memory.
void BM_Bytes_PlainMemory(benchmark::State& state) {
    const std::string& data = LargeObject();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const char c : data) sum += static_cast<uint8_t>(c);
        benchmark::DoNotOptimize(sum);
    }
    Finish(state);
}
BENCHMARK(BM_Bytes_PlainMemory);

}  // namespace
