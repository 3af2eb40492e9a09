#include "FileWritable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

void CheckFileWritable(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return;

    // No write bit at all is the read-only attribute; the permission test
    // covers files that are writable only for someone else. (The superuser
    // passes access(), so the bits are looked at first.)
    const bool noWriteBits = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (noWriteBits || (::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS)))
        throw EFCreateError(TErrorCode::ReadOnlyFile, path + "\n" + kMsgReadOnlyFile);

    // Opened without O_CREAT or O_TRUNC, so nothing about the file changes;
    // O_NONBLOCK keeps a FIFO without a reader from hanging the program.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw EFCreateError(TErrorCode::LockedFile, path + "\n" + kMsgLockedFile);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file
    const bool locked = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    if (locked) throw EFCreateError(TErrorCode::LockedFile, path + "\n" + kMsgLockedFile);
}

}  // namespace pq
