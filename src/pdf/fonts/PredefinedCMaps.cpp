#include "fonts/PredefinedCMaps.h"

#include <filesystem>
#include <system_error>

#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"

namespace pq {

namespace {

// A CMap's mapping sections ("begincodespacerange", "begincidrange",
// "beginbfchar" ...) and its end: the header lies before all of them.
// "begin" alone opens the /CIDSystemInfo dictionary and "begincmap" the
// CMap itself, both still header.
bool EndsHeader(std::string_view token) {
    if (token == "endcmap") return true;
    return token.size() > 5 && token.starts_with("begin") && token != "begincmap";
}

// The string after a key: a literal or a hexadecimal one; another token
// is taken as it stands (a name, which some producers write instead).
std::string ReadStringValue(TStream& text, std::string& token) {
    ReadToken(text, token);
    if (token == "(") return ReadLiteralStringBytes(text);
    if (token == "<") return ReadHexStringBytes(text);
    if (!token.empty() && token[0] == '/') return token.substr(1);
    return token;
}

int32_t ReadIntegerValue(TStream& text, std::string& token, int32_t def) {
    ReadToken(text, token);
    return StrToIntDef(token, def);
}

void ScanHeader(TStream& text, TCMapHeader& header) {
    const int64_t start = text.Position();
    std::string token;
    std::string lastName;
    bool hasRegistry = false, hasOrdering = false, hasSupplement = false, hasType = false;
    while (text.Position() - start <= kMaxCMapHeaderBytes) {
        ReadToken(text, token);
        if (EndsHeader(token)) return;
        if (token == "(") {
            SkipLiteralString(text);
        } else if (token == "<") {
            // "<<" opens a dictionary; "<" alone a hexadecimal string.
            if (text.ReadByteOrEnd() != '<') {
                text.Seek(-1);
                ReadHexStringBytes(text);
            }
        } else if (token == "/Registry" && !hasRegistry) {
            header.SystemInfo.Registry = ReadStringValue(text, token);
            hasRegistry = true;
        } else if (token == "/Ordering" && !hasOrdering) {
            header.SystemInfo.Ordering = ReadStringValue(text, token);
            hasOrdering = true;
        } else if (token == "/Supplement" && !hasSupplement) {
            header.SystemInfo.Supplement = ReadIntegerValue(text, token, -1);
            hasSupplement = true;
        } else if (token == "/WMode" && !header.HasWMode) {
            header.WMode = ReadIntegerValue(text, token, 0);
            header.HasWMode = true;
        } else if (token == "/CMapType" && !hasType) {
            header.CMapType = ReadIntegerValue(text, token, -1);
            hasType = true;
        } else if (token == "/CMapName" && header.Name.empty()) {
            ReadToken(text, token);
            if (token.size() > 1 && token[0] == '/') header.Name = DecodeName(token).substr(1);
        } else if (token == "usecmap") {
            if (!lastName.empty()) header.UseCMap = DecodeName(lastName).substr(1);
        }
        if (token.size() > 1 && token[0] == '/')
            lastName = token;
        else if (token != "usecmap")
            lastName.clear();
    }
}

}  // namespace

std::string TCIDSystemInfo::Text() const {
    if (!Known()) return {};
    std::string text = Registry + "-" + Ordering;
    if (Supplement >= 0) text += "-" + IntToStr(Supplement);
    return text;
}

TCMapHeader ReadCMapHeader(TStream& text) {
    TCMapHeader header;
    try {
        ScanHeader(text, header);
    } catch (const Exception&) {
        // Cut or damaged text: what stood before the damage is the header.
    }
    return header;
}

TPredefinedCMaps::TPredefinedCMaps(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // A collection's folder is named Registry-Ordering; the Identity CMaps
    // stand at the top. A name met twice keeps the file of the first
    // folder in sorted order, so that the answer does not depend on the
    // order the file system lists them in.
    // The entries keep the type the directory listing gave, so that the
    // few hundred files cost no status call each unless they are links.
    std::map<std::string, fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.emplace(it->path().filename().string(), *it);
    for (const auto& [name, entry] : entries) {
        if (name.starts_with(".")) continue;
        if (entry.is_regular_file(error)) {
            FFiles.emplace(name, entry.path().string());
            continue;
        }
        if (!entry.is_directory(error)) continue;
        std::map<std::string, fs::directory_entry> files;
        for (fs::directory_iterator it(entry.path(), error), end; !error && it != end; it.increment(error))
            files.emplace(it->path().filename().string(), *it);
        for (const auto& [file, fileEntry] : files)
            if (!file.starts_with(".") && fileEntry.is_regular_file(error))
                FFiles.emplace(file, fileEntry.path().string());
    }
}

const TPredefinedCMaps& TPredefinedCMaps::Installed() {
    static const TPredefinedCMaps registry(kInstalledFolder);
    return registry;
}

namespace {
std::string_view WithoutSlash(std::string_view name) {
    if (!name.empty() && name[0] == '/') name.remove_prefix(1);
    return name;
}
}  // namespace

bool TPredefinedCMaps::IsPredefined(std::string_view name) const {
    return FFiles.find(WithoutSlash(name)) != FFiles.end();
}

std::string TPredefinedCMaps::FileOf(std::string_view name) const {
    const auto it = FFiles.find(WithoutSlash(name));
    return it == FFiles.end() ? std::string() : it->second;
}

std::optional<TCMapHeader> TPredefinedCMaps::HeaderOf(std::string_view name) const {
    const auto file = FFiles.find(WithoutSlash(name));
    if (file == FFiles.end()) return std::nullopt;
    std::lock_guard<std::mutex> lock(FMutex);
    const auto known = FHeaders.find(file->first);
    if (known != FHeaders.end()) return known->second;
    std::optional<TCMapHeader> header;
    try {
        TFileStream stream(file->second);
        header = ReadCMapHeader(stream);
    } catch (const Exception&) {
        // A file listed a moment ago and gone or unreadable now.
    }
    FHeaders.emplace(file->first, header);
    return header;
}

std::vector<std::string> TPredefinedCMaps::Names() const {
    std::vector<std::string> names;
    names.reserve(FFiles.size());
    for (const auto& entry : FFiles) names.push_back(entry.first);
    return names;
}

}  // namespace pq
