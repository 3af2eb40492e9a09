#pragma once
// pdfquarrier-cli: the commands, callable without a process for the tests.

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace pqcli {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;     // a file could not be opened, listed or extracted
constexpr int kExitUsage = 2;      // the command line is wrong
constexpr int kExitEncrypted = 3;  // an encrypted file was refused (and nothing failed)

struct TCliSettings {
    // Standard error is a terminal: a long listing shows a progress line.
    bool ProgressLine = false;
    // How long a run goes before the line appears.
    std::chrono::milliseconds ProgressDelay{300};
};

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const TCliSettings& settings = {});

}  // namespace pqcli
