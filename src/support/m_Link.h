#pragma once
// Windows shortcut files (".lnk") read without the Windows shell: the binary
// layout is parsed here, and the target is looked up on this machine.

#include <string>

namespace pq {

// What a shortcut file says about its target. Paths are in the file-system
// encoding (UTF-8 here); backslashes of the relative path are kept.
struct TShellLinkInfo {
    bool HasLinkInfo = false;
    bool HasLocalPath = false;    // LinkInfo names a local volume and path
    bool HasNetworkPath = false;  // LinkInfo names a network share
    std::string LocalBasePath;    // LocalBasePath followed by CommonPathSuffix
    std::string RelativePath;     // StringData RELATIVE_PATH, when present
};

// Parses the bytes of a shortcut file. Returns false for anything that is
// not a well-formed shortcut; every offset and count is checked against data.
bool ParseShellLink(const std::string& data, TShellLinkInfo& info);

// Returns path unchanged unless its extension is ".lnk" (any case). For a
// shortcut: the target's local path when that exists here, otherwise the
// relative path resolved from the shortcut's folder, otherwise the stored
// local path; an empty string when the shortcut cannot be read or has no
// file target (a network location, a shell object). Never raises.
std::string ResolveShortcut(const std::string& path);

}  // namespace pq
