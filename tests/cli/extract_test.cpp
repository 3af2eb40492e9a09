// extract-font and extract-cmap: names, contents, refusals, and nothing
// left behind when a save fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CliTestKit.h"
#include "ProgramRun.h"
#include "ToolKit.h"

using namespace clitest;

namespace {

// This is the name under which the files of font object 101 are expected. The tests append ".ttf"
// or ".txt" to it as it stands, so the prefix before the plus sign and the full-width characters
// both have to survive into the file name.
const std::string kMsName = "ABCDEF+ＭＳゴシック";

// A font whose descriptor names a font-file stream with the given data.
std::vector<std::pair<int, std::string>> EmbeddedFont(int font, const std::string& name) {
    // Only the font and its descriptor are made here; the descriptor refers to object font + 2,
    // which the caller has to add. EmbeddedFont(110, ...) gives 110 and 111 and expects a 112, so
    // fonts of one document need numbers at least three apart.
    return {{font, "<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FontDescriptor " +
                       std::to_string(font + 1) + " 0 R >>"},
            {font + 1,
             "<< /Type /FontDescriptor /FontName /" + name + " /FontFile2 " + std::to_string(font + 2) + " 0 R >>"}};
}

// Pages takes each extra object as a number and a body. This lets PdfBuilder write the whole
// stream object and then cuts the body out of the built file, so the stream syntax stays in one
// place.
std::string StreamObject(int num, const std::string& dict, const std::string& data) {
    pqtest::PdfBuilder b;
    b.StreamObj(num, dict, data);
    // Only the body between "num 0 obj\n" and "\nendobj".
    const std::string all = b.Build();
    // The first "obj\n" in the built file is taken as the end of the object's header line, and the
    // 4 skips those four characters. This holds as long as the one object added above is the first
    // in the file.
    const size_t start = all.find("obj\n") + 4;
    // The end is the first "\nendobj" counted from the start of the file, so data must not contain
    // these bytes itself: the body would stop there.
    return all.substr(start, all.find("\nendobj") - start);
}

// One page with fonts whose programs are data, keyed by resource name.
std::string OneFontPerProgram(const std::vector<std::pair<std::string, std::string>>& programs) {
    // The first member of each pair becomes the /BaseFont, which decides the name of the saved
    // file. The resource name is made from the object number instead, such as /F100.
    std::vector<std::pair<int, std::string>> objects;
    std::string fonts;
    // Each font takes three numbers: 100 is the font, 101 its descriptor, 102 its program, and the
    // next font starts at 103. A caller with a single program therefore asks for object 100.
    int num = 100;
    for (const auto& [name, data] : programs) {
        for (auto& o : EmbeddedFont(num, name)) objects.push_back(o);
        // The empty dictionary names no filter, so the program is stored as it is and extraction
        // has to give back the very same bytes.
        objects.emplace_back(num + 2, StreamObject(num + 2, "", data));
        fonts += "/F" + std::to_string(num) + " " + std::to_string(num) + " 0 R ";
        num += 3;
    }
    return Pages({FontsOnPage(fonts)}, objects);
}

// Each test gets a new folder with the two-page document in it. Font object 101 there has both an
// embedded program and a CMap text, so the same number serves extract-font and extract-cmap.
class CliExtract : public ::testing::Test {
protected:
    void SetUp() override { FFile = FDir.Write("two-pages.pdf", TwoPages()); }
    TempDir FDir;
    std::string FFile;
};

}  // namespace

TEST_F(CliExtract, FontProgramIsSavedDecodedUnderTheFontsName) {
    // Without -o the file is made in the current folder, so the test moves into FDir to find it
    // there. The name printed for it carries no folder.
    WorkingDir cwd(FDir.Path());
    auto r = Cli({"extract-font", FFile, "101"});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    EXPECT_EQ(r.out, kMsName + ".ttf\n");
    EXPECT_EQ(ReadFile(FDir / (kMsName + ".ttf")), TrueTypeProgram());

    // -o names the file, or the folder that gets the font's name.
    TempDir other;
    r = Cli({"extract-font", "-o", other / "x.bin", FFile, "101"});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    EXPECT_EQ(ReadFile(other / "x.bin"), TrueTypeProgram());
    // The option stands behind the file and the object number here, so this also covers options
    // given after the positional arguments.
    r = Cli({"extract-font", FFile, "101", "-o", other.Path().string()});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    EXPECT_EQ(ReadFile(other / (kMsName + ".ttf")), TrueTypeProgram());
    EXPECT_EQ(other.Entries(), (std::set<std::string>{"x.bin", kMsName + ".ttf"}));
}

TEST_F(CliExtract, CMapTextIsSavedAsTheRecordHoldsIt) {
    WorkingDir cwd(FDir.Path());
    const auto r = Cli({"extract-cmap", FFile, "101"});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    EXPECT_EQ(r.out, kMsName + ".txt\n");
    // The two line feeds come from the record and not from the stream, and the saved file is
    // expected to keep them.
    EXPECT_EQ(ReadFile(FDir / (kMsName + ".txt")), std::string("\n\n") + ToUnicodeText());
}

TEST_F(CliExtract, ADashForTheOutputIsStandardOutput) {
    // With FDir as the working folder, a file made under the name "-" would show up in the folder
    // listing at the end of each round.
    WorkingDir cwd(FDir.Path());
    const struct {
        const char* command;
        std::string data;
    } cases[] = {{"extract-font", TrueTypeProgram()}, {"extract-cmap", std::string("\n\n") + ToUnicodeText()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The data alone, with its zero bytes, and no line naming a file.
        const Process p =
            RunProgram(FDir, std::string(c.command) + " -o - '" + FFile + "' 101", ">'" + FDir / "out.bin" + "'");
        EXPECT_EQ(p.status, pqcli::kExitOk) << p.err;
        EXPECT_EQ(ReadFile(FDir / "out.bin"), c.data);
        // Nothing named "-" in the working folder.
        EXPECT_EQ(FDir.Entries(), (std::set<std::string>{"two-pages.pdf", "out.bin", "stderr.txt"}));
    }
}

// The kind by the first bytes; bytes of no known kind keep the old
// two-byte judgement (TrueType, Windows font, none).
TEST(CliExtractNames, TheExtensionFollowsTheProgramsKind) {
    struct Case {
        std::string data, file;
    };
    // The length given with "\x00\x02" keeps its leading zero byte; the bare literal would make an
    // empty string. The last two entries match no kind: 00 02 is not 00 01, and a lone "M" is one
    // byte short of "MZ", so both files are named without an extension.
    const std::vector<Case> cases = {
        {std::string("\x00\x01\x00\x00", 4), "Font.ttf"},
        {"MZ\x90", "Font.fon"},
        {"OTTO", "Font.otf"},
        {"%!PS-AdobeFont-1.0", "Font.pfa"},
        {"\x80\x01\x10\x00\x00\x00%!PS-AdobeFont-1.0", "Font.pfb"},
        {std::string("\x01\x00\x04\x02", 4), "Font.cff"},
        {std::string("\x00\x02", 2), "Font"},
        {"M", "Font"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = dir.Write("doc.pdf", OneFontPerProgram({{"Font", c.data}}));
        // Given a folder, -o leaves the file name to the command, so the data can be read back
        // below only if the extension was chosen as expected.
        const auto r = Cli({"extract-font", "-o", dir.Path().string(), file, "100"});
        EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
        EXPECT_EQ(ReadFile(dir / c.file), c.data) << c.file;
    }
}

TEST(CliExtractFailures, NothingIsWrittenWhenThereIsNothingToSave) {
    // This font has no /BaseFont, and its descriptor reference leads to object 201, which is an
    // array and not a dictionary. Its message below therefore has no font name in parentheses.
    const std::string broken = "<< /Subtype /TrueType /FontDescriptor 201 0 R >>";
    struct Case {
        std::string command;
        std::string object;
        int status;
        std::string message;
    };
    // The refusals differ by how far the search gets. Object 100 is a font without a program, 999
    // and 10 are not in the page's font resources, 200 cannot be analysed, 300 refers to object
    // 9999, which is not among the objects given, and 400 has a program stream that yields no
    // bytes.
    const std::vector<Case> cases = {
        {"extract-font", "100", pqcli::kExitFailed, ": font object 100 (Helvetica) is not embedded\n"},
        {"extract-cmap", "100", pqcli::kExitFailed, ": font object 100 (Helvetica) has no CMap text\n"},
        {"extract-font", "999", pqcli::kExitFailed, ": no page uses a font with object number 999\n"},
        {"extract-font", "10", pqcli::kExitFailed, ": no page uses a font with object number 10\n"},
        {"extract-font", "200", pqcli::kExitFailed, ": font object 200 could not be analysed\n"},
        {"extract-cmap", "200", pqcli::kExitFailed, ": font object 200 could not be analysed\n"},
        {"extract-font", "300", pqcli::kExitFailed,
         ": font object 300 (Bad) names its font program by a reference that is not a valid object\n"},
        {"extract-font", "400", pqcli::kExitFailed,
         ": font object 400 (Lzw): its font program, object 402, gives no data (none, or a filter that cannot be "
         "decoded)\n"},
    };
    TempDir dir;
    const std::string file = dir.Write(
        "doc.pdf", Pages({FontsOnPage("/F1 100 0 R /F2 200 0 R /F3 300 0 R /F4 400 0 R")},
                         {{100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                          {200, broken},
                          {201, "[/NoDictionary]"},
                          {300, "<< /Subtype /TrueType /BaseFont /Bad /FontDescriptor << /FontFile2 9999 0 R >> >>"},
                          {400, "<< /Subtype /TrueType /BaseFont /Lzw /FontDescriptor 401 0 R >>"},
                          {401, "<< /FontFile2 402 0 R >>"},
                          {402, StreamObject(402, "/Filter /LZWDecode", "data")}}));
    // A file saved without -o would land next to doc.pdf, where the folder listing after each case
    // would show it.
    WorkingDir cwd(dir.Path());
    for (const auto& c : cases) {
        const auto r = Cli({c.command, file, c.object});
        EXPECT_EQ(r.status, c.status) << c.command << ' ' << c.object;
        EXPECT_EQ(r.err, file + c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.Entries(), std::set<std::string>{"doc.pdf"});
    }

    // The third argument of Pages puts /Encrypt into the trailer. The command then has to end with
    // kExitEncrypted, which scripts can tell from the kExitFailed of the other refusals.
    const std::string encrypted =
        dir.Write("encrypted.pdf",
                  Pages({FontsOnPage("/F1 100 0 R")}, {{100, "<< /Subtype /Type1 >>"}}, "/Root 1 0 R /Encrypt 9 0 R"));
    auto r = Cli({"extract-font", encrypted, "100"});
    EXPECT_EQ(r.status, pqcli::kExitEncrypted);
    EXPECT_EQ(r.err, encrypted + ": 暗号化されているファイルには対応していません。\n");
    r = Cli({"extract-cmap", dir / "missing.pdf", "100"});
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // message; the detail that follows it is left open.
    EXPECT_EQ(r.err.rfind(dir / "missing.pdf" + ": このファイルは破損しているか対応できない形式です。 ", 0), 0u);
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"doc.pdf", "encrypted.pdf"}));
}

TEST_F(CliExtract, AnExistingFileIsReplacedOnlyWithForceAndNeverWhenReadOnly) {
    TempDir out;
    const std::string target = out.Write("font.ttf", "old");

    auto r = Cli({"extract-font", "-o", target, FFile, "101"});
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    EXPECT_EQ(r.err, FFile + ": " + target + ": the file exists; --force replaces it\n");
    EXPECT_EQ(ReadFile(target), "old");
    // A refusal must not leave a temporary file next to the target either, which is why the folder
    // is listed after every attempt.
    EXPECT_EQ(out.Entries(), std::set<std::string>{"font.ttf"});

    // Giving a new file an existing name normally needs write permission on the folder, not on the
    // old file, so mode 0444 alone would not stop a replacement. The command is expected to refuse
    // by itself, and --force does not lift that.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    r = Cli({"extract-font", "--force", "-o", target, FFile, "101"});
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    EXPECT_EQ(r.err, FFile + ": " + target + ": 指定されたファイルは読み込み専用です。上書き出来ません。\n");
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(out.Entries(), std::set<std::string>{"font.ttf"});

    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    r = Cli({"extract-font", "--force", "-o", target, FFile, "101"});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    EXPECT_EQ(ReadFile(target), TrueTypeProgram());
    EXPECT_EQ(out.Entries(), std::set<std::string>{"font.ttf"});
}

TEST_F(CliExtract, AFailedWriteLeavesNothingBehind) {
    TempDir out;
    // The temporary file is written, then the name cannot be made.
    auto r = Cli({"extract-font", "-o", out / std::string(300, 'n'), FFile, "101"});
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    // A name of 300 characters is longer than the 255 bytes that common file systems allow.
    EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
    EXPECT_EQ(out.Entries(), std::set<std::string>{});

    // The parent folder does not exist, and the command is expected to fail without creating it.
    // The --all run below expects the same of its target folder.
    r = Cli({"extract-cmap", "-o", out / "no-such-folder/x.txt", FFile, "101"});
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    EXPECT_EQ(out.Entries(), std::set<std::string>{});

    r = Cli({"extract-font", "--all", out / "no-such-folder", FFile});
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    EXPECT_EQ(out.Entries(), std::set<std::string>{});

    // A folder without write permission stops even the temporary file; the
    // superuser writes anyway, so only others can see this refusal.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(out.Path().c_str(), 0555), 0);
        r = Cli({"extract-font", "-o", out / "font.ttf", FFile, "101"});
        // EXPECT and not ASSERT: after a failure the test still goes on to give the folder its
        // write permission back.
        EXPECT_EQ(r.status, pqcli::kExitFailed);
        ASSERT_EQ(::chmod(out.Path().c_str(), 0755), 0);
        EXPECT_EQ(out.Entries(), std::set<std::string>{});
    }
}

TEST(CliExtractFailures, AKillDuringTheWriteLeavesNothingBehind) {
    TempDir dir, out;
    // The program is 4 + 1,048,576 bytes long, far beyond the 64 blocks that the limit below
    // allows (64 KiB with blocks of 1024 bytes), so its write cannot finish.
    std::string program = std::string("\x00\x01\x00\x00", 4) + std::string(1 << 20, 'g');
    const std::string file = dir.Write("big.pdf", OneFontPerProgram({{"Big", program}}));
    // The file-size limit kills the program (SIGXFSZ) in the middle of the
    // program's write, as a kill from outside would.
    const std::string limit = "ulimit -c 0; ulimit -f 64;";
    const std::string target = out / "font.ttf";
    const Process fresh = RunProgram(dir, "extract-font -o '" + target + "' '" + file + "' 100", "", limit);
    EXPECT_NE(fresh.status, pqcli::kExitOk);
    // A process ended by a signal's default action runs no clean-up of its own, so the folder is
    // empty only if the unfinished data had no name in it.
    EXPECT_EQ(out.Entries(), std::set<std::string>{});

    // A file being replaced stays the old one, whole.
    out.Write("font.ttf", "old");
    // --force is needed here: without it the existing file would be refused, and the run would
    // fail before any write reached the limit.
    const Process replacing = RunProgram(dir, "extract-font --force -o '" + target + "' '" + file + "' 100", "", limit);
    EXPECT_NE(replacing.status, pqcli::kExitOk);
    EXPECT_EQ(out.Entries(), std::set<std::string>{"font.ttf"});
    EXPECT_EQ(ReadFile(target), "old");

    // Without the limit the same saves succeed, so the kill came from it.
    const Process whole = RunProgram(dir, "extract-font --force -o '" + target + "' '" + file + "' 100", "");
    EXPECT_EQ(whole.status, pqcli::kExitOk) << whole.err;
    EXPECT_EQ(ReadFile(target), program);
    EXPECT_EQ(out.Entries(), std::set<std::string>{"font.ttf"});
}

TEST(CliExtractAll, EveryEmbeddedFontGetsAFileOfItsOwnInsideTheFolder) {
    TempDir dir;
    // Two fonts of one name, and a name that decodes to "../../evil".
    std::vector<std::pair<int, std::string>> objects{{100, "<< /Subtype /Type1 /BaseFont /Helvetica >>"}};
    for (auto& o : EmbeddedFont(110, "Dup")) objects.push_back(o);
    objects.emplace_back(112, StreamObject(112, "", std::string("\x00\x01one", 5)));
    for (auto& o : EmbeddedFont(120, "Dup")) objects.push_back(o);
    objects.emplace_back(122, StreamObject(122, "", std::string("\x00\x01two", 5)));
    // In a PDF name #2F stands for a slash, so this reads "../../evil". The file is expected as
    // "_.._evil": each slash an underscore, the two leading dots gone. The data is of no known
    // kind, so no extension follows.
    for (auto& o : EmbeddedFont(130, "..#2F..#2Fevil")) objects.push_back(o);
    objects.emplace_back(132, StreamObject(132, "", "evil"));
    const std::string file = dir.Write(
        "doc.pdf",
        Pages({FontsOnPage("/F0 100 0 R /F1 110 0 R"), FontsOnPage("/F1 110 0 R /F2 120 0 R /F3 130 0 R")}, objects));
    TempDir out;
    auto r = Cli({"extract-font", "--all", out.Path().string(), file});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    // Helvetica has no program and is passed over without failing the run. Font 110 is used on
    // both pages but saved once. The first "Dup" keeps the plain name, and the second gets its
    // object number.
    EXPECT_EQ(r.out, out / "Dup.ttf" + "\n" + out / "Dup-120.ttf" + "\n" + out / "_.._evil" + "\n");
    EXPECT_EQ(out.Entries(), (std::set<std::string>{"Dup.ttf", "Dup-120.ttf", "_.._evil"}));
    EXPECT_EQ(ReadFile(out / "Dup-120.ttf"), std::string("\x00\x01two", 5));
    EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "evil"));

    // Again into the same folder: refused without --force, file by file.
    r = Cli({"extract-font", "--all", out.Path().string(), file});
    // A name taken on disk by an earlier run is refused. Only a name taken within the same call,
    // as in the next part, makes the command look for another one.
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(out / "Dup.ttf"), std::string("\x00\x01one", 5));

    // Two files in one call: the second one's names are taken already.
    TempDir both;
    r = Cli({"extract-font", "--all", both.Path().string(), file, file});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    // The first pass takes Dup.ttf, Dup-120.ttf and _.._evil. In the second, font 110 finds
    // Dup.ttf taken and becomes Dup-110.ttf, font 120 finds Dup-120.ttf taken as well and gets a
    // further -2, and font 130 becomes _.._evil-130.
    EXPECT_EQ(both.Entries(), (std::set<std::string>{"Dup.ttf", "Dup-120.ttf", "_.._evil", "Dup-110.ttf",
                                                     "Dup-120-2.ttf", "_.._evil-130"}));
}

TEST_F(CliExtract, AllCMapsOfAFile) {
    TempDir out;
    const auto r = Cli({"extract-cmap", "--all", out.Path().string(), FFile});
    EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
    // Fonts without a CMap text are passed over silently, so a document that has some still ends
    // with kExitOk.
    EXPECT_EQ(out.Entries(), std::set<std::string>{kMsName + ".txt"});
}

// Data that did not decode whole is refused with the reason and nothing
// written; --keep-partial saves what did decode.
TEST(CliExtractFailures, DataThatDidNotDecodeWholeIsSavedOnlyWhenAskedFor) {
    // Bytes that do not compress, so that half the stream inflates to some.
    std::string plain(20000, '\0');
    // The fixed seed gives the same bytes in every run. The unsigned product wraps at 32 bits, and
    // the cast keeps bits 16 to 23: the first seed is 1103527590, shifted 16838, which gives the
    // byte 0xC6.
    uint32_t seed = 1;
    for (char& c : plain) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    const std::string program = clitest::Deflate(plain);
    std::string badChecksum = program;
    // A zlib stream ends with the checksum of its plain data. Changing one bit of the last byte
    // leaves the compressed data intact and makes only the checksum wrong.
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
    const std::string cmap = clitest::Deflate(ToUnicodeText());
    TempDir dir;
    std::vector<std::pair<int, std::string>> objects = EmbeddedFont(100, "Cut");
    objects.emplace_back(102, StreamObject(102, "/Filter /FlateDecode", program.substr(0, program.size() / 2)));
    for (auto& o : EmbeddedFont(110, "Sum")) objects.push_back(o);
    objects.emplace_back(112, StreamObject(112, "/Filter /FlateDecode", badChecksum));
    objects.emplace_back(120, "<< /Type /Font /Subtype /Type1 /BaseFont /Text /ToUnicode 121 0 R >>");
    // Eight bytes less take away the four of the checksum and the last four of the compressed
    // data, so the text cannot reach its end.
    objects.emplace_back(121, StreamObject(121, "/Filter /FlateDecode", cmap.substr(0, cmap.size() - 8)));
    const std::string file = dir.Write("doc.pdf", Pages({FontsOnPage("/F1 100 0 R /F2 110 0 R /F3 120 0 R")}, objects));
    WorkingDir cwd(dir.Path());
    struct Case {
        std::string command, object, name, reason;
    };
    // The program starts with 0xC6, which begins no known kind, so its file is plain "Cut". The
    // reasons are only the start of each message; the hint at --keep-partial is checked
    // separately.
    const std::vector<Case> cases = {
        {"extract-font", "100", "Cut", ": font object 100 (Cut): its font program, object 102, did not decode whole"},
        {"extract-cmap", "120", "Text.txt", ": font object 120 (Text): a piece of its CMap text did not decode whole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        auto r = Cli({c.command, file, c.object});
        EXPECT_EQ(r.status, pqcli::kExitFailed);
        EXPECT_EQ(r.err.rfind(file + c.reason, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("--keep-partial"), std::string::npos);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.Entries(), std::set<std::string>{"doc.pdf"});

        r = Cli({c.command, "--keep-partial", file, c.object});
        EXPECT_EQ(r.status, pqcli::kExitOk) << r.err;
        EXPECT_EQ(r.out, c.name + "\n");
        EXPECT_TRUE(fs::exists(dir / c.name));
        // The next case expects doc.pdf alone in the folder, so the file just saved has to go.
        fs::remove(dir / c.name);
    }
    // A bad checksum fails the one inflate call that made the bytes: there
    // is nothing to keep.
    for (const char* keep : {"--force", "--keep-partial"}) {
        // --force is about a file in the way, not about damaged data, so it must change nothing
        // here.
        const auto r = Cli({"extract-font", keep, file, "110"});
        EXPECT_EQ(r.status, pqcli::kExitFailed);
        EXPECT_NE(r.err.find("object 112, gives no data"), std::string::npos) << r.err;
        EXPECT_EQ(dir.Entries(), std::set<std::string>{"doc.pdf"});
    }
    // The cut program saves what inflated before the cut, no more.
    Cli({"extract-font", "--keep-partial", "-o", "cut.bin", file, "100"});
    const std::string saved = ReadFile(dir / "cut.bin");
    EXPECT_GT(saved.size(), 0u);
    EXPECT_LT(saved.size(), plain.size());
    // What was kept has to be a true beginning of the program, with no padding or stray bytes
    // after the last one that inflated.
    EXPECT_EQ(saved, plain.substr(0, saved.size()));
}

// zlib data that reaches its end is whole, whatever comes after it: the
// checksum's last byte a line feed with "endstream" right after it (cairo's
// ToUnicode, LuaTeX's compact programs), and a program behind two Flate
// filters. Each is saved as it decodes, as qpdf decodes it, and passes the
// program check.
TEST(CliExtractWhole, DataThatInflatesToItsEndIsSavedWhole) {
    const std::string cmap = pqtest::WithChecksumEnding(ToUnicodeText(), '\n');
    const std::string program = pqtest::WithChecksumEnding(RealTrueTypeProgram(), '\n');
    const std::string packedCMap = clitest::Deflate(cmap), packedProgram = clitest::Deflate(program);
    // These two make sure that the streams really end in a line feed. With any other last byte the
    // test would pass without trying the case it is for.
    ASSERT_EQ(packedCMap.back(), '\n');
    ASSERT_EQ(packedProgram.back(), '\n');
    // The data with "endstream" right after it, counted exactly.
    auto flush = [](const std::string& dict, const std::string& data) {
        // /Length counts the data with its final line feed, and no other line break stands before
        // "endstream". A reader that took that line feed for the end of the line would lose the
        // last byte of the checksum.
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "endstream";
    };
    std::vector<std::pair<int, std::string>> objects = {
        {100, "<< /Type /Font /Subtype /Type0 /BaseFont /Cairo /Encoding /Identity-H /ToUnicode 101 0 R >>"},
        {101, flush("/Filter /FlateDecode", packedCMap)},
    };
    for (auto& o : EmbeddedFont(110, "LuaTeX")) objects.push_back(o);
    objects.emplace_back(112, flush("/Filter /FlateDecode", packedProgram));
    for (auto& o : EmbeddedFont(120, "Twice")) objects.push_back(o);
    // The filters are undone one after the other, so the program is packed twice to match the two
    // names in the array.
    objects.emplace_back(122, StreamObject(122, "/Filter [/FlateDecode /FlateDecode]",
                                           clitest::Deflate(clitest::Deflate(RealTrueTypeProgram()))));
    TempDir dir;
    const std::string file = dir.Write("doc.pdf", Pages({FontsOnPage("/F1 100 0 R /F2 110 0 R /F3 120 0 R")}, objects));
    struct Case {
        const char* command;
        const char* font;
        int stream;
        std::string expected;
    };
    // The font number goes to the command, while the stream number is the object that qpdf is
    // asked to decode for comparison.
    const std::vector<Case> cases = {
        {"extract-cmap", "100", 101, cmap},
        {"extract-font", "110", 112, program},
        {"extract-font", "120", 122, RealTrueTypeProgram()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const std::string target = dir / (std::string("saved-") + c.font);
        const auto r = Cli({c.command, file, c.font, "-o", target});
        ASSERT_EQ(r.status, pqcli::kExitOk) << r.err;
        // The CMap text of a record starts each piece on a line of its own.
        const std::string saved = ReadFile(target);
        // Programs match the first form, and the CMap text matches the second with its two line
        // feeds. Comparing inside EXPECT_TRUE keeps binary data out of a failure message, which
        // shows the size alone.
        EXPECT_TRUE(saved == c.expected || saved == "\n\n" + c.expected) << saved.size();
        if (pqtest::HaveTool("qpdf")) {
            const std::string qpdf = pqtest::Capture("qpdf --show-object=" + std::to_string(c.stream) +
                                                     " --filtered-stream-data " + pqtest::Quote(file) + " 2>/dev/null");
            EXPECT_TRUE(qpdf == c.expected) << qpdf.size();
        }
    }
    const auto check = Cli({"check", "--format", "tsv", "--verify-programs", file});
    EXPECT_EQ(check.out.find("bad-program"), std::string::npos) << check.out;
    // Empty output would also lack "bad-program". The row for font 100, which has a CMap text but
    // no program, shows that the check did go through the fonts.
    EXPECT_NE(check.out.find("\t100\tnot-embedded"), std::string::npos) << check.out;
}
