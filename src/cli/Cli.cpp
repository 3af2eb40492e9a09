#include "Cli.h"

#include <cstdio>
#include <exception>

#include "Encoding.h"
#include "FontListing.h"
#include "PDFAnalyst.h"
#include "Texts.h"

namespace pqcli {

namespace {

const char kUsage[] =
    "Usage: pdfquarrier-cli COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Commands:\n"
    "  info FILE...   the document facts of each PDF file\n"
    "  list FILE...   the fonts of each PDF file, one line per reference\n"
    "\n"
    "Run 'pdfquarrier-cli COMMAND --help' for a command's options.\n";

const char kInfoUsage[] =
    "Usage: pdfquarrier-cli info FILE...\n"
    "\n"
    "Prints for each file: file, version, pages, objects, encrypted,\n"
    "mediabox and xref (the cross-reference section offsets, newest first).\n";

const char kListUsage[] =
    "Usage: pdfquarrier-cli list FILE...\n"
    "\n"
    "Prints for each font reference of each page one line of eight\n"
    "tab-separated fields: page, font, type, encoding, embedded, CMap,\n"
    "object and resource name; then the defined and the actual font counts.\n";

std::string FormatCount(const char* format, int32_t value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

int List(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    int status = kExitOk;
    bool first = true;
    for (const auto& file : files) {
        if (files.size() > 1) {
            if (!first) out << '\n';
            out << "file: " << file << '\n';
        }
        first = false;
        pq::TPDFAnalyst analyst;
        try {
            analyst.LoadFromFile(file);
        } catch (const std::exception& e) {
            err << file << ": " << ToUtf8(pq::kMsgDamaged) << ' ' << ToUtf8(e.what()) << '\n';
            status = kExitFailed;
            continue;
        }
        if (analyst.FEncrypted) {
            err << file << ": " << ToUtf8(pq::kMsgEncrypted) << '\n';
            if (status == kExitOk) status = kExitEncrypted;
            continue;
        }
        pq::TPDFFontResourceList fonts;
        pq::TListingCallbacks callbacks;
        callbacks.OnRow = [&](int32_t pageNumber, const pq::TPDFFontResource& record) {
            const pq::TFontRowTexts texts = pq::FontRowTexts(pageNumber, record);
            for (size_t i = 0; i < texts.size(); ++i) out << (i ? "\t" : "") << ToUtf8(texts[i]);
            out << '\n';
        };
        const pq::TListingResult result = pq::RunFontListing(analyst, fonts, callbacks);
        if (result.Failed) {
            err << file << ": " << ToUtf8(pq::kMsgWorkError) << ' ' << ToUtf8(result.Error) << '\n';
            status = kExitFailed;
        }
        // After an error the counts describe the rows listed before it.
        out << ToUtf8(FormatCount(pq::kFmtDefinedFonts, result.Rows)) << '\n'
            << ToUtf8(FormatCount(pq::kFmtActualFonts, result.Fonts)) << '\n';
    }
    return status;
}

int Info(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    int status = kExitOk;
    bool first = true;
    for (const auto& file : files) {
        pq::TPDFAnalyst analyst;
        try {
            analyst.LoadFromFile(file);
        } catch (const std::exception& e) {
            err << file << ": " << ToUtf8(e.what()) << '\n';
            status = kExitFailed;
            continue;
        }
        if (!first) out << '\n';
        first = false;
        out << "file: " << file << '\n'
            << "version: " << ToUtf8(analyst.FVersion) << '\n'
            << "pages: " << analyst.FPageCount << '\n'
            << "objects: " << analyst.FObjectCount << '\n'
            << "encrypted: " << (analyst.FEncrypted ? "yes" : "no") << '\n'
            << "mediabox: " << analyst.FMediaBox[0] << ' ' << analyst.FMediaBox[1] << ' ' << analyst.FMediaBox[2] << ' '
            << analyst.FMediaBox[3] << '\n'
            << "xref:";
        for (const auto& offset : analyst.FXrefOffsets) out << ' ' << offset;
        out << '\n';
    }
    return status;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return kExitUsage;
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        out << kUsage;
        return kExitOk;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "info") {
        if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
            out << kInfoUsage;
            return kExitOk;
        }
        if (rest.empty()) {
            err << kInfoUsage;
            return kExitUsage;
        }
        return Info(rest, out, err);
    }
    if (command == "list") {
        if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
            out << kListUsage;
            return kExitOk;
        }
        if (rest.empty()) {
            err << kListUsage;
            return kExitUsage;
        }
        return List(rest, out, err);
    }
    err << "pdfquarrier-cli: unknown command '" << command << "'\n" << kUsage;
    return kExitUsage;
}

}  // namespace pqcli
