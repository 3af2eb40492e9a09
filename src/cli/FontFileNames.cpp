#include "FontFileNames.h"

#include "Encoding.h"
#include "FileNames.h"

namespace pqcli {

std::string SafeFileName(const std::string& fontName, int32_t objectNumber) {
    return SafeFileName(fontName, std::to_string(objectNumber));
}

std::string SafeFileName(const std::string& fontName, const std::string& tag) {
    const std::string fallback = "font-" + tag;
    std::string result = pq::ToUtf8(pq::SafeFileName(fontName, fallback));
    // Whatever the converter made of it, only a plain name is used.
    if (result.empty() || result.find('/') != std::string::npos || result.find('\0') != std::string::npos)
        result = fallback;
    return result;
}

}  // namespace pqcli
