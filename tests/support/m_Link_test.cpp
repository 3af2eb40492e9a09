#include "m_Link.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "PdfBuilder.h"
#include "ShellLinkBuilder.h"

namespace fs = std::filesystem;
using pq::ResolveShortcut;
using pqtest::ShellLinkContent;
using pqtest::ShellLinkWriter;

namespace {

// A folder per test with a target file docs/paper.pdf and a links folder.
class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(pqtest::WriteTemp("anchor", "")).parent_path() /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root / "docs");
        fs::create_directories(root / "links");
        target = (root / "docs" / "paper.pdf").string();
        Write(target, "%PDF-1.4\n");
    }
    static void Write(const fs::path& path, const std::string& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string Link(const std::string& name, const ShellLinkContent& content) {
        const fs::path path = root / "links" / name;
        Write(path, ShellLinkWriter::Build(content));
        return path.string();
    }

    fs::path root;
    std::string target;
};

TEST_F(ShortcutTest, OtherExtensionsComeBackUnchanged) {
    for (const std::string path : {"x.pdf", "/no/such/file.PDF", "a.lnk.txt", "/dir.lnk/readme", "noext", ""})
        EXPECT_EQ(ResolveShortcut(path), path) << path;
}

TEST_F(ShortcutTest, LocalTargetInEveryEncoding) {
    struct Case {
        const char* name;
        ShellLinkContent content;
    };
    const std::string dir = (root / "docs").string();
    const Case cases[] = {
        {"ansi.lnk", ShellLinkContent().Local(target)},
        {"unicode.lnk", ShellLinkContent().Local(target).WithUnicodeLocalPath()},
        {"suffix.lnk", ShellLinkContent().Local(dir + "/", "paper.pdf")},
        {"noidlist.lnk", ShellLinkContent().Local(target).Named("A paper").AnsiStrings().WithoutIdList()},
        {"CAPITALS.LNK", ShellLinkContent().Local(target)},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveShortcut(Link(c.name, c.content)), target) << c.name;
}

TEST_F(ShortcutTest, Cp932LocalPathIsConverted) {
    // 資料.pdf in code page 932 on disk as UTF-8.
    const fs::path japanese = root / "docs" / "\xE8\xB3\x87\xE6\x96\x99.pdf";
    Write(japanese, "%PDF-1.4\n");
    const std::string cp932 = (root / "docs").string() + "/\x8E\x91\x97\xBF.pdf";
    EXPECT_EQ(ResolveShortcut(Link("jp.lnk", ShellLinkContent().Local(cp932))), japanese.string());
}

TEST_F(ShortcutTest, MissingLocalPathFallsBackToRelativePath) {
    for (bool unicode : {true, false}) {
        ShellLinkContent content =
            ShellLinkContent().Local("C:\\Users\\me\\docs\\paper.pdf").Relative("..\\docs\\paper.pdf");
        content.UnicodeStrings = unicode;
        EXPECT_EQ(ResolveShortcut(Link("moved.lnk", content)), target) << unicode;
    }
    // Without a relative path the stored path is all there is.
    EXPECT_EQ(ResolveShortcut(Link("gone.lnk", ShellLinkContent().Local("C:\\gone.pdf"))), "C:\\gone.pdf");
}

TEST_F(ShortcutTest, NoFileTargetGivesEmptyPath) {
    EXPECT_EQ(ResolveShortcut(Link(
                  "net.lnk", ShellLinkContent().Network("\\\\server\\share", "a.pdf").Relative("..\\docs\\paper.pdf"))),
              "");
    EXPECT_EQ(ResolveShortcut(Link("shellobject.lnk", ShellLinkContent().Named("Control Panel"))), "");
    EXPECT_EQ(ResolveShortcut((root / "links" / "missing.lnk").string()), "");
    const std::string notALink = (root / "links" / "text.lnk").string();
    Write(notALink, "this is not a shortcut, just text that is long enough to fill a header..........");
    EXPECT_EQ(ResolveShortcut(notALink), "");
}

TEST_F(ShortcutTest, DamagedShortcutsNeverReadOutside) {
    const std::string good = ShellLinkWriter::Build(
        ShellLinkContent().Local(target).WithUnicodeLocalPath().Named("n").Relative("..\\docs\\paper.pdf"));
    const fs::path path = root / "links" / "damaged.lnk";
    // Every truncation either still holds the whole target or is refused.
    for (size_t n = 0; n < good.size(); ++n) {
        Write(path, good.substr(0, n));
        const std::string result = ResolveShortcut(path.string());
        EXPECT_TRUE(result.empty() || result == target) << n;
    }
    // Offsets and counts far beyond the data: the link's size, the LinkInfo
    // size, its header size, the path offsets (8-bit and UTF-16).
    pq::TShellLinkInfo info;
    const std::string ansi = ShellLinkWriter::Build(ShellLinkContent().Local(target));
    ASSERT_TRUE(pq::ParseShellLink(good, info));
    ASSERT_TRUE(pq::ParseShellLink(ansi, info));
    const size_t linkInfo = 76 + 2 + 22;
    const std::pair<const std::string*, size_t> fields[] = {{&good, 0},
                                                            {&good, linkInfo},
                                                            {&good, linkInfo + 4},
                                                            {&ansi, linkInfo + 16},
                                                            {&good, linkInfo + 24},
                                                            {&good, linkInfo + 28}};
    for (const auto& [link, field] : fields) {
        for (uint32_t value : {0xFFFFFFF0u, 0x7FFFFFFFu, static_cast<uint32_t>(link->size())}) {
            std::string bad = *link;
            ShellLinkWriter::PutU32(bad, field, value);
            EXPECT_FALSE(pq::ParseShellLink(bad, info)) << field << " " << value;
        }
    }
    // An ID list size that runs past the end.
    std::string bad = good;
    bad[76] = '\xFF';
    bad[77] = '\xFF';
    EXPECT_FALSE(pq::ParseShellLink(bad, info));
    // A Unicode path without its terminator.
    bad = good.substr(0, good.find(std::string("p\0a\0p\0e\0r\0.\0p\0d\0f\0\0\0", 20)) + 18);
    EXPECT_FALSE(pq::ParseShellLink(bad, info));
}

}  // namespace
