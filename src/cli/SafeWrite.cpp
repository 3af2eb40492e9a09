#include "SafeWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Encoding.h"
#include "Exceptions.h"
#include "FileWritable.h"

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
        if (::fchmod(FHandle, 0666 & ~mask) != 0) return false;
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(FHandle, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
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
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(handle, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(handle);
            Refuse(path, std::strerror(error));
        }
        done += static_cast<size_t>(n);
    }
    if (::close(handle) != 0) Refuse(path, std::strerror(errno));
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
