#include "SafeWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "Encoding.h"
#include "FileWritable.h"
#include "syntax/Exceptions.h"

namespace pqcli {

namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& reason) {
    throw EWriteRefused(path + ": " + reason);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// false with errno; a short write without an error is EIO.
bool WriteAll(int handle, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(handle, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Removes the temporary file unless it was handed over.
class TTempFile {
public:
    explicit TTempFile(const std::string& folder) {
        std::string pattern = folder + "/.pdfquarrier-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        FHandle = ::mkstemp(name.data());
        if (FHandle >= 0) FPath = name.data();
    }
    ~TTempFile() {
        if (FHandle >= 0) ::close(FHandle);
        if (!FPath.empty()) ::unlink(FPath.c_str());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    bool Opened() const { return FHandle >= 0; }
    const std::string& Path() const { return FPath; }

    bool Write(const std::string& data) {
        // mkstemp makes the file private; a saved font gets the mode any
        // new file gets.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(FHandle, 0666 & ~mask) != 0 || !WriteAll(FHandle, data)) return false;
        const int handle = FHandle;
        FHandle = -1;
        return ::close(handle) == 0;
    }
    // The name is in place now: nothing to remove any more.
    void Release() { FPath.clear(); }

private:
    int FHandle = -1;
    std::string FPath;
};

bool IsStreamNode(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

// A character device or a pipe takes the data as it comes, like any
// program's output; it is never replaced by a file.
void WriteInto(const std::string& path, const std::string& data) {
    const int handle = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (handle < 0) Refuse(path, std::strerror(errno));
    struct stat st {};
    // Swapped for something else since it was looked at: nothing written.
    if (::fstat(handle, &st) != 0 || !IsStreamNode(st.st_mode)) {
        ::close(handle);
        Refuse(path, "not a regular file, a character device or a pipe");
    }
    if (!WriteAll(handle, data)) {
        const int error = errno;
        ::close(handle);
        Refuse(path, std::strerror(error));
    }
    if (::close(handle) != 0) Refuse(path, std::strerror(errno));
}

// A file without a name (O_TMPFILE) gets one only once it is complete: a
// run killed while it writes, however large the font, leaves nothing in
// the folder, where a named temporary file would stay with the bytes
// written so far.
class TUnnamedFile {
public:
    explicit TUnnamedFile(const std::string& folder)
        : FHandle(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)) {}
    ~TUnnamedFile() {
        if (FHandle >= 0) ::close(FHandle);
    }
    TUnnamedFile(const TUnnamedFile&) = delete;
    TUnnamedFile& operator=(const TUnnamedFile&) = delete;

    bool Opened() const { return FHandle >= 0; }
    bool Write(const std::string& data) const { return WriteAll(FHandle, data); }
    // Gives the file the name path; false with errno, EEXIST when the name
    // is taken. Linking by the handle itself needs a privilege, linking
    // through /proc does not.
    bool Link(const std::string& path) const {
        if (::linkat(FHandle, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) return false;
        const std::string self = "/proc/self/fd/" + std::to_string(FHandle);
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    // The data reached the file (a network file system may tell only now).
    bool Close() {
        const int handle = FHandle;
        FHandle = -1;
        return ::close(handle) == 0;
    }

private:
    int FHandle;
};

// Kernels and file systems without unnamed files say so in these ways.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL; }

// And these, when such a file cannot be given a name: a file system
// without hard links, or no /proc to link through.
bool NoLinks(int error) {
    return error == EPERM || error == ENOENT || error == EOPNOTSUPP || error == ENOTSUP || error == EMLINK ||
           error == EXDEV;
}

// Links file under a hidden name in folder that nothing holds, where the
// complete file stands until it is renamed over the target.
bool LinkHidden(const TUnnamedFile& file, const std::string& folder, std::string& name) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/.pdfquarrier-";
        for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
        if (file.Link(name)) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// The unnamed file's way: true when the file is in place, or refused; false
// when this file system has no unnamed files or cannot name one, so the
// named temporary file's way must be taken.
bool WriteUnnamed(const std::string& path, const std::string& data, bool force) {
    const std::string folder = FolderOf(path);
    TUnnamedFile file(folder);
    if (!file.Opened()) {
        if (NoUnnamedFiles(errno)) return false;
        Refuse(path, std::strerror(errno));
    }
    if (!file.Write(data)) Refuse(path, std::strerror(errno));
    if (file.Link(path)) {
        // A name that was not there before: it goes again if the data did
        // not arrive whole after all.
        if (file.Close()) return true;
        const int error = errno;
        ::unlink(path.c_str());
        Refuse(path, std::strerror(error));
    }
    if (errno != EEXIST) {
        if (NoLinks(errno)) return false;
        Refuse(path, std::strerror(errno));
    }
    // Taken since it was looked at, or being replaced: a hidden name for the
    // complete file, then the rename, so the target is the old file or the
    // new one and never a part.
    if (!force) Refuse(path, "the file exists; --force replaces it");
    std::string hidden;
    if (!LinkHidden(file, folder, hidden)) Refuse(path, std::strerror(errno));
    if (!file.Close() || ::rename(hidden.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(hidden.c_str());
        Refuse(path, std::strerror(error));
    }
    return true;
}

}  // namespace

void WriteFileSafely(const std::string& path, const std::string& data, bool force) {
    // Only a regular file is ever replaced: the temporary file renamed over
    // a device would put a plain file where the device was.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode)) {
        if (IsStreamNode(target.st_mode)) return WriteInto(path, data);
        Refuse(path, "not a regular file, a character device or a pipe");
    }
    if (Exists(path)) {
        if (!force) Refuse(path, "the file exists; --force replaces it");
        try {
            pq::CheckFileWritable(path);
        } catch (const pq::EFCreateError& e) {
            // The message is the path, a line feed and the reason.
            std::string reason = e.what();
            if (reason.compare(0, path.size() + 1, path + "\n") == 0) reason.erase(0, path.size() + 1);
            Refuse(path, pq::ToUtf8(reason));
        }
    }

    if (WriteUnnamed(path, data, force)) return;

    TTempFile temp(FolderOf(path));
    if (!temp.Opened()) Refuse(path, std::strerror(errno));
    if (!temp.Write(data)) Refuse(path, std::strerror(errno));

    if (force) {
        if (::rename(temp.Path().c_str(), path.c_str()) != 0) Refuse(path, std::strerror(errno));
        temp.Release();
        return;
    }
    // A hard link puts the name in place only if nobody has taken it since
    // the check above; the temporary name is then dropped.
    if (::link(temp.Path().c_str(), path.c_str()) == 0) return;  // the destructor unlinks the temporary name
    const int error = errno;
    if (error == EEXIST) Refuse(path, "the file exists; --force replaces it");
    // File systems without hard links: fall back on a plain rename.
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != EMLINK)
        Refuse(path, std::strerror(error));
    if (Exists(path)) Refuse(path, "the file exists; --force replaces it");
    if (::rename(temp.Path().c_str(), path.c_str()) != 0) Refuse(path, std::strerror(errno));
    temp.Release();
}

}  // namespace pqcli
