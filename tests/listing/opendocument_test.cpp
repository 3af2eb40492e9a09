// The one way both front ends open a document: a password is asked for
// only when the file needs one, a wrong one is asked for again or ends the
// open as the prompt says, and the prompt can end the open itself.
#include "OpenDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PdfBuilder.h"
#include "ToolKit.h"
#include "syntax/Exceptions.h"

using namespace pq;

namespace {

// Answers from a list, in order; past its end it cancels.
class TListPrompt final : public TPasswordPrompt {
public:
    TListPrompt(std::vector<std::string> answers, bool again, const char* known = nullptr)
        : FAnswers(std::move(answers)), FAgain(again), FKnown(known) {}
    bool Known(std::string& password) override {
        if (!FKnown) return false;
        password = FKnown;
        return true;
    }
    bool Ask(std::string& password, bool wrong, std::string& error) override {
        Wrongs.push_back(wrong);
        if (Wrongs.size() > FAnswers.size()) {
            error = "cancelled";
            return false;
        }
        password = FAnswers[Wrongs.size() - 1];
        return true;
    }
    bool AsksAgain() const override { return FAgain; }
    std::vector<bool> Wrongs;  // what each question was told

private:
    std::vector<std::string> FAnswers;
    bool FAgain;
    const char* FKnown;
};

// The sample with a user password, as qpdf encrypts it; empty when qpdf
// is not installed.
std::string LockedSample() {
    if (!pqtest::HaveTool("qpdf")) return "";
    const std::string out = pqtest::WriteTemp("locked.pdf", "");
    const std::string command = "qpdf --encrypt user owner 256 -- " + pqtest::Quote(PQ_FIXTURES "/sample.pdf") + ' ' +
                                pqtest::Quote(out) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? out : "";
}

}  // namespace

TEST(OpenDocument, AsksOnlyWhenNeededAndAsOftenAsThePromptSays) {
    const std::string locked = LockedSample();
    if (locked.empty()) GTEST_SKIP() << "qpdf is not installed";
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        bool again;
        const char* known;
        // What the open ends with: opened, cancelled, or the refusal's code.
        const char* outcome;
        TErrorCode refusal;
        std::vector<bool> wrongs;
    } cases[] = {
        {"right at once", {"user"}, false, nullptr, "opened", TErrorCode::None, {false}},
        {"the owner's", {"owner"}, false, nullptr, "opened", TErrorCode::None, {false}},
        {"known before the file asks", {}, false, "user", "opened", TErrorCode::None, {}},
        {"known and wrong, not asked again", {}, false, "nope", "refused", TErrorCode::PasswordWrong, {}},
        {"wrong, not asked again", {"nope"}, false, nullptr, "refused", TErrorCode::PasswordWrong, {false}},
        {"wrong, then right", {"nope", "user"}, true, nullptr, "opened", TErrorCode::None, {false, true}},
        {"known and wrong, then asked", {"user"}, true, "nope", "opened", TErrorCode::None, {true}},
        {"cancelled", {}, true, nullptr, "cancelled", TErrorCode::None, {false}},
    };
    for (const Case& c : cases) {
        TListPrompt prompt(c.answers, c.again, c.known);
        TPDFAnalyst analyst;
        std::string error;
        std::string outcome;
        TErrorCode refusal = TErrorCode::None;
        try {
            outcome = LoadDocument(analyst, locked, {.WideReading = true}, &prompt, error) ? "opened" : "cancelled";
        } catch (const EPasswordError& e) {
            outcome = "refused";
            refusal = e.Code();
        }
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(refusal, c.refusal) << c.name;
        EXPECT_EQ(prompt.Wrongs, c.wrongs) << c.name;
        if (outcome == "opened") {
            EXPECT_TRUE(analyst.ContentReadable()) << c.name;
        }
        if (outcome == "cancelled") {
            EXPECT_EQ(error, "cancelled") << c.name;
        }
    }
}

TEST(OpenDocument, WithoutAPromptTheRefusalPassesOnAndAPlainFileAsksNothing) {
    const std::string locked = LockedSample();
    if (locked.empty()) GTEST_SKIP() << "qpdf is not installed";
    TPDFAnalyst analyst;
    std::string error;
    try {
        LoadDocument(analyst, locked, {.WideReading = true}, nullptr, error);
        FAIL() << "opened without a password";
    } catch (const EPasswordError& e) {
        EXPECT_EQ(e.Code(), TErrorCode::PasswordNeeded);
    }
    TListPrompt prompt({}, true);
    EXPECT_TRUE(LoadDocument(analyst, PQ_FIXTURES "/sample.pdf", {}, &prompt, error));
    EXPECT_TRUE(prompt.Wrongs.empty());
}
