#pragma once
// pdfquarrier-cli: the commands, callable without a process for the tests.

#include <ostream>
#include <string>
#include <vector>

namespace pqcli {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitEncrypted = 3;

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The allocation counter's report for a program without a window: the text
// in UTF-8 on standard error. Safe to call after static objects are gone.
void ReportLeakToStderr(const std::string& text, const std::string& caption);

}  // namespace pqcli
