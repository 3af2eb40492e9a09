#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "Cli.h"
#include "MemCheck.h"

namespace {

// A standard stream the caller closed keeps its number taken, by a handle
// that refuses what the stream is used for: otherwise the first file opened
// would get the number, and the output meant for the stream would go into a
// temporary file or a saved font. Writing to a closed standard output then
// fails as it should, and reading a closed standard input too.
void HoldClosedStandardStreams() {
    for (const int handle : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(handle, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", handle == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != handle) {
            ::dup2(held, handle);
            ::close(held);
        }
    }
}

// The heap grows a page at a time and gives its free top back as soon as
// it passes 128 KiB; a listing that reads object after object took the
// same pages from the kernel again and again, each a page fault, a tenth
// of its time. Growing and trimming a megabyte at a time spares most of
// them; pages that are not used are not resident, so the peak stays.
// Setting it also keeps blocks of over 128 KiB mapped on their own, where
// glibc would raise that bound as large blocks are freed: a large buffer
// made again and again costs its pages each time, so a reader that makes
// one for each of many objects starts it small (an object stream's
// decoded block takes 64 KiB first).
void PadTheHeap() { ::mallopt(M_TOP_PAD, 1 << 20); }

}  // namespace

int main(int argc, char** argv) {
    PadTheHeap();
    HoldClosedStandardStreams();
    // The counter reports by itself once every static object is gone.
    pq::SetLeakReporter(&pqcli::ReportLeakToStderr);
    // The standard streams stay in step with C's: out of step, the C++
    // runtime gives each of them a buffer it never frees, and the runtime is
    // linked into this program, so the counter would take those for the
    // program's own. Rows are written a block at a time, so the streams in
    // step cost nothing that shows.
    std::vector<std::string> args(argv + 1, argv + argc);
    pqcli::TCliSettings settings;
    settings.ProgressLine = ::isatty(2) == 1;
    settings.DefaultJobs = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    const int status = pqcli::RunCli(args, std::cout, std::cerr, settings);
    std::cout.flush();
    return status;
}
