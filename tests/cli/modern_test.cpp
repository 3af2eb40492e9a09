// The CLI reads PDF 1.5 and later by default; --strict refuses them as the
// window does by default.

#include <gtest/gtest.h>

#include "CliTestKit.h"
#include "syntax/Texts.h"

using namespace clitest;

namespace {

// TwoPages() as a PDF 1.6 file: its dictionaries in two object streams and
// a cross-reference stream in place of the table. Same object numbers.
std::string TwoPagesModern() {
    // The version given here is what InfoTellsTheKindOfCrossReference reads back as "version:
    // 1.6".
    pqtest::PdfBuilder b("1.6");
    b.ObjStm(200, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                   {2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>"},
                   {10,
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R "
                    "/F2 101 0 R >> >> >>"},
                   {11,
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 100 0 R "
                    "/F3 105 0 R >> >> >>"}});
    // This second ObjStm call makes the count two, which the info test expects as "object-streams:
    // 2". Another call here would change that expectation too.
    b.ObjStm(201, {{100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                   {101,
                    "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+MSGothic /FontDescriptor 102 0 R "
                    "/ToUnicode 103 0 R >>"},
                   {102,
                    "<< /Type /FontDescriptor /FontName /ABCDEF+#82l#82r#83S#83V#83b#83N /Flags 4 /FontFile2 "
                    "104 0 R >>"},
                   {105, "<< /Type /Font /Subtype /Type1 /BaseFont /Other /FontDescriptor 106 0 R >>"},
                   {106, "<< /Type /FontDescriptor /FontName (Q\"uo,te\tX) /Flags 4 >>"}});
    // Objects 103 and 104 are streams, and PDF does not let a stream sit inside an object stream,
    // so they are written on their own. The catalog named by /Root is itself packed in object 200,
    // so a reader has to open that stream before it reaches any page.
    b.StreamObj(103, "", ToUnicodeText())
        .StreamObj(104, "/Filter /FlateDecode", clitest::Deflate(TrueTypeProgram()))
        .XrefStream(202, "/Root 1 0 R");
    return b.Build();
}

}  // namespace

TEST(CliModern, ListsAndExtractsLikeTheClassicTwin) {
    TempDir dir;
    const auto classic = dir.Write("classic.pdf", TwoPages());
    const auto modern = dir.Write("modern.pdf", TwoPagesModern());
    const auto a = Cli({"list", "--format", "tsv", classic});
    const auto b = Cli({"list", "--format", "tsv", modern});
    EXPECT_EQ(b.status, pqcli::kExitOk) << b.err;
    // The whole listing is compared, so a difference in row order, object numbers or names between
    // the two readings fails here.
    EXPECT_EQ(b.out, a.out);
    // Font 101 has both a /FontFile2 and a /ToUnicode, so the same object number serves both
    // commands.
    for (const char* command : {"extract-font", "extract-cmap"}) {
        const auto out = dir / (std::string(command) + ".bin");
        EXPECT_EQ(Cli({command, "-o", out, modern, "101"}).status, pqcli::kExitOk);
        // Stream 104 is stored deflated but is expected back inflated. The extracted CMap is
        // expected with two line feeds in front of its text.
        EXPECT_EQ(ReadFile(out),
                  command == std::string("extract-font") ? TrueTypeProgram() : std::string("\n\n") + ToUnicodeText());
    }
}

TEST(CliModern, StrictRefusesAsTheWindowDoes) {
    TempDir dir;
    const auto modern = dir.Write("modern.pdf", TwoPagesModern());
    const std::string refusal =
        modern + ": このファイルは破損しているか対応できない形式です。 このファイルは未対応の形式です。\n";
    // Only the first list spells out its type. The loop deduces its element type from that one,
    // and plain braces do for the rest.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "--strict", modern},
                                                 {"info", "--strict", modern},
                                                 {"extract-font", "--strict", "-o", dir / "f", modern, "101"},
                                                 {"extract-cmap", "--strict", "-o", dir / "c", modern, "101"}}) {
        SCOPED_TRACE(args[0]);
        const auto r = Cli(args);
        EXPECT_EQ(r.status, pqcli::kExitFailed);
        EXPECT_EQ(r.err, refusal);
    }
    // Two of the refused commands were given output paths, "f" and "c", and neither may exist
    // afterwards. This has to run before classic.pdf is written below, or the set would hold two
    // names.
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"modern.pdf"});
    // The classic file reads the same either way.
    const auto classic = dir.Write("classic.pdf", TwoPages());
    EXPECT_EQ(Cli({"list", "--strict", classic}).out, Cli({"list", classic}).out);
}

TEST(CliModern, InfoTellsTheKindOfCrossReference) {
    TempDir dir;
    const auto modern = dir.Write("modern.pdf", TwoPagesModern());
    const auto text = Cli({"info", modern});
    EXPECT_NE(text.out.find("version: 1.6\n"), std::string::npos) << text.out;
    // The leading line feed ties the match to the start of a line, and the two keys must follow
    // each other directly.
    EXPECT_NE(text.out.find("\nxref-kind: stream\nobject-streams: 2\n"), std::string::npos) << text.out;
    const auto json = Cli({"info", "--format", "json", modern});
    EXPECT_NE(json.out.find("\"xref_kind\": \"stream\",\n    \"object_streams\": 2,"), std::string::npos) << json.out;
}
