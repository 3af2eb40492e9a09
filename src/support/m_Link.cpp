#include "m_Link.h"

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace pq {
namespace {

// Shortcut files are a few kilobytes; a longer file is read only this far,
// which holds every structure the target is taken from.
constexpr std::streamsize kMaxShortcutBytes = 1 << 20;

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// LinkFlags
constexpr uint32_t kHasLinkTargetIDList = 0x01;
constexpr uint32_t kHasLinkInfo = 0x02;
constexpr uint32_t kHasName = 0x04;
constexpr uint32_t kHasRelativePath = 0x08;
constexpr uint32_t kIsUnicode = 0x80;
constexpr uint32_t kForceNoLinkInfo = 0x100;

// LinkInfoFlags
constexpr uint32_t kVolumeIDAndLocalBasePath = 0x01;
constexpr uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x02;

// Reads little-endian fields of a byte range; every access is checked, and a
// failed one leaves the reader failed so that a chain of reads needs one test.
class TReader {
public:
    TReader(const std::string& data, size_t begin, size_t end) : FData(data), FBegin(begin), FEnd(end) {}

    bool Ok() const { return FOk; }

    uint32_t U32(size_t offset) {
        if (!Has(offset, 4)) return Fail();
        const auto* p = reinterpret_cast<const uint8_t*>(FData.data()) + FBegin + offset;
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    uint16_t U16(size_t offset) {
        if (!Has(offset, 2)) return static_cast<uint16_t>(Fail());
        const auto* p = reinterpret_cast<const uint8_t*>(FData.data()) + FBegin + offset;
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    // A zero-terminated 8-bit string that must end inside the range.
    std::string AnsiZ(size_t offset) {
        if (!Has(offset, 1)) return Fail(), std::string();
        const size_t start = FBegin + offset;
        const size_t zero = FData.find('\0', start);
        if (zero == std::string::npos || zero >= FEnd) return Fail(), std::string();
        return FData.substr(start, zero - start);
    }
    // A zero-terminated UTF-16LE string that must end inside the range.
    std::u16string WideZ(size_t offset) {
        std::u16string text;
        for (size_t at = offset;; at += 2) {
            const uint16_t unit = U16(at);
            if (!FOk) return {};
            if (unit == 0) return text;
            text.push_back(static_cast<char16_t>(unit));
        }
    }
    std::string Bytes(size_t offset, size_t count) {
        if (!Has(offset, count)) return Fail(), std::string();
        return FData.substr(FBegin + offset, count);
    }

private:
    bool Has(size_t offset, size_t count) const {
        return FOk && offset <= FEnd - FBegin && count <= FEnd - FBegin - offset;
    }
    uint32_t Fail() {
        FOk = false;
        return 0;
    }

    const std::string& FData;
    size_t FBegin, FEnd;
    bool FOk = true;
};

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // a lone surrogate
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The 8-bit strings of a shortcut are in the code page of the system that
// wrote it; for this program that is code page 932. Plain ASCII needs no
// conversion, and text that does not convert is kept as it stands.
std::string AnsiToUtf8(const std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; })) return text;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string in = text;
    std::string out(text.size() * 3 + 4, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || srcLeft != 0) return text;
    out.resize(out.size() - dstLeft);
    return out;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool HasLnkExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; });
    return ext == ".lnk";
}

bool ReadLinkInfo(const std::string& data, size_t begin, size_t size, TShellLinkInfo& info) {
    TReader r(data, begin, begin + size);
    const uint32_t headerSize = r.U32(4);
    const uint32_t flags = r.U32(8);
    if (!r.Ok() || headerSize < 0x1C || headerSize > size) return false;
    info.HasNetworkPath = (flags & kCommonNetworkRelativeLinkAndPathSuffix) != 0;
    if (!(flags & kVolumeIDAndLocalBasePath)) return true;

    const bool hasUnicode = headerSize >= 0x24;
    std::string base, suffix;
    if (hasUnicode && r.U32(28) != 0) {
        base = Utf16ToUtf8(r.WideZ(r.U32(28)));
    } else {
        base = AnsiToUtf8(r.AnsiZ(r.U32(16)));
    }
    if (hasUnicode && r.U32(32) != 0) {
        suffix = Utf16ToUtf8(r.WideZ(r.U32(32)));
    } else if (r.U32(24) != 0) {
        suffix = AnsiToUtf8(r.AnsiZ(r.U32(24)));
    }
    if (!r.Ok()) return false;
    info.HasLocalPath = !base.empty();
    info.LocalBasePath = base + suffix;
    return true;
}

}  // namespace

bool ParseShellLink(const std::string& data, TShellLinkInfo& info) {
    info = TShellLinkInfo();
    TReader r(data, 0, data.size());
    if (r.U32(0) != kHeaderSize || r.Bytes(4, 16) != std::string(reinterpret_cast<const char*>(kLinkClsid), 16))
        return false;
    const uint32_t flags = r.U32(20);
    size_t pos = kHeaderSize;
    if (flags & kHasLinkTargetIDList) pos += 2 + static_cast<size_t>(r.U16(pos));
    if (!r.Ok() || pos > data.size()) return false;

    if (flags & kHasLinkInfo) {
        const uint32_t size = r.U32(pos);
        if (!r.Ok() || size < 0x1C || size > data.size() - pos) return false;
        if (!(flags & kForceNoLinkInfo)) {
            info.HasLinkInfo = true;
            if (!ReadLinkInfo(data, pos, size, info)) return false;
        }
        pos += size;
    }

    // StringData: NAME_STRING comes before RELATIVE_PATH; the later strings
    // are not needed.
    const size_t unit = (flags & kIsUnicode) ? 2 : 1;
    for (uint32_t bit : {kHasName, kHasRelativePath}) {
        if (!(flags & bit)) continue;
        const size_t count = r.U16(pos);
        const std::string bytes = r.Bytes(pos + 2, count * unit);
        if (!r.Ok()) return false;
        if (bit == kHasRelativePath) {
            if (unit == 2) {
                std::u16string wide(count, u'\0');
                for (size_t i = 0; i < count; ++i)
                    wide[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                                    (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
                info.RelativePath = Utf16ToUtf8(wide);
            } else {
                info.RelativePath = AnsiToUtf8(bytes);
            }
            // A counted string has no terminator; one written anyway ends it.
            const size_t zero = info.RelativePath.find('\0');
            if (zero != std::string::npos) info.RelativePath.resize(zero);
        }
        pos += 2 + count * unit;
    }
    return true;
}

std::string ResolveShortcut(const std::string& path) {
    if (!HasLnkExtension(path)) return path;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return {};
        std::string data(static_cast<size_t>(kMaxShortcutBytes), '\0');
        in.read(data.data(), kMaxShortcutBytes);
        data.resize(static_cast<size_t>(in.gcount()));

        TShellLinkInfo info;
        if (!ParseShellLink(data, info)) return {};
        if (info.HasLocalPath && FileExists(info.LocalBasePath)) return info.LocalBasePath;
        // A share without a local path is not a file this program can open.
        const bool networkOnly = info.HasLinkInfo && !info.HasLocalPath;
        if (!info.RelativePath.empty() && !networkOnly) {
            std::string relative = info.RelativePath;
            std::replace(relative.begin(), relative.end(), '\\', '/');
            const std::filesystem::path folder = std::filesystem::path(path).parent_path();
            return (folder / relative).lexically_normal().string();
        }
        return info.HasLocalPath ? info.LocalBasePath : std::string();
    } catch (...) {
        return {};
    }
}

}  // namespace pq
