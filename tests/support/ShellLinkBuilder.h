#pragma once
// Writes Windows shortcut (.lnk) files for the tests: the header, an item ID
// list, a LinkInfo with a local or a network target and the counted strings.
// Header-only so that both the support and the window tests can use it.

#include <cstdint>
#include <string>

namespace pqtest {

struct ShellLinkContent {
    std::string LocalBasePath;      // empty: no local target
    std::string CommonPathSuffix;   // appended to the local path
    bool UnicodeLocalPath = false;  // also write LocalBasePathUnicode (ASCII only)
    std::string NetworkShare;       // "\\\\server\\share": a network target
    std::string Name;               // StringData NAME_STRING
    std::string RelativePath;       // StringData RELATIVE_PATH
    bool UnicodeStrings = true;     // StringData as UTF-16LE (ASCII only)
    bool IdList = true;

    ShellLinkContent& Local(const std::string& path, const std::string& suffix = "") {
        LocalBasePath = path;
        CommonPathSuffix = suffix;
        return *this;
    }
    ShellLinkContent& Network(const std::string& share, const std::string& suffix) {
        NetworkShare = share;
        CommonPathSuffix = suffix;
        return *this;
    }
    ShellLinkContent& WithUnicodeLocalPath() {
        UnicodeLocalPath = true;
        return *this;
    }
    ShellLinkContent& Named(const std::string& name) {
        Name = name;
        return *this;
    }
    ShellLinkContent& Relative(const std::string& path) {
        RelativePath = path;
        return *this;
    }
    ShellLinkContent& AnsiStrings() {
        UnicodeStrings = false;
        return *this;
    }
    ShellLinkContent& WithoutIdList() {
        IdList = false;
        return *this;
    }
};

class ShellLinkWriter {
public:
    static std::string Build(const ShellLinkContent& s) {
        std::string out;
        uint32_t flags = 0;
        if (s.IdList) flags |= 0x01;
        if (!s.LocalBasePath.empty() || !s.NetworkShare.empty()) flags |= 0x02;
        if (!s.Name.empty()) flags |= 0x04;
        if (!s.RelativePath.empty()) flags |= 0x08;
        if (s.UnicodeStrings) flags |= 0x80;

        U32(out, 0x4C);
        const uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
        out.append(reinterpret_cast<const char*>(clsid), 16);
        U32(out, flags);
        U32(out, 0x20);                   // FILE_ATTRIBUTE_ARCHIVE
        out.append(24, '\0');             // three FILETIMEs
        U32(out, 0);                      // FileSize
        U32(out, 0);                      // IconIndex
        U32(out, 1);                      // SW_SHOWNORMAL
        out.append(2 + 2 + 4 + 4, '\0');  // HotKey, reserved

        if (s.IdList) {
            std::string item(18, 'i');
            std::string list;
            U16(list, static_cast<uint16_t>(2 + item.size()));
            list += item;
            U16(list, 0);  // TerminalID
            U16(out, static_cast<uint16_t>(list.size()));
            out += list;
        }
        if (flags & 0x02) out += LinkInfo(s);

        if (!s.Name.empty()) Counted(out, s.Name, s.UnicodeStrings);
        if (!s.RelativePath.empty()) Counted(out, s.RelativePath, s.UnicodeStrings);
        U32(out, 0);  // TerminalBlock of ExtraData
        return out;
    }

    static void U16(std::string& out, uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    }
    static void U32(std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    static void PutU32(std::string& out, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    static std::string Wide(const std::string& ascii) {
        std::string w;
        for (char c : ascii) U16(w, static_cast<uint8_t>(c));
        return w;
    }

private:
    static void Counted(std::string& out, const std::string& text, bool unicode) {
        U16(out, static_cast<uint16_t>(text.size()));
        out += unicode ? Wide(text) : text;
    }

    static std::string LinkInfo(const ShellLinkContent& s) {
        const bool local = !s.LocalBasePath.empty();
        const bool network = !s.NetworkShare.empty();
        const uint32_t headerSize = s.UnicodeLocalPath ? 0x24 : 0x1C;
        std::string li(headerSize, '\0');
        PutU32(li, 4, headerSize);
        PutU32(li, 8, (local ? 1u : 0u) | (network ? 2u : 0u));
        if (local) {
            PutU32(li, 12, static_cast<uint32_t>(li.size()));  // VolumeID
            std::string volume;
            U32(volume, 0x11);  // VolumeIDSize
            U32(volume, 3);     // DRIVE_FIXED
            U32(volume, 0x12345678);
            U32(volume, 0x10);  // VolumeLabelOffset
            volume += '\0';
            li += volume;
            PutU32(li, 16, static_cast<uint32_t>(li.size()));
            li += s.LocalBasePath + '\0';
        }
        if (network) {
            PutU32(li, 20, static_cast<uint32_t>(li.size()));
            std::string net;
            U32(net, static_cast<uint32_t>(0x14 + s.NetworkShare.size() + 1));
            U32(net, 0);
            U32(net, 0x14);  // NetNameOffset
            U32(net, 0);
            U32(net, 0);
            net += s.NetworkShare + '\0';
            li += net;
        }
        PutU32(li, 24, static_cast<uint32_t>(li.size()));
        li += s.CommonPathSuffix + '\0';
        if (s.UnicodeLocalPath && local) {
            PutU32(li, 28, static_cast<uint32_t>(li.size()));
            li += Wide(s.LocalBasePath) + std::string(2, '\0');
        }
        PutU32(li, 0, static_cast<uint32_t>(li.size()));
        return li;
    }
};

}  // namespace pqtest
