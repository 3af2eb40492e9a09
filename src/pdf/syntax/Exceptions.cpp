#include "syntax/Exceptions.h"

#include <cstring>
#include <new>

namespace pq {

namespace {

// A format of kErrorTexts has one conversion ("%d" or "%s"); a message made
// from it has the text before and after that conversion around the value.
bool MatchesFormat(const std::string& message, const char* format) {
    const char* conversion = std::strchr(format, '%');
    while (conversion && conversion[1] == '%') conversion = std::strchr(conversion + 2, '%');
    if (!conversion) return message == format;
    const size_t head = static_cast<size_t>(conversion - format);
    const char* tail = conversion + 2;
    const size_t tailSize = std::strlen(tail);
    return message.size() >= head + tailSize && message.compare(0, head, format, head) == 0 &&
           message.compare(message.size() - tailSize, tailSize, tail) == 0;
}

}  // namespace

TErrorCode ErrorCodeOf(const std::string& message) {
    for (const TErrorText& entry : kErrorTexts)
        if (entry.Format ? MatchesFormat(message, entry.Text) : message == entry.Text) return entry.Code;
    return TErrorCode::None;
}

const char* ErrorCodeName(TErrorCode code) {
    for (const TErrorText& entry : kErrorTexts)
        if (entry.Code == code) return entry.Name;
    return "none";
}

TErrorIdentity IdentityOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return {own->Code(), own->Object(), own->Offset()};
    if (dynamic_cast<const std::bad_alloc*>(&e)) return {TErrorCode::OutOfMemory};
    return {ErrorCodeOf(e.what())};
}

bool IsUnreadableEncryption(const std::exception& e) {
    const TErrorCode code = IdentityOf(e).Code;
    return code == TErrorCode::EncryptDict || code == TErrorCode::EncryptMethod;
}

}  // namespace pq
