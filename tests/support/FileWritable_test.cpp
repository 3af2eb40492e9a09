#include "FileWritable.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PdfBuilder.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

// The message the check raised, or "" when it returned.
std::string CheckMessage(const std::string& path) {
    try {
        pq::CheckFileWritable(path);
        return "";
    } catch (const pq::EFCreateError& e) {
        return e.what();
    }
}

// Another process that holds an fcntl lock on a file until it is killed.
class LockHolder {
public:
    LockHolder(const std::string& path, short type) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        FPid = ::fork();
        if (FPid == 0) {
            const int fd = ::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
            struct flock lock {};
            lock.l_type = type;
            lock.l_whence = SEEK_SET;
            const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        char ok = '0';
        (void)!::read(ready[0], &ok, 1);
        FLocked = ok == '1';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder() {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    bool Locked() const { return FLocked; }

private:
    pid_t FPid = -1;
    bool FLocked = false;
};

TEST(CheckFileWritable, MissingFileMayAlwaysBeCreated) {
    const std::string path = pqtest::WriteTemp("dummy", "") + ".missing";
    EXPECT_EQ(CheckMessage(path), "");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(CheckMessage("/no/such/folder/font.ttf"), "");
}

TEST(CheckFileWritable, WritableFileIsLeftAlone) {
    const std::string path = pqtest::WriteTemp("writable.bin", "content");
    const struct stat before = StatOf(path);
    EXPECT_EQ(CheckMessage(path), "");
    const struct stat after = StatOf(path);
    EXPECT_EQ(ReadAll(path), "content");
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(CheckFileWritable, ReadOnlyFileIsRefused) {
    const std::string path = pqtest::WriteTemp("readonly.bin", "keep");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(CheckMessage(path), path + "\n" + pq::kMsgReadOnlyFile);
    EXPECT_EQ(ReadAll(path), "keep");
}

TEST(CheckFileWritable, FileLockedByAnotherProcessIsRefused) {
    for (short type : {F_WRLCK, F_RDLCK}) {
        const std::string path = pqtest::WriteTemp("locked.bin", "held");
        LockHolder holder(path, type);
        ASSERT_TRUE(holder.Locked());
        EXPECT_EQ(CheckMessage(path), path + "\n" + pq::kMsgLockedFile) << type;
        EXPECT_EQ(ReadAll(path), "held");
    }
}

TEST(CheckFileWritable, FileThatCannotBeOpenedForWritingIsRefused) {
    const std::string dir = fs::path(pqtest::WriteTemp("dummy", "")).parent_path() / "a-folder";
    fs::create_directories(dir);
    EXPECT_EQ(CheckMessage(dir), dir + "\n" + pq::kMsgLockedFile);
}

}  // namespace
