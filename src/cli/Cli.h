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

}  // namespace pqcli
