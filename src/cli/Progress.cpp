#include "Progress.h"

#include <cstdio>

#include "TextCells.h"

namespace pqcli {

TProgress::TProgress(std::ostream& err, bool enabled, std::chrono::milliseconds delay,
                     std::chrono::milliseconds interval)
    : FErr(err), FEnabled(enabled), FDelay(delay), FInterval(interval) {}

void TProgress::Start(const std::string& file) {
    if (!FEnabled) return;
    Erase();
    FFile.clear();
    pq::AppendPrintable(FFile, file);
    FStart = std::chrono::steady_clock::now();
    FNext = FStart + FDelay;
}

void TProgress::Page(int32_t pageIndex, int32_t pageCount) {
    if (!FEnabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < FNext) return;
    FNext = now + FInterval;
    // Carriage return, the text, then erase to the end of the line: a
    // shorter line leaves nothing of the longer one before it.
    FErr << '\r' << FFile << ": " << (pageIndex + 1) << '/' << pageCount << " pages\x1b[K" << std::flush;
    FShown = true;
}

void TProgress::StartFiles(size_t count) {
    FFileCount = count;
    FBatchStart = std::chrono::steady_clock::now();
    FBatchNext = FBatchStart + FDelay;
}

void TProgress::Files(size_t done) {
    if (!FEnabled || FFileCount <= 1 || done >= FFileCount) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < FBatchNext) return;
    FBatchNext = now + FInterval;
    const double seconds = std::chrono::duration<double>(now - FBatchStart).count();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
    FErr << '\r' << done << '/' << FFileCount << " files, " << rate << " files/s\x1b[K" << std::flush;
    FShown = true;
}

void TProgress::Erase() {
    if (!FShown) return;
    FErr << "\r\x1b[K" << std::flush;
    FShown = false;
}

}  // namespace pqcli
