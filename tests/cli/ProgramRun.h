#pragma once
// The command-line program run as a process of its own, for the tests of
// what only a process shows; the tests that include this are built with
// the program's path (PQ_CLI_PROGRAM).

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "CliTestKit.h"

namespace clitest {

struct Process {
    int status;
    std::string err;
};

// Runs the program through the shell: exit statuses with closed or full
// standard streams, what the dynamic loader loads. Redirections are the
// shell's, and environment ("NAME=value ...") goes before the program.
inline Process RunProgram(const TempDir& dir, const std::string& arguments, const std::string& redirections,
                          const std::string& environment = "") {
    const std::string errFile = dir / "stderr.txt";
    const int raw = std::system(
        (environment + " '" + PQ_CLI_PROGRAM + "' " + arguments + " " + redirections + " 2>'" + errFile + "'").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(errFile)};
}

}  // namespace clitest
