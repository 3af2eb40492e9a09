/*
 * Runs the info command inside the test process on small PDFs built in memory, and compares its
 * exit status, output and error text. The documents are written to temporary files, whose paths go
 * to RunCli along with the options. Text and JSON output are checked against the same files, so
 * the two forms must agree on the facts. The exact strings make key order, spacing and message
 * wording part of what is tested.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Cli.h"
#include "PdfBuilder.h"

using namespace pqcli;

namespace {
struct Result {
    int status;
    std::string out, err;
};
// The arguments start at the command, without a program name. Both streams are captured apart, so
// a test can tell a message on the error stream from regular output.
Result RunCommand(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = RunCli(args, out, err);
    return {status, out.str(), err.str()};
}
}  // namespace

TEST(CliInfo, PrintsTheFactsOfEachFileAndGoesOnAfterAFailure) {
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.3 841.9] >>")
        .Xref("/Root 1 0 R");
    // A second cross-reference section after the first makes the file an incrementally updated
    // one, so info has two xref offsets to report.
    b.Obj(4, "<< >>").Xref("/Root 1 0 R");
    const auto good = pqtest::WriteTemp("good.pdf", b.Build());
    // Past every version the CLI reads, wider reading or not.
    const auto bad = pqtest::WriteTemp("bad.pdf", "%PDF-3.0\n%%EOF\n");

    // The unreadable file comes first, so the facts of the second prove that the run went on; the
    // status still reports the failure.
    const auto r = RunCommand({"info", bad, good});
    EXPECT_EQ(r.status, kExitFailed);
    // The media box is rounded to whole numbers, 595.3 to 595 and 841.9 to 842. The newest xref
    // offset comes first: LastXrefOffset gives the appended section, and the search from the start
    // of the file finds the original one. Objects 1 to 4 are written and the count is 5, which
    // fits a table that also has an entry for object 0.
    EXPECT_EQ(r.out, "file: " + good +
                         "\nversion: 1.4\npages: 1\nobjects: 5\nencrypted: no\nmediabox: 0 0 595 842\nxref: " +
                         std::to_string(b.LastXrefOffset()) + " " + std::to_string(b.Build().find("xref\n0 ")) +
                         "\nxref-kind: table\nobject-streams: 0\n");
    // The fixed text and the reader's message, converted to UTF-8, after the
    // file's name.
    EXPECT_EQ(r.err, bad + ": このファイルは破損しているか対応できない形式です。 このファイルは未対応の形式です。\n");

    EXPECT_EQ(RunCommand({"info", good}).status, kExitOk);

    // The same keys in JSON, typed; a failed file has null facts and its
    // error: the reader's code, the message printed, where it was found.
    const auto json = RunCommand({"info", "--format", "json", good, bad});
    EXPECT_EQ(json.status, kExitFailed);
    EXPECT_EQ(json.out, "[\n  {\n    \"file\": \"" + good +
                            "\",\n    \"version\": \"1.4\",\n    \"pages\": 1,\n    \"objects\": 5,\n"
                            "    \"encrypted\": false,\n    \"mediabox\": [0, 0, 595, 842],\n    \"xref\": [" +
                            std::to_string(b.LastXrefOffset()) + ", " + std::to_string(b.Build().find("xref\n0 ")) +
                            "],\n    \"xref_kind\": \"table\",\n    \"object_streams\": 0,\n    \"error\": null\n  "
                            "},\n  {\n    \"file\": \"" +
                            bad +
                            "\",\n    \"version\": null,\n    \"pages\": null,\n    \"objects\": null,\n"
                            "    \"encrypted\": null,\n    \"mediabox\": null,\n    \"xref\": null,\n"
                            "    \"xref_kind\": null,\n    \"object_streams\": null,\n"
                            "    \"error\": {\"code\": \"unsupported-version\", \"message\": "
                            "\"このファイルは破損しているか対応できない形式です。 "
                            "このファイルは未対応の形式です。\", \"object\": null, \"offset\": null}\n  }\n]\n");
}

// The version is the header's token, whatever bytes it holds: a control
// byte in it is replaced in the text, as in the list's cells, so that a
// file cannot send escape sequences to the terminal; JSON escapes it.
TEST(CliInfo, ControlBytesOfTheVersionAreNotPrinted) {
    pqtest::PdfBuilder b;
    // The expected version ends after the escape byte: the "[" that follows is a delimiter in PDF
    // syntax and is not part of the token.
    b.Header("%PDF-1.4\x1b[2J\n")
        .Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R >>")
        .Xref("/Root 1 0 R");
    const auto file = pqtest::WriteTemp("escape.pdf", b.Build());
    for (const bool strict : {true, false}) {
        // Takes the list by value, so each call builds its own arguments, with --strict placed
        // ahead of the file when it is wanted.
        auto args = [&](std::vector<std::string> head) {
            if (strict) head.push_back("--strict");
            head.push_back(file);
            return head;
        };
        const auto text = RunCommand(args({"info"}));
        EXPECT_EQ(text.status, kExitOk) << strict << text.err;
        // The three bytes after 1.4 are U+FFFD in UTF-8, standing in for the one escape byte.
        EXPECT_NE(text.out.find("\nversion: 1.4\xEF\xBF\xBD\npages: 1\n"), std::string::npos) << strict << text.out;
        EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << strict;
        const auto json = RunCommand(args({"info", "--format", "json"}));
        EXPECT_NE(json.out.find("\"version\": \"1.4\\u001b\","), std::string::npos) << strict << json.out;
    }
}

// The trailer refers to object 9 for its encryption dictionary, but no such object is written. The
// command must still succeed and answer true, so the answer can't depend on reading that
// dictionary or on a password.
TEST(CliInfo, EncryptedFilesAreDescribedNotRefused) {
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R >>")
        .Xref("/Root 1 0 R /Encrypt 9 0 R");
    const auto file = pqtest::WriteTemp("encrypted-info.pdf", b.Build());
    const auto r = RunCommand({"info", "--format", "json", file});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_NE(r.out.find("\"encrypted\": true"), std::string::npos) << r.out;
}

// No command, a command without a file and an unknown command all give the usage status. Asking
// for help is no error: it needs no file, succeeds and prints to standard output.
TEST(CliInfo, UsageErrors) {
    EXPECT_EQ(RunCommand({}).status, kExitUsage);
    EXPECT_EQ(RunCommand({"info"}).status, kExitUsage);
    EXPECT_EQ(RunCommand({"frobnicate", "x"}).status, kExitUsage);
    const auto help = RunCommand({"info", "--help"});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_NE(help.out.find("Usage"), std::string::npos);
}
