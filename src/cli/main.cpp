#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "Cli.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    pqcli::TCliSettings settings;
    settings.ProgressLine = ::isatty(2) == 1;
    const int status = pqcli::RunCli(args, std::cout, std::cerr, settings);
    std::cout.flush();
    return status;
}
