#include "FileSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <new>

#include "syntax/Exceptions.h"

namespace pq {
namespace {

class TFileHandle {
public:
    explicit TFileHandle(int handle) : FHandle(handle) {}
    ~TFileHandle() {
        if (FHandle >= 0) ::close(FHandle);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Get() const { return FHandle; }

private:
    int FHandle;
};

bool WriteAll(int handle, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(handle, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int handle, std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(handle, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Nothing is written until the blocks of the new content are there: a full
// disk then refuses before the old content is touched. File systems that
// cannot reserve fall back on the kept copy alone.
bool Reserve(int handle, size_t size) {
    if (size == 0) return true;
    if (::fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
    return errno == EOPNOTSUPP || errno == ENOSYS;
}

void SaveNewFile(const std::string& path, const std::string& bytes) {
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::WriteOnly)) throw EFCreateError(TErrorCode::None, path);
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        file.cancelWriting();
        throw EFCreateError(TErrorCode::None, path);
    }
    if (!file.commit()) throw EFCreateError(TErrorCode::None, path);
}

}  // namespace

void SaveFileContent(const std::string& path, const std::string& bytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) throw EFCreateError(TErrorCode::None, path);
        SaveNewFile(path, bytes);
        return;
    }
    const TFileHandle file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EFCreateError(TErrorCode::None, path);

    std::string kept;
    try {
        kept.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        throw EFCreateError(TErrorCode::None, path);
    }
    if (!ReadAll(file.Get(), kept) || !Reserve(file.Get(), bytes.size())) throw EFCreateError(TErrorCode::None, path);

    const bool written =
        WriteAll(file.Get(), bytes) &&
        (bytes.size() >= kept.size() || ::ftruncate(file.Get(), static_cast<off_t>(bytes.size())) == 0) &&
        ::fsync(file.Get()) == 0;
    if (written) return;
    // The blocks of the old content are the file's own, so putting it back
    // needs no new space.
    WriteAll(file.Get(), kept);
    if (::ftruncate(file.Get(), static_cast<off_t>(kept.size())) == 0 && bytes.size() > kept.size())
        ::fallocate(file.Get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(kept.size()),
                    static_cast<off_t>(bytes.size() - kept.size()));
    ::fsync(file.Get());
    throw EFCreateError(TErrorCode::None, path);
}

}  // namespace pq
