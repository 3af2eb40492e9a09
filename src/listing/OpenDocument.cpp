#include "OpenDocument.h"

#include "objects/PDFSecurity.h"
#include "syntax/Exceptions.h"

namespace pq {

namespace {

struct TWipe {
    std::string& Password;
    ~TWipe() { WipeString(Password); }
};

}  // namespace

bool LoadDocument(TPDFAnalyst& analyst, const std::string& path, TReadOptions reading, TPasswordPrompt* prompt,
                  std::string& error) {
    std::string password;
    const TWipe wipe{password};
    if (prompt && prompt->Known(password)) reading.Password = &password;
    // Each round ends with a load that opened the file, a refusal that is
    // nobody's to answer, or a prompt that gave no password.
    for (;;) {
        bool wrong = false;
        try {
            analyst.LoadFromFile(path, reading);
            return true;
        } catch (const EPasswordError& e) {
            if (!prompt || (reading.Password && !prompt->AsksAgain())) throw;
            wrong = e.Code() == TErrorCode::PasswordWrong;
        }
        WipeString(password);
        if (!prompt->Ask(password, wrong, error)) return false;
        reading.Password = &password;
    }
}

}  // namespace pq
