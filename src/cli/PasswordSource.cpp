#include "PasswordSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "objects/PDFSecurity.h"

namespace pqcli {

namespace {

// The password file is read up to the end of its first line, and no
// further than this: a password is at most 127 bytes (longer ones are cut
// there, as AES-256 encryption cuts them) and older encryptions use 32, so
// a line this long is no password, and a file without line ends (a device
// that never ends) is not read to its end.
constexpr size_t kMaxPasswordLine = 4096;

// The first line of the file behind handle, without its line end; false
// when it cannot be read or is longer than the bound.
bool ReadPasswordLine(int handle, std::string& line, std::string& reason) {
    line.clear();
    char block[512];
    for (;;) {
        const ssize_t n = ::read(handle, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::strerror(errno);
            pq::WipeString(line);
            return false;
        }
        const auto got = static_cast<size_t>(n);
        const char* end = static_cast<const char*>(std::memchr(block, '\n', got));
        line.append(block, end ? static_cast<size_t>(end - block) : got);
        std::fill(block, block + sizeof block, '\0');
        // One byte more may be the carriage return of a line end.
        if (line.size() > kMaxPasswordLine + 1) break;
        if (end || n == 0) break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxPasswordLine) {
        reason = "its first line is longer than " + std::to_string(kMaxPasswordLine) + " bytes";
        pq::WipeString(line);
        return false;
    }
    return true;
}

}  // namespace

TPasswordSource::TPasswordSource(std::string path) : FPath(std::move(path)) {}

std::shared_ptr<TPasswordSource> TPasswordSource::Known(const std::string& password) {
    auto source = std::make_shared<TPasswordSource>("");
    source->FPassword = password;
    source->FState = TState::Read;
    return source;
}

TPasswordSource::~TPasswordSource() { pq::WipeString(FPassword); }

// The password file's first line, without the line end, is the password.
// A file that cannot be read is an error like a missing one, never the
// empty password.
bool TPasswordSource::Get(std::string& password, std::string& error) {
    const std::lock_guard guard(FLock);
    if (FState == TState::Unread) {
        std::string reason;
        bool read = false;
        if (FPath == "-") {
            read = ReadPasswordLine(STDIN_FILENO, FPassword, reason);
        } else {
            const int handle = ::open(FPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (handle < 0) {
                reason = std::strerror(errno);
            } else {
                read = ReadPasswordLine(handle, FPassword, reason);
                ::close(handle);
            }
        }
        FState = read ? TState::Read : TState::Failed;
        if (!read) FError = "cannot read the password file '" + FPath + "': " + reason;
    }
    if (FState == TState::Failed) {
        error = FError;
        return false;
    }
    pq::WipeString(password);
    password = FPassword;
    return true;
}

bool TPasswordSource::Peek(std::string& password) {
    const std::lock_guard guard(FLock);
    if (FState != TState::Read) return false;
    pq::WipeString(password);
    password = FPassword;
    return true;
}

}  // namespace pqcli
