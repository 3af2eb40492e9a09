#pragma once
// The progress line on standard error while a long document is listed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace pqcli {

class TProgress {
public:
    // Shows nothing unless enabled (standard error is a terminal). The line
    // appears only once a run has taken longer than delay, so short files
    // never flash one, and is redrawn at most every interval.
    TProgress(std::ostream& err, bool enabled, std::chrono::milliseconds delay = std::chrono::milliseconds(300),
              std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    ~TProgress() { Erase(); }

    // A new file's run starts.
    void Start(const std::string& file);
    // pageIndex (0-based) of pageCount is done.
    void Page(int32_t pageIndex, int32_t pageCount);
    // A batch of count files starts; with more than one, the line shows the
    // files done and the files per second between the files' own lines.
    void StartFiles(size_t count);
    void Files(size_t done);
    // Takes the line off the screen, before anything else is printed.
    void Erase();

private:
    std::ostream& FErr;
    bool FEnabled;
    std::chrono::milliseconds FDelay, FInterval;
    std::chrono::steady_clock::time_point FStart, FNext;
    std::string FFile;
    size_t FFileCount = 0;
    std::chrono::steady_clock::time_point FBatchStart, FBatchNext;
    bool FShown = false;
};

}  // namespace pqcli
