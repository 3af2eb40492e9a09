/*
 * Checks how a registry turns a folder of CMap files into names, paths and headers, and how the
 * header reader draws the character collection, writing mode and name from a CMap's text. Some
 * tests run on the installed poppler-data, some on a temporary folder filled by the test itself,
 * and the rest on texts held in memory. The folder tests write their files before building the
 * registry, because it answers from the listing it took then, while a header still needs its file
 * when it is asked for.
 */
#include "fonts/PredefinedCMaps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

using namespace pq;

namespace {

namespace fs = std::filesystem;

TCMapHeader HeaderOfText(const std::string& text) {
    TMemoryStream stream(text);
    return ReadCMapHeader(stream);
}

// A folder laid out as poppler-data lays out its CMaps, made per test.
class CMapFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        FRoot = fs::temp_directory_path() / ("pq-cmaps-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a run that died before TearDown could have left files
        // here that would turn up as extra names.
        fs::remove_all(FRoot);
        fs::create_directories(FRoot);
    }
    void TearDown() override { fs::remove_all(FRoot); }
    void Write(const fs::path& relative, const std::string& text) {
        fs::create_directories((FRoot / relative).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // registry looks at it.
        std::ofstream(FRoot / relative, std::ios::binary) << text;
    }
    fs::path FRoot;
};

// The PostScript form of a header, giving Adobe-Japan1-2 and writing mode 1. It has no codespace
// section, so the first mapping section is begincidrange. Tests store it under several file names
// although its own CMapName stays X-V.
const char kJapanHeader[] =
    "%!PS-Adobe-3.0 Resource-CMap\n%%Title: (X-V Adobe Japan1 2)\n"
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/X-H usecmap\n"
    "/CIDSystemInfo 3 dict dup begin\n  /Registry (Adobe) def\n  /Ordering (Japan1) def\n"
    "  /Supplement 2 def\nend def\n/CMapName /X-V def\n/CMapType 1 def\n/WMode 1 def\n"
    "1 begincidrange\n<8141> <8142> 7887\nendcidrange\nendcmap\n";

}  // namespace

// The facts of every installed file, held against a plain pattern search
// of its text up to its first mapping section, a reading apart from the
// lexer's.
TEST(PredefinedCMaps, InstalledHeadersAgreeWithAPatternSearch) {
    const auto& registry = TPredefinedCMaps::Installed();
    // An empty registry would leave the loop below with nothing to check and the test would pass,
    // so it must stop here.
    ASSERT_TRUE(registry.Available()) << "poppler-data is not installed";
    const std::regex registryKey(R"(/Registry\s*\(([^)]*)\))"), orderingKey(R"(/Ordering\s*\(([^)]*)\))"),
        supplementKey(R"(/Supplement\s+(\d+))"), wmodeKey(R"(/WMode\s+(\d+))"), nameKey(R"(/CMapName\s*/(\S+))");
    const auto first = [](const std::string& text, const std::regex& key) {
        std::smatch match;
        // A key that is not found gives an empty string. The numbers are compared as text and 0
        // prints as "0", so an installed file that lacks Supplement or WMode fails the comparison.
        return std::regex_search(text, match, key) ? match[1].str() : std::string();
    };
    size_t checked = 0;
    for (const auto& name : registry.Names()) {
        std::ifstream in(registry.FileOf(name), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The two cuts leave the text up to whichever word comes first. When a word is absent,
        // find gives npos and substr keeps everything.
        text = text.substr(0, text.find("begincodespacerange"));
        text = text.substr(0, text.find("usefont"));
        const auto header = registry.HeaderOf(name);
        ASSERT_TRUE(header) << name;
        EXPECT_EQ(header->SystemInfo.Registry, first(text, registryKey)) << name;
        EXPECT_EQ(header->SystemInfo.Ordering, first(text, orderingKey)) << name;
        EXPECT_EQ(std::to_string(header->SystemInfo.Supplement), first(text, supplementKey)) << name;
        EXPECT_EQ(std::to_string(header->WMode), first(text, wmodeKey)) << name;
        EXPECT_EQ(header->Name, first(text, nameKey)) << name;
        ++checked;
    }
    EXPECT_EQ(checked, registry.Names().size());
}

TEST(PredefinedCMaps, InstalledNamesAndTheirFacts) {
    const auto& registry = TPredefinedCMaps::Installed();
    struct Case {
        const char* name;
        // Registry, ordering and supplement joined by hyphens. The supplement belongs to the
        // installed data, so a poppler-data release that raises one needs its row changed.
        const char* collection;
        int32_t wmode;
        int32_t type;
        const char* usecmap;
    } cases[] = {
        {"90ms-RKSJ-V", "Adobe-Japan1-2", 1, 1, "90ms-RKSJ-H"},
        {"/90ms-RKSJ-H", "Adobe-Japan1-2", 0, 1, ""},
        {"UniJIS-UCS2-H", "Adobe-Japan1-4", 0, 1, ""},
        {"UniJIS-UTF16-V", "Adobe-Japan1-7", 1, 1, "UniJIS-UTF16-H"},
        {"Identity-V", "Adobe-Identity-0", 1, 1, "Identity-H"},
        {"Identity-H", "Adobe-Identity-0", 0, 1, ""},
        {"GBK-EUC-H", "Adobe-GB1-2", 0, 1, ""},
        {"KSCms-UHC-V", "Adobe-Korea1-1", 1, 1, "KSCms-UHC-H"},
        // A CID-to-Unicode map, whose collection names the map itself.
        {"Adobe-Japan1-UCS2", "Adobe-Adobe_Japan1_UCS2-7", 0, 2, ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(registry.IsPredefined(c.name)) << c.name;
        EXPECT_TRUE(fs::is_regular_file(registry.FileOf(c.name))) << c.name;
        const auto header = registry.HeaderOf(c.name);
        // The header is dereferenced below, so a missing one ends the whole test and the rows
        // after it go unchecked.
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(header->SystemInfo.Text(), c.collection) << c.name;
        EXPECT_EQ(header->WMode, c.wmode) << c.name;
        EXPECT_TRUE(header->HasWMode) << c.name;
        EXPECT_EQ(header->CMapType, c.type) << c.name;
        EXPECT_EQ(header->UseCMap, c.usecmap) << c.name;
    }
    // Names no file carries, paths among them, are not predefined and name
    // no file.
    for (const char* name : {"NoSuchCMap", "", "/", "Adobe-Japan1", "../Identity-H", "Adobe-Japan1/H", "identity-h"}) {
        EXPECT_FALSE(registry.IsPredefined(name)) << name;
        EXPECT_EQ(registry.FileOf(name), "") << name;
        EXPECT_FALSE(registry.HeaderOf(name)) << name;
    }
}

TEST_F(CMapFolder, NamesComeFromTheFolderAlone) {
    Write("Adobe-Japan1/X-V", kJapanHeader);
    // A name that starts with a dot stays out of the listing.
    Write("Adobe-Japan1/.hidden", kJapanHeader);
    Write("Identity-H",
          "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Identity) def "
          "/Supplement 0 def end def /WMode 0 def begincodespacerange");
    Write("Adobe-GB1/Nested/Deeper", kJapanHeader);  // one folder level only
    // The same name in two collections: the first folder in sorted order.
    Write("Adobe-CNS1/X-V", "/CIDSystemInfo << /Registry (Adobe) /Ordering (CNS1) /Supplement 0 >> def");
    const TPredefinedCMaps registry(FRoot.string());
    EXPECT_TRUE(registry.Available());
    // The names come sorted, and X-V stands once although two folders hold it.
    EXPECT_EQ(registry.Names(), (std::vector<std::string>{"Identity-H", "X-V"}));
    EXPECT_EQ(registry.FileOf("X-V"), (FRoot / "Adobe-CNS1/X-V").string());
    EXPECT_EQ(registry.HeaderOf("X-V")->SystemInfo.Text(), "Adobe-CNS1-0");
    EXPECT_EQ(registry.HeaderOf("/Identity-H")->SystemInfo.Text(), "Adobe-Identity-0");
}

// The listing's own entry types decide, so a link must still count as what
// it points at: a file, a collection's folder, or nothing when it dangles.
TEST_F(CMapFolder, LinksCountAsWhatTheyPointAt) {
    Write("elsewhere/Linked-H", kJapanHeader);
    Write("elsewhere/Japan/X-V", kJapanHeader);
    // The registry's root is cmaps, so what lies in elsewhere can be reached only through the
    // links.
    fs::create_directories(FRoot / "cmaps/Adobe-Japan1");
    fs::create_symlink(FRoot / "elsewhere/Linked-H", FRoot / "cmaps/Linked-H");
    fs::create_symlink(FRoot / "elsewhere/Linked-H", FRoot / "cmaps/Adobe-Japan1/Inner-H");
    fs::create_symlink(FRoot / "elsewhere/Japan", FRoot / "cmaps/Adobe-Japan2");
    fs::create_symlink(FRoot / "elsewhere/gone", FRoot / "cmaps/Dangling-H");
    fs::create_symlink(FRoot / "elsewhere/gone", FRoot / "cmaps/Adobe-Japan1/Dangling-V");
    const TPredefinedCMaps registry((FRoot / "cmaps").string());
    // Names are taken from the links themselves: the text behind Inner-H and Linked-H calls itself
    // X-V.
    EXPECT_EQ(registry.Names(), (std::vector<std::string>{"Inner-H", "Linked-H", "X-V"}));
    // The path runs through the linked folder as listed and is not resolved to elsewhere/Japan.
    EXPECT_EQ(registry.FileOf("X-V"), (FRoot / "cmaps/Adobe-Japan2/X-V").string());
    EXPECT_EQ(registry.HeaderOf("Inner-H")->SystemInfo.Text(), "Adobe-Japan1-2");
}

TEST_F(CMapFolder, AMissingFolderGivesAnEmptyRegistry) {
    const TPredefinedCMaps registry((FRoot / "absent").string());
    EXPECT_FALSE(registry.Available());
    EXPECT_TRUE(registry.Names().empty());
    EXPECT_FALSE(registry.IsPredefined("Identity-H"));
}

TEST_F(CMapFolder, AFileGoneSinceTheListingHasNoHeader) {
    Write("Adobe-Japan1/X-V", kJapanHeader);
    const TPredefinedCMaps registry(FRoot.string());
    // The removal must follow the construction; the name then stays known from the listing, but
    // there is no file left to read a header from.
    fs::remove(FRoot / "Adobe-Japan1/X-V");
    EXPECT_TRUE(registry.IsPredefined("X-V"));
    EXPECT_FALSE(registry.HeaderOf("X-V"));
}

TEST(ReadCMapHeader, ReadsBothDictionaryFormsAndStopsAtTheMappings) {
    struct Case {
        const char* name;
        std::string text;
        // Without a supplement the last part is dropped, as in Adobe-GB1. A dictionary cut off
        // inside its registry string gives an empty text.
        const char* collection;
        int32_t wmode;
        // Tells a stated writing mode of 0 from the 0 that stands when the text gives none.
        bool hasWMode;
        // The name after its escapes are undone: #2D is the hexadecimal code of a hyphen, so
        // My#2DCMap reads as My-CMap.
        const char* cmapName;
    } cases[] = {
        {"PostScript dictionary", kJapanHeader, "Adobe-Japan1-2", 1, true, "X-V"},
        {"PDF dictionary, hexadecimal registry",
         "/CIDSystemInfo << /Registry <41646F6265> /Ordering (Japan1) /Supplement 6 >> def\n"
         "/CMapName /Emb-V def /WMode 1 def begincodespacerange <00> <ff> endcodespacerange",
         "Adobe-Japan1-6", 1, true, "Emb-V"},
        {"no supplement", "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) >> def", "Adobe-GB1", 0, false, ""},
        {"a key in a comment or string is no key",
         "% /WMode 1 def\n(/WMode 1) pop /CIDSystemInfo << /Registry (Adobe) /Ordering (Korea1) /Supplement 1 >>",
         "Adobe-Korea1-1", 0, false, ""},
        {"facts after the mappings are not the header",
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 1 >> def\n"
         "1 begincidchar <20> 1 endcidchar /WMode 1 def endcmap",
         "Adobe-Japan1-1", 0, false, ""},
        {"escaped name", "/CMapName /My#2DCMap def", "", 0, false, "My-CMap"},
        {"cut inside a string keeps what came before", "/WMode 1 def /CIDSystemInfo << /Registry (Ado", "", 1, true,
         ""},
        {"bytes that are no hexadecimal digits read on", "/WMode 1 def <zz> /CMapName /After def", "", 1, true,
         "After"},
        {"nothing at all", "", "", 0, false, ""},
    };
    for (const auto& c : cases) {
        const auto header = HeaderOfText(c.text);
        EXPECT_EQ(header.SystemInfo.Text(), c.collection) << c.name;
        EXPECT_EQ(header.WMode, c.wmode) << c.name;
        EXPECT_EQ(header.HasWMode, c.hasWMode) << c.name;
        EXPECT_EQ(header.Name, c.cmapName) << c.name;
    }
}

// A text that never comes to its mappings is read no further than the
// bound: the header's facts must stand near the start.
TEST(ReadCMapHeader, ReadsNoFurtherThanTheBound) {
    // The key stands outside any CIDSystemInfo dictionary and is still taken. The filler after it
    // holds plain numbers and operators, so no mapping section ends the reading early.
    std::string text = "/Registry (Adobe) ";
    while (text.size() < 3 * kMaxCMapHeaderBytes) text += "1 2 3 pop pop pop\n";
    text += "/WMode 1 def";
    // The stream is made here and not through HeaderOfText because its position is checked
    // afterwards.
    TMemoryStream stream(text);
    const auto header = ReadCMapHeader(stream);
    EXPECT_FALSE(header.HasWMode);
    EXPECT_EQ(header.SystemInfo.Registry, "Adobe");
    // The reader may overrun the bound by up to 64 bytes, which is still far short of the WMode
    // placed beyond three times the bound.
    EXPECT_LE(stream.Position(), kMaxCMapHeaderBytes + 64);
}
