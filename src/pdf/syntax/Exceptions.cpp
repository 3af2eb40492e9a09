/*
 * Turns an error code into the text, the name and the identity that callers see. Each lookup goes
 * through EntryOf, which indexes kErrorTexts directly, so it is right only while the table keeps
 * the order of the codes; a static_assert holds that at compile time. IdentityOf goes the other
 * way, from a caught exception back to its code, and IsUnreadableEncryption builds on it.
 */
#include "syntax/Exceptions.h"

#include <cstddef>
#include <iterator>
#include <new>

namespace pq {

namespace {

// kErrorTexts lists the codes in the order of TErrorCode, None left out, so
// that a code finds its entry without a search.
constexpr bool InCodeOrder() {
    for (size_t i = 0; i < std::size(kErrorTexts); ++i)
        if (static_cast<size_t>(kErrorTexts[i].Code) != i + 1) return false;
    return true;
}
static_assert(InCodeOrder(), "kErrorTexts must list the codes in the order of TErrorCode");

// Code 1 is entry 0. Code 0 or one past the table gives null, which callers must test before use.
const TErrorText* EntryOf(TErrorCode code) {
    const size_t index = static_cast<size_t>(code);
    return index >= 1 && index <= std::size(kErrorTexts) ? &kErrorTexts[index - 1] : nullptr;
}

// A format of kErrorTexts has one conversion ("%d" or "%s"): the value's
// text goes in its place.
std::string Filled(TErrorCode code, const TErrorValue& value) {
    const TErrorText* entry = EntryOf(code);
    if (!entry) return value.Text();
    const std::string format = entry->Text;
    if (!entry->Format) return format;
    size_t conversion = format.find('%');
    while (conversion != std::string::npos && conversion + 1 < format.size() && format[conversion + 1] == '%')
        conversion = format.find('%', conversion + 2);
    if (conversion == std::string::npos || conversion + 1 >= format.size()) return format;
    // Exactly two characters give way to the value, the percent sign and its letter: "object %d
    // lost" with 12 becomes "object 12 lost". A conversion with a width, such as "%5d", would
    // leave its "d" behind.
    return format.substr(0, conversion) + value.Text() + format.substr(conversion + 2);
}

}  // namespace

TErrorValue::TErrorValue(int64_t number) : FText(std::to_string(number)) {}

Exception::Exception(TErrorCode code, int32_t object, int64_t offset)
    : std::runtime_error(ErrorText(code)), FCode(code), FObject(object), FOffset(offset) {}

Exception::Exception(TErrorCode code, const TErrorValue& value, int32_t object, int64_t offset)
    : std::runtime_error(Filled(code, value)), FCode(code), FObject(object), FOffset(offset) {}

const char* ErrorText(TErrorCode code) {
    const TErrorText* entry = EntryOf(code);
    return entry ? entry->Text : "";
}

const char* ErrorCodeName(TErrorCode code) {
    const TErrorText* entry = EntryOf(code);
    return entry ? entry->Name : "none";
}

TErrorIdentity IdentityOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return {own->Code(), own->Object(), own->Offset()};
    // Object and Offset keep their defaults of -1 here.
    if (dynamic_cast<const std::bad_alloc*>(&e)) return {TErrorCode::OutOfMemory};
    return {};
}

bool IsUnreadableEncryption(const std::exception& e) {
    const TErrorCode code = IdentityOf(e).Code;
    return code == TErrorCode::EncryptDict || code == TErrorCode::EncryptMethod;
}

}  // namespace pq
