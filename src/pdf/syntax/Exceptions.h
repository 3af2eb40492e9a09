#pragma once
// The reader's error kinds. Every message is a code page 932 byte string, as
// everything else in the core; the front ends convert it for display.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "syntax/Texts.h"

namespace pq {

// The code's text in kErrorTexts: for a code whose text takes a value, the
// printf format itself; "" for None.
const char* ErrorText(TErrorCode code);
// The code's stable name ("xref-loop"), "none" for None.
const char* ErrorCodeName(TErrorCode code);

// The one value that a code's text takes where it is a format: the number
// of its "%d" or the text of its "%s".
class TErrorValue {
public:
    explicit TErrorValue(int64_t number);
    explicit TErrorValue(const char* text) : FText(text) {}
    const std::string& Text() const { return FText; }

private:
    std::string FText;
};

// The general exception: structural faults of a file and the decoders' own
// checks. The other kinds derive from it so that a front end can catch them
// all in one place and still tell them apart where it matters. The thrower
// gives the code, and the text is the code's own from kErrorTexts; the
// object number and the file offset are given where the thrower knows them
// (-1: not known).
class Exception : public std::runtime_error {
public:
    explicit Exception(TErrorCode code, int32_t object = -1, int64_t offset = -1);
    // A code whose text is a format, with its value put in.
    Exception(TErrorCode code, const TErrorValue& value, int32_t object = -1, int64_t offset = -1);
    // A text the table does not hold, such as the path the system refused
    // to write, beside the code of what went wrong (None where no code
    // names it).
    Exception(TErrorCode code, const std::string& text, int32_t object = -1, int64_t offset = -1)
        : std::runtime_error(text), FCode(code), FObject(object), FOffset(offset) {}
    const std::string Message() const { return what(); }
    TErrorCode Code() const { return FCode; }
    int32_t Object() const { return FObject; }
    int64_t Offset() const { return FOffset; }

private:
    TErrorCode FCode;
    int32_t FObject;
    int64_t FOffset;
};
// An index outside a list or the object table.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// The strict read found fewer bytes than it was asked for.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// A file could not be opened for reading.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A file may not be created or overwritten.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// zlib refused to start or to go on.
class EDecompressionError : public Exception {
public:
    using Exception::Exception;
};

// An encrypted file needs a password that was not given, or the one given
// opens nothing; the front ends ask for one instead of reporting damage.
class EPasswordError : public Exception {
public:
    using Exception::Exception;
};

// What a front end keeps of an error it caught, beside the message, to
// report it once the exception is gone: the code, and the object number
// and file offset where the thrower knew them (-1: not known).
struct TErrorIdentity {
    TErrorCode Code = TErrorCode::None;
    int32_t Object = -1;
    int64_t Offset = -1;
};
// A reader exception gives its own; an allocation that failed is out of
// memory; any other error has no code.
TErrorIdentity IdentityOf(const std::exception& e);
// An encryption this reader cannot undo (a damaged encryption dictionary,
// another handler or method): the file is encrypted, not damaged, to the
// front ends.
bool IsUnreadableEncryption(const std::exception& e);

}  // namespace pq
