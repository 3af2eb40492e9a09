// The check command: the listing run of each file, its font objects judged
// by the preflight rules, one report line per broken rule and a verdict per
// file.

#include "CheckCommand.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

#include "Batch.h"
#include "Encoding.h"
#include "FontListing.h"
#include "JsonWriter.h"
#include "PageRanges.h"
#include "ProgramFacts.h"
#include "TextCells.h"
#include "content/GlyphFacts.h"

namespace pqcli {

using pq::AppendCsvField;
using pq::AppendPrintable;
using pq::DisplayWidth;
using pq::TJsonWriter;
using pq::ToUtf8;
using pq::ValidUtf8;

namespace {

enum class TVerdict { Passed, Failed, Unreadable };

const char* VerdictName(TVerdict verdict) {
    switch (verdict) {
        case TVerdict::Passed:
            return "passed";
        case TVerdict::Failed:
            return "failed";
        case TVerdict::Unreadable:
            return "could not be read";
    }
    return "";
}

// The word for the data formats, where a blank would split a field.
const char* VerdictKey(TVerdict verdict) {
    return verdict == TVerdict::Unreadable ? "unreadable" : VerdictName(verdict);
}

struct TViolation {
    std::string Pages, Font, Type;  // UTF-8
    int32_t Object;
    pq::TRule Rule;
    const char* Clause = nullptr;  // with --profile
};

struct TFileCheck {
    TVerdict Verdict = TVerdict::Passed;
    bool Opened = false;
    std::string Version;  // UTF-8
    int32_t Pages = 0;
    TFileError Error;
    std::vector<TViolation> Violations;
};

// Each font object once, with the pages that use it; the object number is
// the one the pages name (a copy of a failed record carries -1).
struct TFontUse {
    const pq::TPDFFontResource* Record;
    int32_t Object;
    pq::TPageRanges Pages;
};

void CheckOne(TContext& context, const std::string& file, const pq::TPreflightRules& rules, bool annotations,
              int32_t programThreads, TFileCheck& check) {
    pq::TPDFAnalyst analyst;
    TProgramFactsMemo programs(programThreads);
    if (rules.NeedFontFacts()) programs.PrepareCMaps();
    const TOpenResult open = OpenDocument(context, file, analyst, true, check.Error);
    if (open == TOpenResult::Failed) {
        check.Verdict = TVerdict::Unreadable;
        return;
    }
    check.Opened = true;
    const pq::TDocumentFacts document = analyst.Facts();
    check.Version = ToUtf8(document.Version);
    check.Pages = document.PageCount;
    if (open == TOpenResult::Encrypted) {
        check.Verdict = TVerdict::Unreadable;
        return;
    }
    pq::TPDFFontResourceList fonts;
    std::vector<TFontUse> uses;
    std::unordered_map<int32_t, size_t> useOf;
    // A program goes to the threads as soon as its font is met, so that
    // they look into it while the pages are still being read. Without the
    // font library none is started here: the run fails after the listing,
    // where it always did.
    const bool early = rules.NeedProgramFacts() && programThreads > 1;
    pq::TListingCallbacks callbacks;
    callbacks.OnReference = [&](int32_t page, int32_t objectNumber, const pq::TPDFFontResource& record) {
        const auto [it, added] = useOf.try_emplace(objectNumber, uses.size());
        if (added) {
            uses.push_back({&record, objectNumber, {}});
            if (early && record.FEmbedded && pq::FontLibraryLoads()) programs.Start(analyst, record);
        }
        uses[it->second].Pages.Add(page);
    };
    const pq::TListingResult result =
        RunListing(context, file, analyst, fonts, callbacks, {.Annotations = annotations});
    // What the pages draw, read only for the rules that ask.
    pq::TGlyphRun glyphs;
    if (rules.NeedGlyphFacts() && !result.Failed) {
        pq::TGlyphScope scope;
        scope.Annotations = annotations;
        glyphs = pq::CollectGlyphFacts(analyst.Objects(), analyst.Pages(), scope);
        if (glyphs.Failed) {
            check.Error = WorkError(glyphs.Error, glyphs.ErrorIdentity);
            context.Fail(file, check.Error.Message);
            check.Verdict = TVerdict::Unreadable;
        }
    }
    // Every program started first, so that they are looked into together.
    std::vector<const pq::TFontProgramFacts*> facts(uses.size());
    if (rules.NeedProgramFacts())
        for (size_t i = 0; i < uses.size(); ++i) facts[i] = programs.Start(analyst, *uses[i].Record);
    // The fonts' own facts are read while the threads finish.
    std::vector<const pq::TFontFacts*> fontFacts(uses.size());
    if (rules.NeedFontFacts())
        for (size_t i = 0; i < uses.size(); ++i) fontFacts[i] = programs.Fonts(analyst, *uses[i].Record);
    programs.WaitAll();
    for (size_t i = 0; i < uses.size(); ++i) {
        TFontUse& use = uses[i];
        for (const pq::TRule rule :
             pq::BrokenRules(*use.Record, rules, facts[i], fontFacts[i], glyphs.Find(use.Object)))
            check.Violations.push_back({use.Pages.Text(), ToUtf8(use.Record->FBaseFont), ToUtf8(use.Record->FFontType),
                                        use.Object, rule, pq::RuleClause(rules, rule)});
    }
    if (check.Verdict == TVerdict::Unreadable) {
        // The content could not be read to its end: the rules on it were
        // judged on part of it.
    } else if (result.Failed) {
        // The fonts met before the error are still reported.
        check.Error = WorkError(result.Error, result.ErrorIdentity);
        context.Fail(file, check.Error.Message);
        check.Verdict = TVerdict::Unreadable;
    } else if (std::any_of(check.Violations.begin(), check.Violations.end(),
                           [](const TViolation& v) { return !pq::IsInformational(v.Rule); })) {
        check.Verdict = TVerdict::Failed;
        context.RuleBroken();
    }
}

const std::array<std::string_view, 6> kColumns = {"file", "pages", "font", "type", "object", "rule"};

std::array<std::string, 6> Fields(const std::string& file, const TViolation& v) {
    // A font written in place has no object number: "-", as the list shows.
    return {ValidUtf8(file),
            v.Pages,
            v.Font,
            v.Type,
            pq::IsDirectResource(v.Object) ? pq::kDirectObjectText : std::to_string(v.Object),
            pq::RuleName(v.Rule)};
}

void WriteTable(const std::string& file, const TFileCheck& check, std::string& buffer) {
    if (check.Violations.empty()) return;
    buffer += "file: ";
    AppendPrintable(buffer, file);
    buffer += '\n';
    std::array<int32_t, 6> widths{};
    for (size_t c = 1; c < 6; ++c) widths[c] = DisplayWidth(kColumns[c]);
    for (const auto& v : check.Violations) {
        const auto fields = Fields(file, v);
        for (size_t c = 1; c < 6; ++c) widths[c] = std::max(widths[c], DisplayWidth(fields[c]));
    }
    auto line = [&](const auto& fields) {
        for (size_t c = 1; c < 6; ++c) {
            if (c > 1) buffer += "  ";
            AppendPrintable(buffer, fields[c]);
            if (c < 5) buffer.append(static_cast<size_t>(widths[c] - DisplayWidth(fields[c])), ' ');
        }
        buffer += '\n';
    };
    std::array<std::string, 6> titles;
    for (size_t c = 0; c < 6; ++c) titles[c] = kColumns[c];
    line(titles);
    for (const auto& v : check.Violations) line(Fields(file, v));
    buffer += '\n';
}

void WriteSeparated(const std::string& file, const TFileCheck& check, std::string& buffer, bool csv) {
    auto record = [&](const std::array<std::string, 6>& fields) {
        for (size_t c = 0; c < 6; ++c) {
            if (c) buffer += csv ? ',' : '\t';
            if (csv)
                AppendCsvField(buffer, fields[c]);
            else
                AppendPrintable(buffer, fields[c]);
        }
        buffer += '\n';
    };
    for (const auto& v : check.Violations) record(Fields(file, v));
    // A file without violations still gets a record: its verdict in the
    // rule field.
    if (check.Verdict != TVerdict::Failed) record({ValidUtf8(file), "", "", "", "", VerdictKey(check.Verdict)});
}

// One line for JSON Lines, written so by the writer itself.
void WriteJson(const std::string& file, const TFileCheck& check, std::string& buffer, bool profile, bool oneLine) {
    using TLayout = TJsonWriter::TLayout;
    if (!oneLine) buffer += "  ";
    TJsonWriter w(buffer, 1, oneLine);
    w.BeginObject(TLayout::Block);
    w.Key("file").String(ValidUtf8(file));
    w.Key("version");
    if (check.Opened)
        w.String(check.Version);
    else
        w.Null();
    w.Key("pages").NumberOrNull(check.Opened, check.Pages);
    w.Key("result").String(VerdictKey(check.Verdict));
    w.Key("violations").BeginArray(TLayout::Block);
    for (const TViolation& v : check.Violations) {
        w.BeginObject(TLayout::Inline);
        w.Key("pages").String(v.Pages);
        w.Key("font").String(v.Font);
        w.Key("type").String(v.Type);
        w.Key("object").NumberOrNull(!pq::IsDirectResource(v.Object), v.Object);
        w.Key("rule").String(pq::RuleName(v.Rule));
        if (profile) {
            w.Key("clause");
            if (v.Clause)
                w.String(v.Clause);
            else
                w.Null();
        }
        w.EndObject();
    }
    w.EndArray();
    w.Key("error");
    WriteFileError(w, check.Error);
    w.EndObject();
}

}  // namespace

bool ReadCheckArgs(const TCheckArgs& args, TCheckOptions& options, std::string& error) {
    pq::TPreflightRules& rules = options.Rules;
    options.Annotations = !args.NoAnnotations;
    if (args.VerifyPrograms && args.NoVerifyPrograms) {
        error = "--verify-programs and --no-verify-programs exclude each other";
        return false;
    }
    rules.VerifyPrograms = !args.NoVerifyPrograms;
    if (rules.RequireSubset && rules.ForbidSubset) {
        error = "--require-subset and --forbid-subset exclude each other";
        return false;
    }
    if (args.TypesGiven) {
        const std::string& types = args.ForbiddenTypes;
        for (size_t start = 0; start <= types.size();) {
            size_t end = types.find(',', start);
            if (end == std::string::npos) end = types.size();
            if (end > start) rules.ForbiddenTypes.insert(pq::FromUtf8(types.substr(start, end - start)));
            start = end + 1;
        }
        if (rules.ForbiddenTypes.empty()) {
            error = "--forbid-types needs type names";
            return false;
        }
    }
    // A standard's rules stand alone: the options of single rules would
    // change what the standard asks.
    if (args.ProfileGiven && !pq::SetProfile(args.Profile, rules)) {
        error = "unknown profile '" + args.Profile + "'";
        return false;
    }
    return true;
}

void CheckFiles(TContext& context, const std::vector<std::string>& files, const TCheckOptions& options) {
    std::vector<TVerdict> verdicts(files.size());
    const bool json = options.Format == TListFormat::Json;
    std::string buffer;
    if (json) buffer += "[\n";
    if (options.Format == TListFormat::Csv) {
        for (size_t c = 0; c < 6; ++c) {
            if (c) buffer += ',';
            AppendCsvField(buffer, kColumns[c]);
        }
        buffer += '\n';
    }
    context.Write(buffer);
    RunBatch(context, files.size(), options.Jobs, [&](TContext& fileContext, size_t i) {
        TFileCheck check;
        CheckOne(fileContext, files[i], options.Rules, options.Annotations, ProgramThreads(options.Jobs, files.size()),
                 check);
        verdicts[i] = check.Verdict;
        std::string out;
        switch (options.Format) {
            case TListFormat::Table:
                WriteTable(files[i], check, out);
                break;
            case TListFormat::Tsv:
            case TListFormat::Csv:
                WriteSeparated(files[i], check, out, options.Format == TListFormat::Csv);
                break;
            case TListFormat::Json:
                if (i) out += ",\n";
                WriteJson(files[i], check, out, !options.Rules.Profile.empty(), false);
                break;
            case TListFormat::JsonLines:
                WriteJson(files[i], check, out, !options.Rules.Profile.empty(), true);
                out += '\n';
                break;
        }
        fileContext.Write(out);
        fileContext.EndOfFile();
    });
    if (json) buffer += files.empty() ? "]\n" : "\n]\n";
    if (options.Format == TListFormat::Table) {
        std::array<size_t, 3> counts{};
        for (size_t i = 0; i < files.size(); ++i) {
            ++counts[static_cast<size_t>(verdicts[i])];
            const char* name = VerdictName(verdicts[i]);
            buffer += name;
            buffer.append(18 - std::string_view(name).size(), ' ');
            AppendPrintable(buffer, files[i]);
            buffer += '\n';
        }
        buffer += std::to_string(files.size()) + (files.size() == 1 ? " file: " : " files: ") +
                  std::to_string(counts[0]) + " passed, " + std::to_string(counts[1]) + " failed, " +
                  std::to_string(counts[2]) + " could not be read\n";
    }
    context.Write(buffer);
}

}  // namespace pqcli
