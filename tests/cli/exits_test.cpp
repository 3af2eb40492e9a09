// Honest exits: output that could not be written, password files that
// cannot be read, and special files named as the place to save a font.
#include <fcntl.h>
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
        // /dev/full opens well and fails on write, while >&- leaves no descriptor 1 at all. A
        // short output may sit in a buffer, so the failure may not show before the final flush.
        for (const std::string redirection : {">/dev/full", ">&-"}) {
            SCOPED_TRACE(command + " " + redirection);
            const Process p = RunProgram(dir, command + " '" + file + "'", redirection);
            EXPECT_EQ(p.status, pqcli::kExitFailed);
            EXPECT_NE(p.err.find("pdfquarrier-cli: cannot write the output"), std::string::npos) << p.err;
        }
        // The control run: with a writable output the same command gives its own status. For check
        // that is kExitRuleBroken, so the loop above also shows that a failed write outranks it.
        EXPECT_EQ(RunProgram(dir, command + " '" + file + "'", ">/dev/null").status, status) << command;
    }
}

TEST(CliExits, APasswordFileThatCannotBeReadIsNeverTheEmptyPassword) {
    TempDir dir;
    const std::string plain = dir.Write("two-pages.pdf", TwoPages());
    const std::string locked = dir.Write("locked.pdf", UserPasswordPages());
    fs::create_directories(dir.Path() / "folder");
    dir.Write("long", std::string(5000, 'p') + "\n");
    dir.Write("longest-taken", std::string(4096, 'p') + "\r\n");
    dir.Write("user", "user\r\n");
    // What can be told without reading is a usage error for every file;
    // the content is read only for a file that asks for a password, and a
    // content that cannot be taken fails that file.
    const struct {
        std::string passwordFile, redirection;
        int plainStatus, lockedStatus;
        std::string reason;
    } cases[] = {
        {dir / "folder", "", pqcli::kExitUsage, pqcli::kExitUsage, "Is a directory"},
        {dir / "missing", "", pqcli::kExitUsage, pqcli::kExitUsage, "No such file or directory"},
        {"-", "0<&-", pqcli::kExitUsage, pqcli::kExitUsage, "Bad file descriptor"},
        {"/dev/zero", "", pqcli::kExitOk, pqcli::kExitFailed, "its first line is longer than 4096 bytes"},
        {dir / "long", "", pqcli::kExitOk, pqcli::kExitFailed, "its first line is longer than 4096 bytes"},
        // Read, and a password: only not the right one.
        {dir / "longest-taken", "", pqcli::kExitOk, pqcli::kExitEncrypted, ""},
        {"-", "</dev/null", pqcli::kExitOk, pqcli::kExitEncrypted, ""},
        {dir / "user", "", pqcli::kExitOk, pqcli::kExitOk, ""},
        {"-", "<'" + dir / "user" + "'", pqcli::kExitOk, pqcli::kExitOk, ""},
    };
    for (const auto& c : cases)
        for (const bool asks : {false, true}) {
            SCOPED_TRACE(c.passwordFile + " " + c.redirection + (asks ? " locked" : " plain"));
            const Process p =
                RunProgram(dir, "list --password-file '" + c.passwordFile + "' '" + (asks ? locked : plain) + "'",
                           c.redirection + " >/dev/null");
            EXPECT_EQ(p.status, asks ? c.lockedStatus : c.plainStatus) << p.err;
            const bool refused = (asks ? c.lockedStatus : c.plainStatus) != pqcli::kExitOk && !c.reason.empty();
            EXPECT_EQ(
                p.err.find("cannot read the password file '" + c.passwordFile + "': " + c.reason) != std::string::npos,
                refused)
                << p.err;
        }
}

TEST(CliExits, APasswordFileIsReadOnceAndOnlyWhenAFileAsksForIt) {
    TempDir dir;
    const std::string plain = dir.Write("two-pages.pdf", TwoPages());
    const std::string locked = dir.Write("locked.pdf", UserPasswordPages());
    const std::string fifo = dir / "password";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer that is there and says nothing: a read of the pipe would
    // wait for ever, the guard's limit ends such a run.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string commands[] = {"info", "list", "check", "extract-cmap --all '" + dir.Path().string() + "'"};
    for (const std::string& command : commands) {
        const Process p =
            RunProgram(dir, command + " --password-file '" + fifo + "' '" + plain + "'", ">/dev/null", "timeout 60");
        EXPECT_NE(p.status, 124) << command << ": waited for the password";
        EXPECT_TRUE(p.status == pqcli::kExitOk || p.status == pqcli::kExitRuleBroken) << command << ": " << p.err;
    }
    // Written once, the password serves every file that needs it, in one
    // thread or several.
    ASSERT_EQ(::write(writer, "user\n", 5), 5);
    const Process p = RunProgram(dir,
                                 "list -j 2 --format tsv --password-file '" + fifo + "' '" + locked + "' '" + plain +
                                     "' '" + locked + "' '" + locked + "'",
                                 ">'" + dir / "out.tsv" + "'", "timeout 60");
    ::close(writer);
    EXPECT_EQ(p.status, pqcli::kExitOk) << p.err;
    // The plain file's two pages show Helvetica too.
    size_t helvetica = 0;
    for (const auto& row : TsvRows(ReadFile(dir / "out.tsv")))
        if (row.size() == 8 && row[1] == "Helvetica") ++helvetica;
    EXPECT_EQ(helvetica, 3u + 2u);
}

TEST(CliExits, OnlyARegularFileIsReplacedBySavingAFont) {
    TempDir dir;
    const std::string file = dir.Write("two-pages.pdf", TwoPages());

    // A pipe takes the program as it comes and stays a pipe.
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    // Opening a pipe blocks until its other end is opened too, so the reader needs a thread of its
    // own; piped may be looked at only after the join.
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
    // Making a device node needs privileges; without them this part is passed over and "null"
    // stays out of the expected entries. On Linux, device 1, 3 is the null device.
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
    // Strictly smaller, so that at least one zero byte of the cleared address ends the path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // bind makes the socket's entry in the folder, and closing the descriptor does not remove it,
    // so lstat still finds it.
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
