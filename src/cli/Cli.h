#pragma once
// pdfquarrier-cli: the commands, callable without a process for the tests.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace pqcli {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;      // a file could not be opened, listed or extracted
constexpr int kExitUsage = 2;       // the command line is wrong
constexpr int kExitEncrypted = 3;   // an encrypted file was refused (and nothing failed)
constexpr int kExitRuleBroken = 4;  // check: a rule was broken (and every file was read)

struct TCliSettings {
    // Standard error is a terminal: a long listing shows a progress line.
    bool ProgressLine = false;
    // How long a run goes before the line appears.
    std::chrono::milliseconds ProgressDelay{300};
    // Files worked on at once when -j is not given; the program sets the
    // number of processors.
    int32_t DefaultJobs = 1;
};

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const TCliSettings& settings = {});

// The allocation counter's report for a program without a window: the text
// in UTF-8 on standard error. Safe to call after static objects are gone.
void ReportLeakToStderr(const std::string& text, const std::string& caption);

}  // namespace pqcli
