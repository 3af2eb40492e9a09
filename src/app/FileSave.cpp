#include "FileSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "syntax/Exceptions.h"

namespace pq {
namespace {

// Copies between files go through a buffer of this size, so that saving a
// file of any size costs no more memory.
constexpr size_t kCopyBlock = 1 << 20;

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

bool WriteAt(int handle, const char* data, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(handle, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadAt(int handle, char* data, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(handle, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The first size bytes of from become those of to.
bool Copy(int from, int to, off_t size) {
    std::string block(static_cast<size_t>(std::min<off_t>(size, kCopyBlock)), '\0');
    for (off_t done = 0; done < size;) {
        const auto n = static_cast<size_t>(std::min<off_t>(size - done, kCopyBlock));
        if (!ReadAt(from, block.data(), n, done) || !WriteAt(to, block.data(), n, done)) return false;
        done += static_cast<off_t>(n);
    }
    return true;
}

// A file without a name in the temporary folder: gone with its handle,
// even when the program is stopped on the way.
int ScratchFile(const std::string& path) {
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    int handle = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (handle < 0) {
        // File systems without unnamed files: one named, taken away at once.
        QByteArray name = folder + "/pq-save-XXXXXX";
        handle = ::mkostemp(name.data(), O_CLOEXEC);
        if (handle >= 0) ::unlink(name.constData());
    }
    if (handle < 0) throw EFCreateError(TErrorCode::None, path);
    return handle;
}

// Bytes a save keeps aside: in memory while they fit in a block, so that a
// short file's save needs no temporary folder, and past that in a scratch
// file, so that a long one costs no more memory.
class TSpill {
public:
    explicit TSpill(const std::string& path) : FPath(path) {}

    void Append(const char* data, size_t size) {
        if (!FFile && FMemory.size() + size <= kCopyBlock) {
            FMemory.append(data, size);
            FSize += static_cast<off_t>(size);
            return;
        }
        if (!FFile) {
            FFile.emplace(ScratchFile(FPath));
            if (!WriteAt(FFile->Get(), FMemory.data(), FMemory.size(), 0)) Fail();
            std::string().swap(FMemory);
        }
        if (!WriteAt(FFile->Get(), data, size, FSize)) Fail();
        FSize += static_cast<off_t>(size);
    }
    // Keeps the first size bytes of the file at handle.
    void AppendFile(int handle, off_t size) {
        std::string block(static_cast<size_t>(std::min<off_t>(size, kCopyBlock)), '\0');
        for (off_t done = 0; done < size;) {
            const auto n = static_cast<size_t>(std::min<off_t>(size - done, kCopyBlock));
            if (!ReadAt(handle, block.data(), n, done)) Fail();
            Append(block.data(), n);
            done += static_cast<off_t>(n);
        }
    }
    off_t Size() const { return FSize; }
    // Makes the bytes kept the start of the file at handle.
    bool WriteInto(int handle) const {
        return FFile ? Copy(FFile->Get(), handle, FSize) : WriteAt(handle, FMemory.data(), FMemory.size(), 0);
    }

private:
    [[noreturn]] void Fail() const { throw EFCreateError(TErrorCode::None, FPath); }

    std::string FPath;
    std::string FMemory;
    std::optional<TFileHandle> FFile;
    off_t FSize = 0;
};

// Nothing is written until the blocks of the new content are there: a full
// disk then refuses before the old content is touched. File systems that
// cannot reserve fall back on the kept copy alone.
bool Reserve(int handle, off_t size) {
    if (size == 0) return true;
    if (::fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
    return errno == EOPNOTSUPP || errno == ENOSYS;
}

// The file is removed by QSaveFile unless committed, so an exception of the
// content, as a refused block, leaves no file behind.
void SaveNewFile(const std::string& path, const TContentWriter& content) {
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::WriteOnly)) throw EFCreateError(TErrorCode::None, path);
    content([&file, &path](std::string& block) {
        const auto size = static_cast<qint64>(block.size());
        if (file.write(block.data(), size) != size) throw EFCreateError(TErrorCode::None, path);
        block.clear();
    });
    if (!file.commit()) throw EFCreateError(TErrorCode::None, path);
}

}  // namespace

void SaveFileStream(const std::string& path, const TContentWriter& content) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) throw EFCreateError(TErrorCode::None, path);
        SaveNewFile(path, content);
        return;
    }
    const TFileHandle file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EFCreateError(TErrorCode::None, path);

    // The new content is whole before the file is touched, so that a
    // failure while it is made leaves the file as it was.
    TSpill staged(path);
    content([&staged](std::string& block) {
        staged.Append(block.data(), block.size());
        block.clear();
    });
    const off_t size = staged.Size();
    TSpill kept(path);
    kept.AppendFile(file.Get(), st.st_size);
    if (!Reserve(file.Get(), size)) throw EFCreateError(TErrorCode::None, path);

    const bool written = staged.WriteInto(file.Get()) && (size >= st.st_size || ::ftruncate(file.Get(), size) == 0) &&
                         ::fsync(file.Get()) == 0;
    if (written) return;
    // The blocks of the old content are the file's own, so putting it back
    // needs no new space.
    kept.WriteInto(file.Get());
    if (::ftruncate(file.Get(), st.st_size) == 0 && size > st.st_size)
        ::fallocate(file.Get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size, size - st.st_size);
    ::fsync(file.Get());
    throw EFCreateError(TErrorCode::None, path);
}

void WriteWhole(const std::string& bytes, const TBlockSink& sink) {
    for (size_t at = 0; at < bytes.size(); at += kCopyBlock) {
        std::string block = bytes.substr(at, kCopyBlock);
        sink(block);
    }
}

void SaveFileContent(const std::string& path, const std::string& bytes) {
    SaveFileStream(path, [&bytes](const TBlockSink& sink) { WriteWhole(bytes, sink); });
}

}  // namespace pq
