// File names made from the font names of hostile documents.
#include <gtest/gtest.h>

#include <filesystem>

#include "FontFileNames.h"
#include "TextCells.h"

using pqcli::SafeFileName;

namespace {

struct NameCase {
    std::string fontName;  // code page 932, as the font record holds it
    std::string fileName;  // UTF-8
};

const std::vector<NameCase> kCases = {
    {"Helvetica", "Helvetica"},
    {"\x82\x6C\x82\x72\x83\x53\x83\x56\x83\x62\x83\x4E", "ＭＳゴシック"},
    {"\x95\x5C\x8E\xA6", "表示"},  // 表 ends in the byte of a backslash
    {"\xC3\xBD\xC4", "ﾃｽﾄ"},       // halfwidth katakana
    {"../../etc/passwd", "_.._etc_passwd"},
    {"..", "font-12"},
    {".", "font-12"},
    {".hidden", "hidden"},
    {" . .name", "name"},
    {"name. .", "name"},
    {"   ", "font-12"},
    {"", "font-12"},
    {"a/b\\c", "a_b_c"},
    {"C:\\Windows\\x", "C__Windows_x"},
    {"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"},
    {"tab\there\x1b[2J\x7F", "tab_here_[2J_"},
    {std::string("nul\x00"
                 "x",
                 5),
     "nul_x"},
    {"\x80\xA0\xFD\xFE\xFF", "_____"},
    {"A\x82", "A_"},    // a lead byte at the end
    {"\x82/x", "__x"},  // a lead byte before a byte that is no trail byte
    {"\x81/", "__"},
};

}  // namespace

TEST(SafeFileName, HostileNamesBecomePlainNames) {
    for (const auto& c : kCases) EXPECT_EQ(SafeFileName(c.fontName, 12), c.fileName) << c.fontName;
}

TEST(SafeFileName, LongNamesAreCutAtACharacterLeavingRoomForSuffixAndExtension) {
    EXPECT_EQ(SafeFileName(std::string(300, 'A'), 1), std::string(200, 'A'));
    std::string kanji;
    for (int i = 0; i < 150; ++i) kanji += "\x8A\xBF";  // 漢, three bytes in UTF-8
    const std::string name = SafeFileName(kanji, 1);
    EXPECT_EQ(name.size(), 198u);
    EXPECT_EQ(pq::ValidUtf8(name), name);
}

TEST(SafeFileName, EveryResultLandsInTheFolderAskedFor) {
    namespace fs = std::filesystem;
    const fs::path folder = "/srv/fonts";
    std::vector<std::string> names;
    for (const auto& c : kCases) names.push_back(c.fontName);
    // Every single byte, alone and behind a lead byte.
    for (int b = 0; b < 256; ++b) {
        names.emplace_back(1, static_cast<char>(b));
        names.push_back(std::string("\x81") + static_cast<char>(b));
    }
    for (const auto& font : names) {
        const std::string name = SafeFileName(font, 7);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(name.find('/'), std::string::npos) << font;
        EXPECT_NE(name[0], '.') << font;
        EXPECT_EQ(pq::ValidUtf8(name), name) << font;
        for (const char c : name) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << font;
        EXPECT_EQ((folder / (name + ".ttf")).lexically_normal().parent_path(), folder) << font;
    }
}
