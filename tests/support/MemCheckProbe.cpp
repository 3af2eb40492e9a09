// A program linked with the allocation counter that leaves as many blocks
// unfreed as its argument asks, for the tests to watch its exit report.

#include <cstdlib>
#include <new>
#include <string>

#include "Cli.h"
#include "MemCheck.h"

namespace {

// Built after the counter is installed and destroyed before it reports: its
// block is counted and given back in time, so it never shows up.
const std::string gLongLived(1000, 'x');

// Kept reachable, so a leak checker of a sanitizer build does not object.
void* gHeld[16];

}  // namespace

int main(int argc, char** argv) {
    pq::SetLeakReporter(&pqcli::ReportLeakToStderr);
    const int count = argc > 1 ? std::atoi(argv[1]) : 0;
    for (int i = 0; i < count && i < 16; ++i)
        gHeld[i] = pq::MemCheckCountsNew() ? ::operator new(16) : pq::CountingGetMem(16);
    std::string work(gLongLived);
    work += work;
    return work.size() == 2000 ? 0 : 1;
}
