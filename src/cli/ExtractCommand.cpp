// extract-font and extract-cmap: the font program or the CMap text of the
// fonts the list shows, saved under names made from the fonts' names.

#include "ExtractCommand.h"

#include <sys/stat.h>

#include <exception>
#include <set>
#include <unordered_set>

#include "Encoding.h"
#include "FontFileNames.h"
#include "FontListing.h"
#include "SafeWrite.h"
#include "fonts/FontProgram.h"

namespace pqcli {

using pq::ToUtf8;

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The extension a save gives a font program: its kind's, by the first
// bytes; failing that the two-byte judgement the saves always made
// (TrueType, a Windows font file, or none).
std::string SavedExtension(const std::string& data) {
    const std::string kind = pq::ProgramExtension(pq::KindByFirstBytes(data), data);
    if (!kind.empty()) return kind;
    if (data.size() >= 2 && data[0] == '\x00' && data[1] == '\x01') return ".ttf";
    if (data.size() >= 2 && data[0] == 'M' && data[1] == 'Z') return ".fon";
    return "";
}

// A font written in place has no object number; its resource name tells
// which one it is.
std::string FontText(const pq::TPDFFontResource& record, int32_t objectNumber) {
    if (pq::IsDirectResource(objectNumber)) return "font " + ToUtf8(record.FName) + " written in place";
    return "font object " + std::to_string(objectNumber);
}

std::string Describe(const pq::TPDFFontResource& record, int32_t objectNumber) {
    return FontText(record, objectNumber) + " (" + ToUtf8(record.FBaseFont) + ")";
}

// What tells two saved fonts of one name apart: the object number, or for
// fonts written in place a word that no number can be.
std::string NumberTag(int32_t objectNumber) {
    return pq::IsDirectResource(objectNumber) ? "direct" : std::to_string(objectNumber);
}

// The font references of a file, first record of each object number, in the
// order the listing meets them.
struct TFontObject {
    int32_t ObjectNumber;
    const pq::TPDFFontResource* Record;
};

class TExtractor {
public:
    TExtractor(TContext& context, const TExtractOptions& options) : FContext(context), FOptions(options) {}

    void File(const std::string& file, int32_t objectNumber) {
        pq::TPDFAnalyst analyst;
        TFileError error;
        if (OpenDocument(FContext, file, analyst, true, error) != TOpenResult::Opened) return;

        // The fonts are analysed as the listing analyses them, with the
        // resource name a page gives them; for one object the run stops
        // after the page where it first appears.
        pq::TPDFFontResourceList fonts;
        std::vector<TFontObject> found;
        std::unordered_set<int32_t> seen;
        pq::TListingCallbacks callbacks;
        callbacks.OnReference = [&](int32_t, int32_t number, const pq::TPDFFontResource& record) {
            if ((objectNumber < 0 || number == objectNumber) && seen.insert(number).second)
                found.push_back({number, &record});
        };
        const pq::TListingResult result = RunListing(FContext, file, analyst, fonts, callbacks, {},
                                                     [&] { return objectNumber >= 0 && !found.empty(); });
        // A run that fails after the font asked for was found has done its
        // part; with --all, the fonts of the pages before the error are saved.
        if (result.Failed && (objectNumber < 0 || found.empty()))
            FContext.Fail(file, WorkError(result.Error, result.ErrorIdentity).Message);
        if (objectNumber >= 0 && found.empty()) {
            if (!result.Failed)
                FContext.Fail(file, "no page uses a font with object number " + std::to_string(objectNumber));
            return;
        }
        try {
            pq::TPDFQuarrier quarrier(&analyst.Objects());
            for (const TFontObject& font : found) Save(file, quarrier, font, objectNumber >= 0);
        } catch (const std::exception& e) {
            FContext.Fail(file, WorkError(e.what(), pq::IdentityOf(e)).Message);
        }
    }

private:
    // explicitly: the font was asked for by its number, so a font without
    // anything to save is an error rather than one to pass over.
    void Save(const std::string& file, pq::TPDFQuarrier& quarrier, const TFontObject& font, bool explicitly) {
        const pq::TPDFFontResource& record = *font.Record;
        if (record.FError) {
            FContext.Fail(file, FontText(record, font.ObjectNumber) + " could not be analysed");
            return;
        }
        std::string data, extension;
        if (FOptions.Kind == TExtractKind::CMapText) {
            if (!record.HasCMap()) {
                if (explicitly) FContext.Fail(file, Describe(record, font.ObjectNumber) + " has no CMap text");
                return;
            }
            if (record.FCMapPartial && !FOptions.KeepPartial) {
                FContext.Fail(file, Describe(record, font.ObjectNumber) +
                                        ": a piece of its CMap text did not decode whole (cut or damaged data);"
                                        " --keep-partial saves it all the same");
                return;
            }
            data = record.FCMap->Data();
            extension = ".txt";
        } else {
            if (!record.FEmbedded) {
                if (explicitly) FContext.Fail(file, Describe(record, font.ObjectNumber) + " is not embedded");
                return;
            }
            if (record.FFontFileID < 0) {
                FContext.Fail(file, Describe(record, font.ObjectNumber) +
                                        " names its font program by a reference that is not a valid object");
                return;
            }
            bool whole = false;
            try {
                pq::TFontProgram program = pq::ExtractFontProgram(quarrier, record);
                data = std::move(program.Data);
                whole = program.Info.Whole;
            } catch (const std::exception& e) {
                FContext.Fail(file, WorkError(e.what(), pq::IdentityOf(e)).Message);
                return;
            }
            if (data.empty()) {
                FContext.Fail(file, Describe(record, font.ObjectNumber) + ": its font program, object " +
                                        std::to_string(record.FFontFileID) +
                                        ", gives no data (none, or a filter that cannot be decoded)");
                return;
            }
            if (!whole && !FOptions.KeepPartial) {
                FContext.Fail(file, Describe(record, font.ObjectNumber) + ": its font program, object " +
                                        std::to_string(record.FFontFileID) +
                                        ", did not decode whole (cut, a bad checksum or beyond the size limit);"
                                        " --keep-partial saves the " +
                                        std::to_string(data.size()) + " bytes it gave");
                return;
            }
            extension = SavedExtension(data);
        }

        // "-o -" is standard output, as for any command-line tool; the data
        // alone goes there, without the line that names a saved file.
        if (FOptions.AllDir.empty() && FOptions.Output == "-") {
            FContext.Write(data);
            return;
        }
        const std::string path =
            TargetPath(SafeFileName(record.FBaseFont, NumberTag(font.ObjectNumber)), font.ObjectNumber, extension);
        try {
            WriteFileSafely(path, data, FOptions.Force);
        } catch (const EWriteRefused& e) {
            FContext.Fail(file, e.what());
            return;
        }
        std::string line = path + '\n';
        FContext.Write(line);
    }

    std::string TargetPath(const std::string& name, int32_t objectNumber, const std::string& extension) {
        if (FOptions.AllDir.empty()) {
            if (FOptions.Output.empty()) return name + extension;
            if (IsFolder(FOptions.Output)) return JoinPath(FOptions.Output, name + extension);
            return FOptions.Output;
        }
        // Two fonts of one name (subsets of one font, or the same font in
        // several files) must not overwrite each other: the later ones get
        // their object number, and a running number if that is taken too.
        std::string candidate = name + extension;
        for (int n = 1; !FUsedNames.insert(Folded(candidate)).second; ++n)
            candidate = name + "-" + NumberTag(objectNumber) + (n > 1 ? "-" + std::to_string(n) : "") + extension;
        return JoinPath(FOptions.AllDir, candidate);
    }

    // Names compared as a case-insensitive file system would.
    static std::string Folded(std::string name) {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return name;
    }

    TContext& FContext;
    const TExtractOptions& FOptions;
    std::set<std::string> FUsedNames;
};

}  // namespace

bool ReadExtractTargets(const TExtractArgs& args, const std::vector<std::string>& operands,
                        const TExtractOptions& options, std::vector<std::string>& files, int32_t& objectNumber,
                        std::string& error) {
    if (args.AllGiven) {
        const char* problem = options.AllDir.empty() ? "--all needs a folder"
                              : args.OutputGiven     ? "-o and --all exclude each other"
                              : operands.empty()     ? "no file given"
                                                     : nullptr;
        if (problem) {
            error = problem;
            return false;
        }
        files = operands;
        objectNumber = -1;
        return true;
    }
    if (args.OutputGiven && options.Output.empty()) {
        error = "-o needs a path";
        return false;
    }
    std::string file;
    if (!ReadFontOperands(operands, file, objectNumber, error)) return false;
    files = {file};
    return true;
}

void ExtractFromFiles(TContext& context, const std::vector<std::string>& files, int32_t objectNumber,
                      const TExtractOptions& options) {
    if (!options.AllDir.empty() && !IsFolder(options.AllDir)) {
        context.Fail(options.AllDir, "no such folder");
        return;
    }
    TExtractor extractor(context, options);
    for (const auto& file : files) {
        extractor.File(file, objectNumber);
        context.EndOfFile();
    }
}

}  // namespace pqcli
