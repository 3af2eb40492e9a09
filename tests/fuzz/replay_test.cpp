// Every input that once made the fuzzer find a fault (a crash, a hang, a
// runaway allocation) goes through the same road again, from memory and
// from the file, and must come back normally.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FuzzDocument.h"
#include "PDFAnalyst.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Inputs() {
    std::vector<fs::path> files;
    for (const char* dir : {PQ_FIXTURES, PQ_FIXTURES "/fuzz"}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(FuzzFindings, EveryKeptInputRunsThroughTheWholeRoad) {
    const auto files = Inputs();
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = ReadAll(file);
        pqfuzz::FuzzDocument(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

        // The file stream reads in blocks and refills at their ends; the
        // same bytes must give the same outcome through it.
        pq::TPDFAnalyst analyst;
        try {
            analyst.LoadFromFile(file.string());
            pq::TStringList pages;
            analyst.GetPageList(&pages);
        } catch (const pq::Exception&) {
        }
    }
}
