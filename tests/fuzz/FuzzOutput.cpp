#include "FuzzOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Cli.h"
#include "Commands.h"
#include "FontListing.h"
#include "PageRanges.h"
#include "PasswordSource.h"
#include "ProgramFacts.h"
#include "Progress.h"
#include "RowWriters.h"
#include "TextCells.h"

namespace pqfuzz {

namespace {

namespace fs = std::filesystem;
using pq::TListFormat;

// Rows of the widest held run beyond which list and check are left out:
// some thirty runs of the commands follow for each input, and a small input
// that names a page dictionary over and over must still end them quickly.
// Output of a few hundred rows already spans several of the writers'
// blocks.
constexpr int32_t kMaxRows = 10000;

// Where an output broke, with the output and what it should have been.
[[noreturn]] void Fault(const std::string& what, const std::string& output, const std::string& expected = {}) {
    std::fprintf(stderr, "output fault: %s\n--- output (%zu bytes):\n%.6000s\n", what.c_str(), output.size(),
                 output.c_str());
    if (!expected.empty())
        std::fprintf(stderr, "--- expected (%zu bytes):\n%.6000s\n", expected.size(), expected.c_str());
    std::abort();
}

// --- What each format must look like -----------------------------------------

// One JSON value and nothing after it: brackets that match, strings closed
// with known escapes and no raw control character, and between them only
// the characters of numbers, literals and separators. Enough to tell a
// writer that lost its place; the values themselves are the writers' tests'.
bool OneJsonValue(std::string_view text) {
    std::vector<char> open;
    bool done = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\n') continue;
        if (done) return false;
        switch (c) {
            case '"':
                for (++i;; ++i) {
                    if (i >= text.size()) return false;
                    const auto b = static_cast<unsigned char>(text[i]);
                    if (b == '"') break;
                    if (b < 0x20) return false;
                    if (b != '\\') continue;
                    if (++i >= text.size()) return false;
                    if (text[i] == 'u') {
                        if (i + 4 >= text.size()) return false;
                        for (size_t k = 1; k <= 4; ++k)
                            if (!std::isxdigit(static_cast<unsigned char>(text[i + k]))) return false;
                        i += 4;
                    } else if (std::string_view("\"\\/bfnrt").find(text[i]) == std::string_view::npos) {
                        return false;
                    }
                }
                break;
            case '{':
            case '[':
                open.push_back(c == '{' ? '}' : ']');
                break;
            case '}':
            case ']':
                if (open.empty() || open.back() != c) return false;
                open.pop_back();
                break;
            default:
                if (std::string_view("-+.0123456789eEtrufalsn,:").find(c) == std::string_view::npos) return false;
        }
        done = open.empty();
    }
    return done;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every line one JSON object, the last one ended too.
bool JsonObjectLines(std::string_view text, size_t& count) {
    if (!text.empty() && text.back() != '\n') return false;
    const auto lines = Lines(text);
    for (const std::string_view line : lines)
        if (line.empty() || line.front() != '{' || !OneJsonValue(line)) return false;
    count = lines.size();
    return true;
}

// The field count of each record, fields quoted as RFC 4180 quotes them;
// false for a quote left open or standing where none may, or a last record
// without its line end.
bool CsvRecords(std::string_view text, std::vector<size_t>& fields) {
    size_t count = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) return false;
                if (text[i] != '"') continue;
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    ++i;
                    continue;
                }
                break;
            }
            ++i;
        } else {
            for (; i < text.size() && text[i] != ',' && text[i] != '\n'; ++i)
                if (text[i] == '"' || text[i] == '\r') return false;
        }
        if (i >= text.size()) return false;
        if (text[i] == ',') {
            ++count;
        } else if (text[i] == '\n') {
            fields.push_back(count);
            count = 1;
        } else {
            return false;
        }
    }
    return true;
}

size_t TabFields(std::string_view line) { return static_cast<size_t>(std::count(line.begin(), line.end(), '\t')) + 1; }

bool IsUtf8(const std::string& text) { return pq::ValidUtf8(text) == text; }

// The body of a JSON array of one element as the commands write it, for
// comparing with the JSON Lines of the same command.
std::string JsonBodyAsLine(const std::string& json) {
    if (json.size() < 5 || json.compare(0, 2, "[\n") != 0 || json.compare(json.size() - 3, 3, "\n]\n") != 0)
        Fault("a JSON document that is not one array", json);
    return pqcli::OneLineJson(json.substr(2, json.size() - 5)) + '\n';
}

// --- The commands ------------------------------------------------------------

const char* const kFormatNames[] = {"table", "tsv", "csv", "json", "jsonl"};
constexpr TListFormat kFormats[] = {TListFormat::Table, TListFormat::Tsv, TListFormat::Csv, TListFormat::Json,
                                    TListFormat::JsonLines};

struct TCliRun {
    int Status;
    std::string Out;
};

TCliRun Cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = pqcli::RunCli(args, out, err);
    // The arguments are the harness's own: a usage error is its fault.
    if (status == pqcli::kExitUsage) Fault("the command line was refused", err.str());
    return {status, out.str()};
}

// The options of list that change what the writers write.
struct TListCase {
    bool Unique = false, Annotations = false, Via = false, Details = false;
    int32_t FirstPage = 1, LastPage = 0;
};
// The plain listing, whose JSON is also listed twice; then every option
// that adds a column, with --unique (whose groups have cells of their own)
// and without, the latter over a range of pages.
const TListCase kListCases[] = {
    {},
    {.Unique = true, .Annotations = true, .Via = true, .Details = true},
    {.Annotations = true, .Via = true, .Details = true, .FirstPage = 2, .LastPage = 3},
};

// One run of the listing as the window makes it, every row's record kept,
// with the object number the page named for the --unique groups.
struct THeldRun {
    struct TReference {
        int32_t Page, Object;
        const pq::TPDFFontResource* Record;
    };
    bool Annotations;
    int32_t FirstPage, LastPage;
    pq::TPDFFontResourceList Fonts;
    std::vector<TReference> References;
    pq::TListingResult Result;
};

class TDocument {
public:
    TDocument(const std::string& file, const std::string& passwordFile) : FFile(file), FPasswordFile(passwordFile) {}

    void Run() {
        if (Open()) {
            bool bounded = true;
            for (const TListCase& c : kListCases)
                bounded = Held(c).Result.ErrorIdentity.Code != pq::TErrorCode::TooManyRows && bounded;
            if (bounded) {
                for (const TListCase& c : kListCases) List(c);
                Check();
            }
        } else {
            // Not opened or refused: the data formats still say so.
            for (const TListCase& c : kListCases) List(c);
            Check();
        }
        Info();
    }

private:
    std::vector<std::string> Args(const std::string& command, const char* format) const {
        return {command, "--format", format, "--password-file", FPasswordFile};
    }

    // Opened as the commands open it, and its facts taken before any run.
    bool Open() {
        std::ostringstream out, err;
        pqcli::TProgress progress(err, false);
        pqcli::TContext context(out, err, progress);
        context.Options.Password = pqcli::TPasswordSource::Known("user");
        pq::TFileError error;
        FListable = pqcli::OpenDocument(context, FFile, FAnalyst, true, error) == pqcli::TOpenResult::Opened;
        FVersion = FAnalyst.Facts().Version;
        FPages = FAnalyst.Pages().PageCount();
        return FListable;
    }

    THeldRun& Held(const TListCase& c) {
        for (THeldRun& run : FHeld)
            if (run.Annotations == c.Annotations && run.FirstPage == c.FirstPage && run.LastPage == c.LastPage)
                return run;
        THeldRun& run = FHeld.emplace_back();
        run.Annotations = c.Annotations;
        run.FirstPage = c.FirstPage;
        run.LastPage = c.LastPage;
        pq::TListingScope scope;
        scope.FirstPage = c.FirstPage;
        scope.LastPage = c.LastPage;
        scope.Annotations = c.Annotations;
        pq::FollowReading(scope, FAnalyst.Facts().WideReading);
        scope.KeepRows = true;
        scope.MaxRows = kMaxRows;
        pq::TListingCallbacks callbacks;
        callbacks.OnReference = [&run](int32_t page, int32_t object, const pq::TPDFFontResource& record) {
            run.References.push_back({page, object, &record});
        };
        run.Result = pq::RunFontListing(FAnalyst, run.Fonts, callbacks, scope);
        return run;
    }

    // What list writes for the held rows: the bytes the window saves.
    std::string HeldDocument(const TListCase& c, TListFormat format) {
        const THeldRun& run = Held(c);
        pq::TFileListing listing;
        listing.File = FFile;
        listing.Opened = listing.Listed = true;
        listing.Version = FVersion;
        listing.Pages = FPages;
        pq::ShowExtraCells(listing, c.Annotations, c.Via, c.Details);
        listing.Defined = run.Result.Rows;
        listing.Actual = run.Result.Fonts;
        if (run.Result.Failed) listing.Error = pq::WorkError(run.Result.Error, run.Result.ErrorIdentity);
        auto detailed = [&](pq::TRow row) {
            if (c.Details) FPrograms.Detail(FAnalyst, row);
            return row;
        };
        std::vector<pq::TRow> rows;
        if (c.Unique) {
            std::unordered_map<int32_t, size_t> groupOf;
            for (const auto& reference : run.References) {
                const auto [it, added] = groupOf.try_emplace(reference.Object, listing.Groups.size());
                if (added) {
                    listing.Groups.emplace_back();
                    rows.push_back(detailed({reference.Record, 0, it->second}));
                }
                listing.Groups[it->second].Add(reference.Page);
            }
        } else {
            for (const auto& reference : run.References)
                rows.push_back(detailed({reference.Record, reference.Page, 0}));
        }
        FExpectedRows = rows.size();
        return pq::ListingDocument(listing, format, rows);
    }

    void List(const TListCase& c) {
        std::string outputs[5];
        int status = -1;
        for (size_t f = 0; f < 5; ++f) {
            std::vector<std::string> args = Args("list", kFormatNames[f]);
            if (c.Unique) args.push_back("--unique");
            if (c.Annotations) args.push_back("--annotations");
            if (c.Via) args.push_back("--via");
            if (c.Details) args.push_back("--details");
            if (c.FirstPage != 1) args.insert(args.end(), {"-f", std::to_string(c.FirstPage)});
            if (c.LastPage != 0) args.insert(args.end(), {"-l", std::to_string(c.LastPage)});
            args.push_back(FFile);
            TCliRun run = Cli(args);
            if (f > 0 && run.Status != status) Fault("list's status depends on the format", kFormatNames[f]);
            status = run.Status;
            outputs[f] = std::move(run.Out);
            if (!IsUtf8(outputs[f])) Fault(std::string("list ") + kFormatNames[f] + " is not UTF-8", outputs[f]);
        }
        const std::string& table = outputs[0];
        const std::string& tsv = outputs[1];
        const std::string& csv = outputs[2];
        const std::string& json = outputs[3];
        const std::string& jsonLines = outputs[4];

        if (!OneJsonValue(json)) Fault("list json does not parse", json);
        size_t lines = 0;
        if (!JsonObjectLines(jsonLines, lines) || lines != 1) Fault("list jsonl is not one object", jsonLines);
        if (jsonLines != JsonBodyAsLine(json))
            Fault("list jsonl is not its json made one line", jsonLines, JsonBodyAsLine(json));
        if (&c == &kListCases[0]) ListTwice(json);
        if (!FListable) {
            for (size_t f = 0; f < 3; ++f)
                if (!outputs[f].empty()) Fault("list wrote rows of a file it did not list", outputs[f]);
            return;
        }

        for (size_t f = 0; f < 5; ++f) {
            const std::string held = HeldDocument(c, kFormats[f]);
            if (outputs[f] != held)
                Fault(std::string("list ") + kFormatNames[f] + " streamed differs from the held rows", outputs[f],
                      held);
        }

        // The rows, then the two count lines, in the text formats.
        const size_t rows = FExpectedRows;
        const size_t columns = 8 + (c.Annotations ? 1 : 0) + (c.Via ? 1 : 0) + (c.Details ? 10 : 0);
        const auto tableLines = Lines(table);
        if (tableLines.size() != rows + 4) Fault("list table has a line per row, and four more", table);
        // The rule under the titles is as wide as the columns; only the
        // last column ends without blanks, so no line is wider.
        const int32_t width = pq::DisplayWidth(tableLines[1]);
        for (size_t r = 0; r < rows + 2; ++r)
            if (pq::DisplayWidth(tableLines[r]) > width)
                Fault("list table line " + std::to_string(r) + " is wider than its columns", table);
        const auto tsvLines = Lines(tsv);
        if (tsvLines.size() != rows + 2) Fault("list tsv has a line per row, and two more", tsv);
        for (size_t r = 0; r < rows; ++r)
            if (TabFields(tsvLines[r]) != columns) Fault("list tsv row " + std::to_string(r) + " is not as wide", tsv);
        std::vector<size_t> records;
        if (!CsvRecords(csv, records)) Fault("list csv does not split into records", csv);
        if (records.size() != rows + 3) Fault("list csv has a record per row, and a header and two more", csv);
        for (size_t r = 0; r <= rows; ++r)
            if (records[r] != columns)
                Fault("list csv record " + std::to_string(r) + " is not as wide as its header", csv);
    }

    // Two files on two jobs: each file's output whole and in order.
    void ListTwice(const std::string& one) {
        const std::string two =
            Cli({"list", "-j", "2", "--format", "json", "--password-file", FPasswordFile, FFile, FFile}).Out;
        const std::string body = one.substr(2, one.size() - 5);
        const std::string expected = "[\n" + body + ",\n" + body + "\n]\n";
        if (two != expected) Fault("list of two files is not each file's list", two, expected);
    }

    void Check() {
        std::string outputs[5];
        int status = -1;
        for (size_t f = 0; f < 5; ++f) {
            std::vector<std::string> args = Args("check", kFormatNames[f]);
            // Rules that most fonts break, so that the reports have rows.
            args.insert(args.end(),
                        {"--forbid-type3", "--require-tounicode", "--forbid-errors", "--require-subset", FFile});
            TCliRun run = Cli(args);
            if (f > 0 && run.Status != status) Fault("check's status depends on the format", kFormatNames[f]);
            status = run.Status;
            outputs[f] = std::move(run.Out);
            if (!IsUtf8(outputs[f])) Fault(std::string("check ") + kFormatNames[f] + " is not UTF-8", outputs[f]);
        }
        const std::string& table = outputs[0];
        const std::string& tsv = outputs[1];
        const std::string& csv = outputs[2];
        if (!OneJsonValue(outputs[3])) Fault("check json does not parse", outputs[3]);
        size_t lines = 0;
        if (!JsonObjectLines(outputs[4], lines) || lines != 1) Fault("check jsonl is not one object", outputs[4]);
        if (outputs[4] != JsonBodyAsLine(outputs[3]))
            Fault("check jsonl is not its json made one line", outputs[4], JsonBodyAsLine(outputs[3]));
        const auto tableLines = Lines(table);
        if (tableLines.empty() || tableLines.back().rfind("1 file: ", 0) != 0)
            Fault("check table has no summary", table);
        const auto tsvLines = Lines(tsv);
        for (const std::string_view line : tsvLines)
            if (TabFields(line) != 6) Fault("check tsv has a record that is not six fields", tsv);
        std::vector<size_t> records;
        if (!CsvRecords(csv, records)) Fault("check csv does not split into records", csv);
        for (const size_t fields : records)
            if (fields != 6) Fault("check csv has a record that is not six fields", csv);
        if (records.size() != tsvLines.size() + 1) Fault("check csv and tsv differ in records", csv, tsv);
    }

    void Info() {
        std::string outputs[3];
        const char* const formats[] = {"text", "json", "jsonl"};
        int status = -1;
        for (size_t f = 0; f < 3; ++f) {
            TCliRun run = Cli({"info", "--format", formats[f], "--password-file", FPasswordFile, FFile});
            if (f > 0 && run.Status != status) Fault("info's status depends on the format", formats[f]);
            status = run.Status;
            outputs[f] = std::move(run.Out);
            if (!IsUtf8(outputs[f])) Fault(std::string("info ") + formats[f] + " is not UTF-8", outputs[f]);
        }
        for (const std::string_view line : Lines(outputs[0]))
            for (const char c : line)
                if (static_cast<unsigned char>(c) < 0x20) Fault("info text holds a control character", outputs[0]);
        if (!OneJsonValue(outputs[1])) Fault("info json does not parse", outputs[1]);
        size_t lines = 0;
        if (!JsonObjectLines(outputs[2], lines) || lines != 1) Fault("info jsonl is not one object", outputs[2]);
        if (outputs[2] != JsonBodyAsLine(outputs[1]))
            Fault("info jsonl is not its json made one line", outputs[2], JsonBodyAsLine(outputs[1]));
    }

    std::string FFile, FPasswordFile;
    pq::TPDFAnalyst FAnalyst;
    bool FListable = false;
    std::string FVersion;
    int32_t FPages = 0;
    std::list<THeldRun> FHeld;
    pqcli::TProgramFactsMemo FPrograms;
    size_t FExpectedRows = 0;
};

// A file of this process's own: the commands take names, not bytes.
fs::path ScratchFile(const char* name) {
    return fs::temp_directory_path() / ("pq-fuzz-output-" + std::to_string(::getpid()) + "-" + name);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) Fault("cannot write the scratch file " + path.string(), "");
}

}  // namespace

void FuzzOutput(const uint8_t* data, size_t size) {
    // The password of the encrypted seeds that need one.
    const fs::path passwordFile = ScratchFile("password");
    WriteFile(passwordFile, "user\n");
    const fs::path file = ScratchFile("input.pdf");
    WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    TDocument(file.string(), passwordFile.string()).Run();
    std::error_code ignored;
    fs::remove(file, ignored);
    fs::remove(passwordFile, ignored);
}

}  // namespace pqfuzz
