#include "Cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "Batch.h"
#include "CheckCommand.h"
#include "Commands.h"
#include "Encoding.h"
#include "ExtractCommand.h"
#include "GlyphsCommand.h"
#include "InfoCommand.h"
#include "ListFiles.h"
#include "PasswordSource.h"
#include "syntax/Texts.h"

#ifndef PQ_VERSION
#define PQ_VERSION "0"
#endif

namespace pqcli {

using pq::ToUtf8;

namespace {

const char kProgram[] = "pdfquarrier-cli";

const char kUsage[] =
    "Usage: pdfquarrier-cli COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Tells which fonts PDF files use.\n"
    "\n"
    "Commands:\n"
    "  info FILE...             the document facts of each PDF file\n"
    "  list FILE...             the fonts of each PDF file, one row per reference\n"
    "  check FILE...            whether every font of each PDF file passes the\n"
    "                           preflight rules (embedded, by default)\n"
    "  extract-font FILE OBJ    save the embedded program of font object OBJ\n"
    "  extract-cmap FILE OBJ    save the CMap text of font object OBJ\n"
    "  glyphs FILE OBJ          every code font object OBJ shows, with its glyph\n"
    "  help [COMMAND]           print this help or the help of a command\n"
    "\n"
    "Options:\n"
    "  -h, --help               print usage information\n"
    "  -v, --version            print the version\n"
    "\n"
    "Run 'pdfquarrier-cli COMMAND --help' for the options of a command.\n"
    "\n"
    "PDF 1.0 to 2.0 are read, cross-reference and object streams included;\n"
    "--strict keeps to what the window reads by default (up to PDF 1.4).\n"
    "Encrypted files are read when the empty user password or the one given\n"
    "with --password-file opens them; --strict refuses them.\n"
    "\n"
    "info, list and check take folders too: every file below whose name ends\n"
    "in .pdf (any case), in sorted order; links to folders are not followed.\n"
    "They work on several files at once (-j N, the number of processors by\n"
    "default), with the output in the order of the files.\n"
    "\n"
    "Exit status: 0 all done (check: every file passed); 1 a file could not\n"
    "be opened, listed or extracted; 2 the command line is wrong; 3 an\n"
    "encrypted file was refused or needs a password that was not given;\n"
    "4 check: a rule was broken. 1 wins over 3, and 3 over 4. One failing\n"
    "file does not stop the others.\n";

const char kErrorsHeading[] =
    "\n"
    "In JSON a file that failed has \"error\": {\"code\", \"message\", \"object\",\n"
    "\"offset\"}: the message printed on standard error, and the object number\n"
    "and file offset where the fault was found (null when not known). The\n"
    "codes:\n";

// The usage with the error codes, from the table the reader's messages come
// from, so that no code goes undocumented.
std::string FullUsage() {
    constexpr size_t kIndent = 27, kWidth = 80;
    std::string text = std::string(kUsage) + kErrorsHeading;
    auto entry = [&](const std::string& name, const std::string& meaning) {
        std::string line = "  " + name;
        line.append(kIndent > line.size() ? kIndent - line.size() : 1, ' ');
        size_t start = 0;
        while (start < meaning.size()) {
            size_t end = meaning.find(' ', start);
            if (end == std::string::npos) end = meaning.size();
            if (line.size() > kIndent && line.size() + 1 + (end - start) > kWidth) {
                text += line + '\n';
                line.assign(kIndent, ' ');
            } else if (line.size() > kIndent) {
                line += ' ';
            }
            line.append(meaning, start, end - start);
            start = end + 1;
        }
        text += line + '\n';
    };
    for (const pq::TErrorText& error : pq::kErrorTexts) entry(error.Name, error.Meaning);
    entry("other", "an error without a code of its own: its message tells");
    return text;
}

// The options every command that opens documents takes (a macro, so that
// the usage texts stay single literals).
#define PQ_READING_OPTIONS                                                           \
    "  --strict                 read as the window does by default: refuse\n"        \
    "                           PDF 1.5 and later, cross-reference streams and\n"    \
    "                           encrypted files (these with exit status 3)\n"        \
    "  --password-file <file>   the password of encrypted files, the first line\n"   \
    "                           of FILE ('-': standard input); tried after the\n"    \
    "                           empty user password, as user then owner password;\n" \
    "                           a line of more than 4096 bytes is refused, and\n"    \
    "                           bytes past the 127th do not count (AES-256 cuts\n"   \
    "                           them there, older encryptions after 32)\n"

const char kInfoUsage[] =
    "Usage: pdfquarrier-cli info [OPTIONS] FILE|FOLDER...\n"
    "\n"
    "Prints for each file: file, version, pages, objects, encrypted,\n"
    "mediabox (of the first page), xref (the offsets of the\n"
    "cross-reference sections, newest first), xref-kind (table, stream or\n"
    "hybrid) and object-streams (how many hold objects of the file). An\n"
    "encrypted file that opened adds handler, revision, keylength (bits),\n"
    "streams and strings (the crypt filter and its method) and\n"
    "emptypassword (whether the empty user password opened it).\n"
    "\n"
    "Options:\n"
    "  --format <fmt>           text   key: value lines (default)\n"
    "                           json   an array of one object per file, with\n"
    "                                  the same keys (_ for -) and error: null\n"
    "                                  or the error object of list\n"
    "                           jsonl  one such object per line and file\n" PQ_READING_OPTIONS
    "  -j, --jobs <n>           files worked on at once (default: processors)\n"
    "  -h, --help               print usage information\n";

const char kListUsage[] =
    "Usage: pdfquarrier-cli list [OPTIONS] FILE|FOLDER...\n"
    "\n"
    "Lists every font reference of every page, in page order: page, font\n"
    "name, type, encoding, embedded, CMap, object number and resource name;\n"
    "then the defined fonts (rows) and the actual fonts (font objects\n"
    "analysed). A font written in place in a resource dictionary has no\n"
    "object number: its column shows \"-\" (JSON: null), and each such\n"
    "dictionary counts as a font of its own.\n"
    "\n"
    "Options:\n"
    "  -f <int>                 first page to examine\n"
    "  -l <int>                 last page to examine\n"
    "  --unique                 one row per font object, with the pages that\n"
    "                           use it (such as 1-3,5) in the page column\n"
    "                           (in JSON the text \"pages\" in place of \"page\")\n"
    "  --annotations            also the fonts of annotations' appearances (form\n"
    "                           fields), marked in a ninth column (JSON:\n"
    "                           \"annotation\"), and of the form's default\n"
    "                           resources, under page 0\n"
    "  --via                    a column telling how each font is reached when\n"
    "                           not through the page and its forms: a tiling\n"
    "                           pattern, a Type 3 font's glyphs or a soft mask\n"
    "                           (listed unless --strict; JSON marks such rows\n"
    "                           with \"via\": pattern, type3, softmask)\n"
    "  --details                read each embedded font program (with FreeType)\n"
    "                           and add five columns (JSON keys): subset (the\n"
    "                           name has a subset tag; subset), program kind\n"
    "                           (Type1, TrueType, Type1C, CIDFontType0C,\n"
    "                           OpenType; program), whether the program's\n"
    "                           bytes disagree with that kind\n"
    "                           (program_mismatch), its glyph count (glyphs)\n"
    "                           and what is wrong with it (program_error:\n"
    "                           no-reference, no-data, not-whole (cut,\n"
    "                           damaged or in a filter not read), unreadable,\n"
    "                           damaged-glyph, too-many-glyphs); empty (null)\n"
    "                           for a font without a program. Then five more:\n"
    "                           a composite font's character collection, its\n"
    "                           CMap's after it (collection, cmap_collection:\n"
    "                           Adobe-Japan1-6), the writing mode\n"
    "                           (writing_mode: horizontal, vertical), the\n"
    "                           CMap's kind (cmap_kind: identity, predefined,\n"
    "                           embedded, missing; cmap_mismatch as check's\n"
    "                           rule), the program's licence (licence:\n"
    "                           installable, restricted, preview-print,\n"
    "                           editable; licence_flags: no-subsetting,\n"
    "                           bitmap-only) and, for a font not embedded, the\n"
    "                           font fontconfig puts in its place on this\n"
    "                           machine, none when no font covers its\n"
    "                           collection (substitute, substitute_file)\n"
    "  --glyphs                 read the pages' content and add ten columns of\n"
    "                           what each font draws: drawn (shown visibly),\n"
    "                           invisible_only (only as invisible text),\n"
    "                           unused (never chosen), codes_used,\n"
    "                           glyphs_missing (the program lacks them),\n"
    "                           notdef_used, width_mismatch (the declared\n"
    "                           width is more than 1/1000 em off the\n"
    "                           program's), no_unicode, charset_incomplete\n"
    "                           (CharSet or CIDSet) and text (the first 200\n"
    "                           characters drawn); JSON lists each code\n"
    "  --format <fmt>           table  aligned columns under a header (default)\n"
    "                           tsv    tab-separated fields, no header\n"
    "                           csv    a header record, fields quoted as RFC 4180\n"
    "                           json   an array of one object per file: file,\n"
    "                                  version, pages, rows, defined, actual, error\n"
    "                           jsonl  the same objects, one per line, each\n"
    "                                  written as soon as its file is done\n" PQ_READING_OPTIONS
    "  -j, --jobs <n>           files worked on at once (default: processors)\n"
    "  -h, --help               print usage information\n"
    "\n"
    "With several files, the text formats put a line 'file: NAME' before each.\n";

const char kCheckUsage[] =
    "Usage: pdfquarrier-cli check [RULES] [OPTIONS] FILE|FOLDER...\n"
    "\n"
    "Judges every font of every file by the rules and reports each font\n"
    "object that breaks one: pages, font, type, object number and rule. Then\n"
    "one line per file (passed, failed, could not be read) and a total.\n"
    "Every font must be embedded; a Type 3 font counts as embedded. A font\n"
    "that could not be analysed is judged by --forbid-errors alone.\n"
    "\n"
    "Rules (they combine):\n"
    "  --allow-standard14       the 14 standard fonts may be left out (by base\n"
    "                           name, with or without a subset tag)\n"
    "  --forbid-type3           no Type 3 fonts (rule type3)\n"
    "  --forbid-types <list>    none of these texts of the type column, such\n"
    "                           as Type3,MMType1 (rule forbidden-type)\n"
    "  --require-tounicode      every font has CMap or ToUnicode text that\n"
    "                           decoded whole, so its text can be copied and\n"
    "                           searched (no-tounicode)\n"
    "  --forbid-errors          every font could be analysed (font-error)\n"
    "  --verify-programs        every embedded font program decodes whole,\n"
    "                           FreeType reads it and all its glyphs, and its\n"
    "                           bytes are the kind its descriptor names\n"
    "                           (bad-program); on unless --no-verify-programs\n"
    "  --require-subset         every embedded font is a subset (not-subset)\n"
    "  --forbid-subset          no embedded font is a subset (subset)\n"
    "  --allow-preview-print    a program licensed for preview and print\n"
    "                           embedding passes restricted-licence\n"
    "  --forbid-editable        a program licensed for editable embedding\n"
    "                           breaks restricted-licence\n"
    "  --report-vertical        tell the composite fonts set vertically\n"
    "                           (vertical-text); the verdict stays as it is\n"
    "  --missing-glyph          the pages' content is read for this rule and\n"
    "                           the five below: no glyph drawn visibly is\n"
    "                           missing from its embedded program\n"
    "  --notdef-glyph           no code is drawn as .notdef\n"
    "  --width-mismatch         no declared width is more than 1/1000 em off\n"
    "                           the program's advance\n"
    "  --no-unicode             every code shown maps to Unicode\n"
    "  --charset-incomplete     a subset's /CharSet or /CIDSet lists exactly\n"
    "                           the program's glyphs\n"
    "  --unused-font            every font of the resources is chosen\n"
    "  --drawn-only             not-embedded only for fonts drawn visibly\n"
    "                           (not only as invisible text, not unused)\n"
    "  --profile <name>         the font rules of a standard in place of the\n"
    "                           others: pdfa-1b, pdfa-1a, pdfa-2b, pdfa-2u,\n"
    "                           pdfa-2a, pdfa-3b, pdfa-3u, pdfa-3a, pdfa-4,\n"
    "                           pdfua-1, pdfua-2 or pdfx; JSON names each\n"
    "                           violation's clause\n"
    "The rule of an unembedded font is not-embedded. Judged unless --profile\n"
    "(the PDF/A and PDF/UA-1 profiles judge the first by their clause): a\n"
    "composite font's CMap is missing, or made for another character\n"
    "collection or an older supplement than its CIDFont (cmap-mismatch; not\n"
    "for Identity-H and Identity-V); an embedded program's licence (OS/2\n"
    "fsType) forbids embedding it, allows only its bitmaps, or allows only\n"
    "preview and print (restricted-licence).\n"
    "\n"
    "Options:\n"
    "  --no-annotations         leave out the fonts of annotations' appearances\n"
    "                           and of the form's default resources (page 0)\n"
    "  --format <fmt>           table  the violations of each file under its\n"
    "                                  name, then the verdicts (default)\n"
    "                           tsv    file, pages, font, type, object, rule;\n"
    "                           csv    the same with a header record; a file\n"
    "                                  without violations gets one record with\n"
    "                                  passed or unreadable as its rule\n"
    "                           json   an array of one object per file: file,\n"
    "                                  version, pages, result, violations, error\n"
    "                           jsonl  the same objects, one per line\n" PQ_READING_OPTIONS
    "  -j, --jobs <n>           files worked on at once (default: processors)\n"
    "  -h, --help               print usage information\n"
    "\n"
    "Exit status: 0 every file passed; 4 a rule was broken and every file\n"
    "was read; 1 a file could not be read (wins over 4); 2 the command line\n"
    "is wrong; 3 an encrypted file was refused (wins over 4).\n";

const char kExtractFontUsage[] =
    "Usage: pdfquarrier-cli extract-font [OPTIONS] FILE OBJ\n"
    "       pdfquarrier-cli extract-font [OPTIONS] --all DIR FILE...\n"
    "\n"
    "Saves the embedded font program (the decoded data of its font-file\n"
    "stream) of the font whose object number OBJ the list shows. The file\n"
    "is named after the font, with the extension of the program's kind by\n"
    "its first bytes: .pfa (.pfb when in segments) for Type 1, .cff for a\n"
    "compact font, .otf for OpenType, .ttf for TrueType, none otherwise;\n"
    "its path is printed. A save that fails leaves nothing behind; an\n"
    "existing file is replaced only with --force, and never when it is\n"
    "read-only; a device or a pipe given as -o is written into, never\n"
    "replaced. A program that did not decode whole (cut, a bad checksum,\n"
    "beyond the size limit) is not saved: exit status 1. A font written in\n"
    "place (\"-\" in the list) has no object number: --all saves it.\n"
    "\n"
    "Options:\n"
    "  -o <path>                write to this file, or into this folder ('-':\n"
    "                           standard output)\n"
    "  --all <dir>              every embedded font of each file into DIR; a\n"
    "                           name met twice gets '-OBJ' before its extension\n"
    "                           ('-direct' for a font written in place)\n"
    "  --keep-partial           save data that did not decode whole as well\n"
    "  --force                  replace existing files\n" PQ_READING_OPTIONS
    "  -h, --help               print usage information\n";

const char kExtractCMapUsage[] =
    "Usage: pdfquarrier-cli extract-cmap [OPTIONS] FILE OBJ\n"
    "       pdfquarrier-cli extract-cmap [OPTIONS] --all DIR FILE...\n"
    "\n"
    "Saves the CMap text found for the font whose object number OBJ the\n"
    "list shows (embedded CMaps and ToUnicode streams, each after two line\n"
    "feeds) to a file named after the font with .txt, and prints its path.\n"
    "Files are written as extract-font writes them; text a stream of which\n"
    "did not decode whole is not saved (exit status 1). A font written in\n"
    "place (\"-\" in the list) has no object number: --all saves its text.\n"
    "\n"
    "Options:\n"
    "  -o <path>                write to this file, or into this folder ('-':\n"
    "                           standard output)\n"
    "  --all <dir>              the CMap text of every font of each file into\n"
    "                           DIR; a name met twice gets '-OBJ'\n"
    "  --keep-partial           save text that did not decode whole as well\n"
    "  --force                  replace existing files\n" PQ_READING_OPTIONS
    "  -h, --help               print usage information\n";

const char kGlyphsUsage[] =
    "Usage: pdfquarrier-cli glyphs [OPTIONS] FILE OBJ\n"
    "\n"
    "Reads the pages' content (annotations' appearances included) and prints\n"
    "every code font object OBJ shows: code, CID, glyph id, glyph name,\n"
    "Unicode and its text, the declared width and the program's (1/1000\n"
    "em), the glyph's state (present, missing, notdef, not-embedded), the\n"
    "times shown and the first page.\n"
    "\n"
    "Options:\n"
    "  --format <fmt>           table (default), tsv, csv, json or jsonl\n" PQ_READING_OPTIONS
    "  -h, --help               print usage information\n";

// One command's command line, read by CLI11. Options may stand anywhere
// among the operands and "--" ends them; a value follows as the next
// argument, or after "=" for a long option. The usage texts above are the
// help, so CLI11's own is switched off.
class TCommandLine {
public:
    explicit TCommandLine(const std::string& command) : FApp("", command) {
        FApp.set_help_flag();
        // A value given twice: the last one counts.
        FApp.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        Flag("-h,--help,-?", Help);
        FApp.add_option("operands", Operands);
    }

    // A flag takes no value, not even "--flag=yes".
    void Flag(const std::string& names, bool& target) { FApp.add_flag(names, target)->disable_flag_override(); }
    // Values are taken as text and checked by the command, so that numbers
    // keep their strict decimal reading (CLI11 would take 010 for 8).
    CLI::Option* Value(const std::string& names, std::string& target) { return FApp.add_option(names, target); }

    bool Parse(const std::vector<std::string>& args, std::string& error) {
        // CLI11 takes the arguments last first. "-help", a spelling the
        // tool has always taken, would be four short flags to it.
        std::vector<std::string> reversed;
        bool options = true;
        for (const std::string& arg : args) {
            if (arg == "--") options = false;
            reversed.push_back(options && arg == "-help" ? "--help" : arg);
        }
        std::reverse(reversed.begin(), reversed.end());
        try {
            FApp.parse(reversed);
        } catch (const CLI::ParseError& e) {
            error = e.what();
            return false;
        }
        return true;
    }

    bool Help = false;
    std::vector<std::string> Operands;

private:
    CLI::App FApp;
};

int UsageError(std::ostream& err, const std::string& command, const std::string& message) {
    err << kProgram << ": " << message << '\n'
        << "Run '" << kProgram << ' ' << (command.empty() ? "" : command + " ") << "--help' for usage.\n";
    return kExitUsage;
}

// Options of every command that reads documents. An option that changes
// how files are opened is one line here, one field in TDocumentOptions and
// one line in ReadDocumentOptions.
struct TDocumentArgs {
    bool Strict = false;
    std::string PasswordFile;
    CLI::Option* PasswordGiven = nullptr;
};
void AddDocumentOptions(TCommandLine& line, TDocumentArgs& args) {
    line.Flag("--strict", args.Strict);
    args.PasswordGiven = line.Value("--password-file", args.PasswordFile);
}

// The options of the commands that work through many files.
struct TBatchArgs {
    TDocumentArgs Document;
    std::string Jobs;
    CLI::Option* JobsGiven = nullptr;
    std::string Format;
    CLI::Option* FormatGiven = nullptr;
};
void AddBatchOptions(TCommandLine& line, TBatchArgs& args) {
    args.FormatGiven = line.Value("--format", args.Format);
    AddDocumentOptions(line, args.Document);
    args.JobsGiven = line.Value("-j,--jobs", args.Jobs);
}

// More threads than this only hold more documents in memory: the work is
// bound by the processors and the disk long before.
constexpr int32_t kMaxJobs = 256;

// The password never stands on the command line, where other users of the
// machine could read it. The file is only looked at here: one that is not
// there, a folder or a closed standard input is a usage error at once,
// while its content waits until a file asks for a password.
bool ReadDocumentOptions(const TDocumentArgs& args, TDocumentOptions& options, std::string& error) {
    options.Strict = args.Strict;
    if (args.PasswordGiven->count() == 0) return true;
    struct stat st {};
    int problem = 0;
    if (args.PasswordFile == "-") {
        // A closed standard input stands open for writing alone (main.cpp).
        const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) problem = flags < 0 ? errno : EBADF;
    } else if (::stat(args.PasswordFile.c_str(), &st) != 0) {
        problem = errno;
    } else if (S_ISDIR(st.st_mode)) {
        problem = EISDIR;
    } else if (::access(args.PasswordFile.c_str(), R_OK) != 0) {
        problem = errno;
    }
    if (problem != 0) {
        error = "cannot read the password file '" + args.PasswordFile + "': " + std::strerror(problem);
        return false;
    }
    options.Password = std::make_shared<TPasswordSource>(args.PasswordFile);
    return true;
}

// The formats of list and check; info names its table "text".
const std::map<std::string, TListFormat> kListFormats = {{"table", TListFormat::Table},
                                                         {"tsv", TListFormat::Tsv},
                                                         {"csv", TListFormat::Csv},
                                                         {"json", TListFormat::Json},
                                                         {"jsonl", TListFormat::JsonLines}};
const std::map<std::string, TListFormat> kInfoFormats = {
    {"text", TListFormat::Table}, {"json", TListFormat::Json}, {"jsonl", TListFormat::JsonLines}};

bool ReadFormat(const TBatchArgs& args, const std::map<std::string, TListFormat>& formats, TListFormat& format,
                std::string& error) {
    if (args.FormatGiven->count() == 0) return true;
    const auto it = formats.find(args.Format);
    if (it == formats.end()) {
        error = "unknown format '" + args.Format + "'";
        return false;
    }
    format = it->second;
    return true;
}

// What the batch commands share once their own options are read: the
// document and batch options, the format, and the files (folders walked).
bool ReadBatch(TContext& context, const TCommandLine& line, const TBatchArgs& args,
               const std::map<std::string, TListFormat>& formats, TListFormat& format, int32_t& jobs,
               std::vector<std::string>& files, std::string& error) {
    if (!ReadDocumentOptions(args.Document, context.Options, error) || !ReadFormat(args, formats, format, error))
        return false;
    jobs = std::clamp(context.DefaultJobs, 1, kMaxJobs);
    if (args.JobsGiven->count() > 0 && (!ParseNumber(args.Jobs, jobs) || jobs < 1 || jobs > kMaxJobs)) {
        error = "-j needs a number of files from 1 to " + std::to_string(kMaxJobs) + ", not '" + args.Jobs + "'";
        return false;
    }
    // A consumer of JSON Lines reads each file's line as it comes.
    if (format == TListFormat::JsonLines) context.FlushPerFile = true;
    if (line.Operands.empty()) {
        error = "no file given";
        return false;
    }
    files = ExpandOperands(context, line.Operands);
    return true;
}

int InfoCommand(TContext& context, const std::vector<std::string>& args) {
    TCommandLine line("info");
    TBatchArgs batch;
    AddBatchOptions(line, batch);
    std::string error;
    if (!line.Parse(args, error)) return UsageError(context.Err, "info", error);
    if (line.Help) {
        context.Out << kInfoUsage;
        return kExitOk;
    }
    TListFormat format = TListFormat::Table;
    int32_t jobs;
    std::vector<std::string> files;
    if (!ReadBatch(context, line, batch, kInfoFormats, format, jobs, files, error))
        return UsageError(context.Err, "info", error);
    InfoFiles(context, files, format, jobs);
    return context.Status;
}

int ListCommand(TContext& context, const std::vector<std::string>& args) {
    TCommandLine line("list");
    TListArgs list;
    CLI::Option* firstGiven = line.Value("-f", list.First);
    CLI::Option* lastGiven = line.Value("-l", list.Last);
    TListOptions options;
    line.Flag("--unique", options.Unique);
    line.Flag("--annotations", options.Annotations);
    line.Flag("--via", options.Via);
    line.Flag("--details", options.Details);
    line.Flag("--glyphs", options.Glyphs);
    TBatchArgs batch;
    AddBatchOptions(line, batch);
    std::string error;
    if (!line.Parse(args, error)) return UsageError(context.Err, "list", error);
    if (line.Help) {
        context.Out << kListUsage;
        return kExitOk;
    }
    if (!ReadFormat(batch, kListFormats, options.Format, error)) return UsageError(context.Err, "list", error);
    list.FirstGiven = firstGiven->count() > 0;
    list.LastGiven = lastGiven->count() > 0;
    if (!ReadListArgs(list, options, error)) return UsageError(context.Err, "list", error);
    std::vector<std::string> files;
    if (!ReadBatch(context, line, batch, kListFormats, options.Format, options.Jobs, files, error))
        return UsageError(context.Err, "list", error);
    ListFiles(context, files, options);
    return context.Status;
}

int CheckCommand(TContext& context, const std::vector<std::string>& args) {
    TCommandLine line("check");
    TCheckOptions options;
    pq::TPreflightRules& rules = options.Rules;
    TCheckArgs check;
    line.Flag("--allow-standard14", rules.AllowStandard14);
    line.Flag("--forbid-type3", rules.ForbidType3);
    CLI::Option* typesGiven = line.Value("--forbid-types", check.ForbiddenTypes);
    line.Flag("--require-tounicode", rules.RequireToUnicode);
    line.Flag("--forbid-errors", rules.ForbidErrors);
    line.Flag("--verify-programs", check.VerifyPrograms);
    line.Flag("--no-verify-programs", check.NoVerifyPrograms);
    line.Flag("--require-subset", rules.RequireSubset);
    line.Flag("--forbid-subset", rules.ForbidSubset);
    line.Flag("--allow-preview-print", rules.AllowPreviewPrint);
    line.Flag("--forbid-editable", rules.ForbidEditable);
    line.Flag("--report-vertical", rules.ReportVertical);
    line.Flag("--missing-glyph", rules.MissingGlyph);
    line.Flag("--notdef-glyph", rules.NotdefGlyph);
    line.Flag("--width-mismatch", rules.WidthMismatch);
    line.Flag("--no-unicode", rules.NoUnicode);
    line.Flag("--charset-incomplete", rules.CharsetIncomplete);
    line.Flag("--unused-font", rules.UnusedFont);
    line.Flag("--drawn-only", rules.DrawnOnly);
    CLI::Option* profileGiven = line.Value("--profile", check.Profile);
    line.Flag("--no-annotations", check.NoAnnotations);
    TBatchArgs batch;
    AddBatchOptions(line, batch);
    std::string error;
    if (!line.Parse(args, error)) return UsageError(context.Err, "check", error);
    if (line.Help) {
        context.Out << kCheckUsage;
        return kExitOk;
    }
    check.TypesGiven = typesGiven->count() > 0;
    check.ProfileGiven = profileGiven->count() > 0;
    if (!ReadCheckArgs(check, options, error)) return UsageError(context.Err, "check", error);
    std::vector<std::string> files;
    if (!ReadBatch(context, line, batch, kListFormats, options.Format, options.Jobs, files, error))
        return UsageError(context.Err, "check", error);
    CheckFiles(context, files, options);
    return context.Status;
}

int GlyphsCommand(TContext& context, const std::vector<std::string>& args) {
    TCommandLine line("glyphs");
    TBatchArgs batch;
    batch.FormatGiven = line.Value("--format", batch.Format);
    AddDocumentOptions(line, batch.Document);
    std::string error;
    if (!line.Parse(args, error)) return UsageError(context.Err, "glyphs", error);
    if (line.Help) {
        context.Out << kGlyphsUsage;
        return kExitOk;
    }
    TGlyphsOptions options;
    if (!ReadDocumentOptions(batch.Document, context.Options, error) ||
        !ReadFormat(batch, kListFormats, options.Format, error))
        return UsageError(context.Err, "glyphs", error);
    std::string file;
    if (!ReadFontOperands(line.Operands, file, options.Object, error)) return UsageError(context.Err, "glyphs", error);
    GlyphsOfFont(context, file, options);
    return context.Status;
}

int ExtractCommand(TContext& context, const std::string& command, const std::vector<std::string>& args,
                   TExtractKind kind) {
    TCommandLine line(command);
    TExtractOptions options;
    options.Kind = kind;
    CLI::Option* outputGiven = line.Value("-o,--output", options.Output);
    CLI::Option* allGiven = line.Value("--all", options.AllDir);
    line.Flag("--force", options.Force);
    line.Flag("--keep-partial", options.KeepPartial);
    TDocumentArgs document;
    AddDocumentOptions(line, document);
    std::string error;
    if (!line.Parse(args, error)) return UsageError(context.Err, command, error);
    if (line.Help) {
        context.Out << (kind == TExtractKind::FontProgram ? kExtractFontUsage : kExtractCMapUsage);
        return kExitOk;
    }
    if (!ReadDocumentOptions(document, context.Options, error)) return UsageError(context.Err, command, error);
    const TExtractArgs extract{.OutputGiven = outputGiven->count() > 0, .AllGiven = allGiven->count() > 0};
    std::vector<std::string> files;
    int32_t objectNumber = -1;
    if (!ReadExtractTargets(extract, line.Operands, options, files, objectNumber, error))
        return UsageError(context.Err, command, error);
    ExtractFromFiles(context, files, objectNumber, options);
    return context.Status;
}

}  // namespace

void ReportLeakToStderr(const std::string& text, const std::string&) {
    const std::string line = ToUtf8(text) + "\n";
    // Plain write: the report runs after the standard streams' last flush.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

namespace {

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const TCliSettings& settings) {
    if (args.empty()) {
        err << kUsage;
        return kExitUsage;
    }
    TProgress progress(err, settings.ProgressLine, settings.ProgressDelay);
    TContext context(out, err, progress);
    context.FlushPerFile = settings.ProgressLine;
    context.DefaultJobs = settings.DefaultJobs;

    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h" || command == "-help" || command == "-?") {
        out << FullUsage();
        return kExitOk;
    }
    if (command == "--version" || command == "-v") {
        out << kProgram << ' ' << PQ_VERSION << '\n';
        return kExitOk;
    }
    if (command == "help") {
        if (rest.empty()) {
            out << FullUsage();
            return kExitOk;
        }
        if (rest.size() == 1 && rest[0] != "help") return RunCommand({rest[0], "--help"}, out, err, settings);
        return UsageError(err, "", "help takes one command name");
    }
    if (command == "info") return InfoCommand(context, rest);
    if (command == "list") return ListCommand(context, rest);
    if (command == "check") return CheckCommand(context, rest);
    if (command == "extract-font") return ExtractCommand(context, command, rest, TExtractKind::FontProgram);
    if (command == "extract-cmap") return ExtractCommand(context, command, rest, TExtractKind::CMapText);
    if (command == "glyphs") return GlyphsCommand(context, rest);
    return UsageError(err, "", "unknown command '" + command + "'");
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliSettings& settings) {
    const int status = RunCommand(args, out, err, settings);
    errno = 0;
    out.flush();
    // Output that did not reach its reader (a full disk, a closed standard
    // output) is a failure, whatever the files gave.
    if (!out) {
        const int error = errno;
        err << kProgram << ": cannot write the output" << (error ? std::string(": ") + std::strerror(error) : "")
            << '\n';
        return kExitFailed;
    }
    return status;
}

}  // namespace pqcli
