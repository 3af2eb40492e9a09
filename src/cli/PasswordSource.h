#pragma once
// Where the password of encrypted files comes from on the command line.

#include <memory>
#include <mutex>
#include <string>

namespace pqcli {

// The password of --password-file, read the first time a file asks for
// one: a run over files that need none never reads it, so a pipe whose
// writer stays silent holds nothing up. The threads of a batch share one
// source and read it once; what was read is wiped with the source.
class TPasswordSource {
public:
    // path: the password file, "-" for standard input.
    explicit TPasswordSource(std::string path);
    // A source whose password is known already.
    static std::shared_ptr<TPasswordSource> Known(const std::string& password);
    ~TPasswordSource();
    TPasswordSource(const TPasswordSource&) = delete;
    TPasswordSource& operator=(const TPasswordSource&) = delete;

    // The password, read now if it was not yet; false with the message when
    // the source cannot be read, now or at the first try.
    bool Get(std::string& password, std::string& error);
    // The password when it has been read already, without reading.
    bool Peek(std::string& password);

private:
    enum class TState { Unread, Read, Failed };
    std::mutex FLock;
    std::string FPath;
    TState FState = TState::Unread;
    std::string FPassword;
    std::string FError;
};

}  // namespace pqcli
