// Honest exits: output that could not be written, password files that
// cannot be read, and special files named as the place to save a font.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <thread>

#include "CliTestKit.h"
#include "ProgramRun.h"

using namespace clitest;

TEST(CliExits, OutputThatCannotBeWrittenFailsEveryCommand) {
    TempDir dir;
    const std::string file = dir.Write("two-pages.pdf", TwoPages());
    // Each command with the status it gives when its output is written.
    const std::pair<std::string, int> commands[] = {
        {"list", pqcli::kExitOk},   {"list --format jsonl", pqcli::kExitOk},
        {"info", pqcli::kExitOk},   {"list --unique --format csv", pqcli::kExitOk},
        {"--help", pqcli::kExitOk}, {"check --format json", pqcli::kExitRuleBroken},
    };
    for (const auto& [command, status] : commands) {
        for (const std::string redirection : {">/dev/full", ">&-"}) {
            SCOPED_TRACE(command + " " + redirection);
            const Process p = RunProgram(dir, command + " '" + file + "'", redirection);
            EXPECT_EQ(p.status, pqcli::kExitFailed);
            EXPECT_NE(p.err.find("pdfquarrier-cli: cannot write the output"), std::string::npos) << p.err;
        }
        EXPECT_EQ(RunProgram(dir, command + " '" + file + "'", ">/dev/null").status, status) << command;
    }
}

TEST(CliExits, APasswordFileThatCannotBeReadIsNeverTheEmptyPassword) {
    TempDir dir;
    const std::string file = dir.Write("two-pages.pdf", TwoPages());
    fs::create_directories(dir.Path() / "folder");
    dir.Write("long", std::string(5000, 'p') + "\n");
    dir.Write("longest-taken", std::string(4096, 'p') + "\r\n");
    const struct {
        std::string passwordFile, redirection;
        int status;
        std::string reason;
    } cases[] = {
        {dir / "folder", "", pqcli::kExitUsage, "Is a directory"},
        {"-", "0<&-", pqcli::kExitUsage, "Bad file descriptor"},
        {"/dev/zero", "", pqcli::kExitUsage, "its first line is longer than 4096 bytes"},
        {dir / "long", "", pqcli::kExitUsage, "its first line is longer than 4096 bytes"},
        {dir / "longest-taken", "", pqcli::kExitOk, ""},
        {"-", "</dev/null", pqcli::kExitOk, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passwordFile + " " + c.redirection);
        const Process p = RunProgram(dir, "list --password-file '" + c.passwordFile + "' '" + file + "'",
                                     c.redirection + " >/dev/null");
        EXPECT_EQ(p.status, c.status) << p.err;
        if (!c.reason.empty()) {
            EXPECT_NE(p.err.find("cannot read the password file '" + c.passwordFile + "': " + c.reason),
                      std::string::npos)
                << p.err;
        }
    }
}

TEST(CliExits, OnlyARegularFileIsReplacedBySavingAFont) {
    TempDir dir;
    const std::string file = dir.Write("two-pages.pdf", TwoPages());

    // A pipe takes the program as it comes and stays a pipe.
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] { piped = ReadFile(fifo); });
    const auto toPipe = Cli({"extract-font", "--force", "-o", fifo, file, "101"});
    reader.join();
    EXPECT_EQ(toPipe.status, pqcli::kExitOk) << toPipe.err;
    EXPECT_EQ(piped, TrueTypeProgram());
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A private node of the null device, where this test may make one.
    const std::string device = dir / "null";
    std::set<std::string> entries{"two-pages.pdf", "pipe", "socket"};
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        entries.insert("null");
        for (const bool force : {false, true}) {
            std::vector<std::string> args{"extract-font", "-o", device, file, "101"};
            if (force) args.insert(args.begin() + 1, "--force");
            const auto r = Cli(args);
            EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
            ASSERT_EQ(::lstat(device.c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
        }
    }

    // A socket cannot take a file: refused, and left as it is.
    const std::string socketPath = dir / "socket";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const auto toSocket = Cli({"extract-font", "--force", "-o", socketPath, file, "101"});
    ::close(s);
    EXPECT_EQ(toSocket.status, pqcli::kExitFailed);
    EXPECT_NE(toSocket.err.find("not a regular file"), std::string::npos) << toSocket.err;
    ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // No temporary file left behind, and nothing else made.
    EXPECT_EQ(dir.Entries(), entries);
}
