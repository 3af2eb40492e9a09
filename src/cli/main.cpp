#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "Cli.h"
#include "MemCheck.h"

int main(int argc, char** argv) {
    // The counter reports by itself once every static object is gone.
    pq::SetLeakReporter(&pqcli::ReportLeakToStderr);
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    pqcli::TCliSettings settings;
    settings.ProgressLine = ::isatty(2) == 1;
    settings.DefaultJobs = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    const int status = pqcli::RunCli(args, std::cout, std::cerr, settings);
    std::cout.flush();
    return status;
}
