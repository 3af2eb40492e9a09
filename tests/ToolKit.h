#pragma once
// Running the producers and peers the tests compare against (pdflatex,
// Ghostscript, qpdf, pdffonts, mutool ...): whether one is installed, a
// path quoted for the shell, a command run quietly or for its output, a
// producer's document made once per test run.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
    auto number = [](const std::string& word) {
        return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
    };
    std::set<int> objects;
    std::istringstream lines(Capture("pdffonts " + options + Quote(file) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        // A font's row ends in its object and generation numbers; the
        // header and the dashes under it do not.
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;) row.push_back(word);
        if (row.size() >= 2 && number(row[row.size() - 2]) && number(row.back()))
            objects.insert(std::stoi(row[row.size() - 2]));
    }
    return objects;
}

// Runs a producer (`cd dir && command`, quietly) and tells whether it
// succeeded. Many tests read the same few producer documents, and pdflatex
// or Ghostscript cost seconds each; under ctest, PQ_PRODUCED_DIR (emptied at
// the start of each run) keeps what a command left in its folder, keyed by
// the command and the files the folder held before it ran, and a later call
// with the same inputs gets copies of those files instead of a second run.
// The lock lets parallel test processes wait for a document another one is
// making rather than make it again.
inline bool RunProducer(const std::filesystem::path& dir, const std::string& command) {
    namespace fs = std::filesystem;
    const char* shared = std::getenv("PQ_PRODUCED_DIR");
    if (!shared || !*shared) return RunQuietly("cd " + Quote(dir) + " && " + command);

    std::map<std::string, std::string> inputs;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        inputs[entry.path().filename().string()] = bytes.str();
    }
    std::string recipe = command;
    for (const auto& [name, bytes] : inputs) recipe += '\0' + name + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
    char key[17];
    std::snprintf(key, sizeof key, "%016zx", std::hash<std::string>{}(recipe));

    const fs::path cache = fs::path(shared) / key;
    fs::create_directories(shared);
    const int lock = ::open((cache.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        if (lock >= 0) ::close(lock);
        return RunQuietly("cd " + Quote(dir) + " && " + command);
    }
    bool ok = true;
    if (fs::exists(cache)) {
        fs::copy(cache, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    } else if ((ok = RunQuietly("cd " + Quote(dir) + " && " + command))) {
        // Renamed into place whole, so that no reader sees half a folder.
        const fs::path partial = cache.string() + ".partial";
        fs::remove_all(partial);
        fs::copy(dir, partial, fs::copy_options::recursive);
        fs::rename(partial, cache);
    }
    ::close(lock);
    return ok;
}

}  // namespace pqtest
