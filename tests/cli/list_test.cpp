#include <gtest/gtest.h>

#include <sstream>

#include "Cli.h"
#include "PdfBuilder.h"

namespace {

int RunList(const std::vector<std::string>& files, std::string& out, std::string& err) {
    std::vector<std::string> args{"list"};
    args.insert(args.end(), files.begin(), files.end());
    std::ostringstream o, e;
    const int status = pqcli::RunCli(args, o, e);
    out = o.str();
    err = e.str();
    return status;
}

}  // namespace

TEST(CliList, PrintsOneTabSeparatedLinePerRowThenTheCounts) {
    const std::string path = pqtest::WriteTemp(
        "list-two-pages.pdf", pqtest::SimpleDocument(2, "/Font << /F1 100 0 R >>",
                                                     {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    std::string out, err;
    EXPECT_EQ(RunList({path}, out, err), pqcli::kExitOk);
    EXPECT_EQ(out,
              "   1\tHelvetica\tType1\t標準\tｘ\tｘ\t100 x R\t/F1\n"
              "   2\tHelvetica\tType1\t標準\tｘ\tｘ\t100 x R\t/F1\n"
              "定義済みフォント数 : 2\n"
              "実際のフォント数 : 1\n");
    EXPECT_EQ(err, "");
}

TEST(CliList, FailuresGoToStandardErrorWithStatusOne) {
    std::string out, err;
    EXPECT_EQ(RunList({"/nonexistent/file.pdf"}, out, err), pqcli::kExitFailed);
    EXPECT_NE(err.find("/nonexistent/file.pdf"), std::string::npos);
    EXPECT_EQ(RunList({}, out, err), pqcli::kExitUsage);
}
