#include "Commands.h"

#include <charconv>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>

#include "Encoding.h"
#include "OpenDocument.h"
#include "PasswordSource.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pqcli {

using pq::ToUtf8;

void TContext::Fail(const std::string& file, const std::string& message) {
    Progress.Erase();
    Err << file << ": " << message << '\n';
    Status = kExitFailed;
}

void TContext::RefuseEncrypted(const std::string& file, const std::string& message) {
    Progress.Erase();
    Err << file << ": " << message << '\n';
    if (Status == kExitOk || Status == kExitRuleBroken) Status = kExitEncrypted;
}

void TContext::RuleBroken() {
    if (Status == kExitOk) Status = kExitRuleBroken;
}

void TContext::Write(std::string& buffer) {
    if (buffer.empty()) return;
    Progress.Erase();
    Out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    buffer.clear();
}

void TContext::EndOfFile() {
    if (FlushPerFile) Out.flush();
}

namespace {

// The password file answers once: given at once when it has been read
// already, else read when a file first asks for one; a wrong password is
// the file's refusal.
class TFilePrompt final : public pq::TPasswordPrompt {
public:
    explicit TFilePrompt(TPasswordSource& source) : FSource(source) {}
    bool Known(std::string& password) override { return FSource.Peek(password); }
    bool Ask(std::string& password, bool wrong, std::string& error) override {
        (void)wrong;
        return FSource.Get(password, error);
    }
    bool AsksAgain() const override { return false; }

private:
    TPasswordSource& FSource;
};

// Loads file; the password file is asked only with the wider reading.
// False, with the message, when the password cannot be read.
bool LoadDocument(pq::TPDFAnalyst& analyst, const std::string& file, const TDocumentOptions& options,
                  pq::TReadOptions reading, std::string& passwordError) {
    const bool asking = options.Password && !options.Strict;
    std::optional<TFilePrompt> prompt;
    if (asking) prompt.emplace(*options.Password);
    return pq::LoadDocument(analyst, file, reading, prompt ? &*prompt : nullptr, passwordError);
}

}  // namespace

TOpenResult OpenDocument(TContext& context, const std::string& file, pq::TPDFAnalyst& analyst, bool refuseEncrypted,
                         TFileError& error) {
    const TDocumentOptions& options = context.Options;
    const pq::TReadOptions reading{.WideReading = !options.Strict};
    // The reason an encrypted file is refused, when it is not its damage.
    TFileError refusal;
    bool needsPassword = false, classicAgain = false;
    try {
        std::string passwordError;
        if (!LoadDocument(analyst, file, options, reading, passwordError)) {
            error = {passwordError, {}};
            context.Fail(file, error.Message);
            return TOpenResult::Failed;
        }
    } catch (const pq::EPasswordError& e) {
        // Not damage: the file opens with the right password.
        refusal = {ToUtf8(e.what()) + (options.Password ? "" : " (--password-file)"), pq::IdentityOf(e)};
        needsPassword = classicAgain = true;
    } catch (const std::exception& e) {
        // An encryption this reader cannot undo leaves the file encrypted,
        // as the classic reader sees it: described by info, refused by the
        // other commands.
        classicAgain = reading.WideReading && pq::IsUnreadableEncryption(e);
        if (classicAgain) refusal = {ToUtf8(e.what()), pq::IdentityOf(e)};
        if (!classicAgain) {
            error = {ToUtf8(pq::kMsgDamaged) + ' ' + ToUtf8(e.what()), pq::IdentityOf(e)};
            context.Fail(file, error.Message);
            return TOpenResult::Failed;
        }
    }
    if (classicAgain) {
        try {
            analyst.LoadFromFile(file, pq::TReadOptions{});
        } catch (const std::exception&) {
            // Only the wider reading opens this file (PDF 1.5 and later):
            // its facts stay unknown, as those of a file that failed, and
            // the encryption is the reason.
            error = refusal;
            context.RefuseEncrypted(file, error.Message);
            return TOpenResult::Failed;
        }
    }
    if (needsPassword) {
        error = refusal;
        context.RefuseEncrypted(file, error.Message);
        return refuseEncrypted ? TOpenResult::Encrypted : TOpenResult::Opened;
    }
    if (refuseEncrypted && !analyst.ContentReadable()) {
        error = {ToUtf8(pq::kMsgEncrypted), {pq::TErrorCode::Encrypted}};
        context.RefuseEncrypted(file, error.Message);
        return TOpenResult::Encrypted;
    }
    return TOpenResult::Opened;
}

pq::TListingResult RunListing(TContext& context, const std::string& file, pq::TPDFAnalyst& analyst,
                              pq::TPDFFontResourceList& fonts, pq::TListingCallbacks callbacks, pq::TListingScope scope,
                              const std::function<bool()>& stop) {
    scope.KeepRows = false;
    scope.MaxRows = std::numeric_limits<int32_t>::max();
    // --strict lists what the window does.
    pq::FollowReading(scope, analyst.Facts().WideReading);
    context.Progress.Start(file);
    callbacks.OnPageDone = [&](int32_t pageIndex, int32_t pageCount) {
        context.Progress.Page(pageIndex, pageCount);
        // Output that can no longer be written makes the rest of the run
        // pointless; the failure is reported when the command ends.
        return (stop && stop()) || !context.Out;
    };
    const pq::TListingResult result = pq::RunFontListing(analyst, fonts, callbacks, scope);
    context.Progress.Erase();
    return result;
}

bool ParseNumber(const std::string& text, int32_t& value) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ReadFontOperands(const std::vector<std::string>& operands, std::string& file, int32_t& object,
                      std::string& error) {
    if (operands.size() != 2) {
        error = "give one FILE and one object number OBJ";
        return false;
    }
    if (!ParseNumber(operands[1], object)) {
        error = "OBJ must be an object number, not '" + operands[1] + "'";
        return false;
    }
    file = operands[0];
    return true;
}

std::string OneLineJson(const std::string& json) {
    std::string line;
    line.reserve(json.size());
    size_t i = json.find_first_not_of(' ');
    for (; i < json.size(); ++i) {
        if (json[i] != '\n') {
            line += json[i];
            continue;
        }
        while (i + 1 < json.size() && json[i + 1] == ' ') ++i;
    }
    return line;
}

}  // namespace pqcli
