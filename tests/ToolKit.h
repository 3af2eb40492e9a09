#pragma once
// Running the producers and peers the tests compare against (pdflatex,
// Ghostscript, qpdf, pdffonts, mutool ...): whether one is installed, a
// path quoted for the shell, a command run quietly or for its output.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace pqtest {

inline bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Test paths hold no quote of their own.
inline std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline bool RunQuietly(const std::string& command) {
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// The command's standard output, or nullopt when it cannot be started or
// ends with a status other than 0.
inline std::optional<std::string> CaptureOnSuccess(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

// The command's standard output, whatever its status (a peer that gives up
// on a damaged file still says what it saw); empty when it cannot start.
inline std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The font objects pdffonts lists for file, the number of its last column
// but one (options such as "-upw secret" go before the file).
inline std::set<int> PdffontsObjects(const std::filesystem::path& file, const std::string& options = "") {
    std::set<int> objects;
    const std::regex row(R"((\d+)\s+(\d+)\s*$)");
    std::istringstream lines(Capture("pdffonts " + options + Quote(file) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) objects.insert(std::stoi(m[1]));
    }
    return objects;
}

}  // namespace pqtest
