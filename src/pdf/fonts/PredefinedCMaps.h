#pragma once
// The predefined CMaps a reader knows by name: which names there are, where
// each one's file lies, and the facts of its header (character collection,
// writing mode). The names and the files come from Debian's poppler-data,
// laid out as <folder>/<Registry-Ordering>/<Name> with the Identity CMaps at
// the top; nothing here lists a name of its own, so the registry is as
// complete as the installed data. The mappings themselves are not read
// here: a reader that needs them parses the file it is given.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/Stream.h"

namespace pq {

// A /CIDSystemInfo: the character collection a CIDFont or a CMap is made
// for. Registry and Ordering are the raw bytes of the strings.
struct TCIDSystemInfo {
    std::string Registry;
    std::string Ordering;
    int32_t Supplement = -1;  // -1: not given
    bool Known() const { return !Registry.empty() || !Ordering.empty(); }
    // "Adobe-Japan1-6", the supplement left off when not given; "" when
    // not known.
    std::string Text() const;
    bool operator==(const TCIDSystemInfo&) const = default;
};

// What the start of a CMap's text says of it.
struct TCMapHeader {
    std::string Name;  // its /CMapName without the slash; "" when not given
    TCIDSystemInfo SystemInfo;
    int32_t WMode = 0;  // 1: vertical
    bool HasWMode = false;
    int32_t CMapType = -1;  // 1 maps codes to CIDs, 2 to Unicode; -1: not given
    std::string UseCMap;    // the CMap its "usecmap" builds on, no slash
};

// The header facts of CMap text from the stream's position: PostScript as
// predefined CMap files and embedded CMap streams write it, the
// /CIDSystemInfo either as "3 dict dup begin ... end" or as "<< ... >>".
// Reads through the first mapping section ("begincodespacerange" and the
// like) or kMaxCMapHeaderBytes, whichever comes first: the header stands
// before the mappings, and a file that never comes to them costs no more.
// Never throws on the data: cut or damaged text gives what stood before the
// damage.
inline constexpr int64_t kMaxCMapHeaderBytes = 64 * 1024;
TCMapHeader ReadCMapHeader(TStream& text);

class TPredefinedCMaps {
public:
    // Where poppler-data puts the CMaps on Debian.
    static constexpr const char* kInstalledFolder = "/usr/share/poppler/cMap";

    // The CMaps under folder, listed now; a folder that is not there gives
    // an empty registry.
    explicit TPredefinedCMaps(const std::string& folder);
    // The installed data's registry, listed on first use and kept for the
    // rest of the run.
    static const TPredefinedCMaps& Installed();

    // The folder held CMaps: without them no name can be called missing.
    bool Available() const { return !FFiles.empty(); }
    // name is a PDF name's text, with or without its slash, escapes undone.
    bool IsPredefined(std::string_view name) const;
    // The file of the named CMap; "" when the name is no predefined CMap.
    std::string FileOf(std::string_view name) const;
    // The named CMap's header, read once from its file; none when the name
    // is no predefined CMap or its file cannot be read.
    std::optional<TCMapHeader> HeaderOf(std::string_view name) const;
    // Every name, sorted.
    std::vector<std::string> Names() const;

private:
    std::map<std::string, std::string, std::less<>> FFiles;  // name -> file
    mutable std::mutex FMutex;                               // guards FHeaders
    mutable std::map<std::string, std::optional<TCMapHeader>, std::less<>> FHeaders;
};

}  // namespace pq
