#pragma once
// Opening a document as both front ends do: the reading given, and a
// password asked for only when the file needs one.

#include <string>

#include "document/PDFAnalyst.h"

namespace pq {

// Where a password comes from when a file asks for one: the window answers
// with its dialog, the command line with its password file.
class TPasswordPrompt {
public:
    // A password at hand before the file asks for one; false: none yet.
    virtual bool Known(std::string& password) {
        (void)password;
        return false;
    }
    // The file needs a password; wrong: the last one given opened nothing.
    // False ends the open: the user cancelled, or the answer could not be
    // had (error says why).
    virtual bool Ask(std::string& password, bool wrong, std::string& error) = 0;
    // Whether a wrong answer is asked for again or ends the open with it.
    virtual bool AsksAgain() const = 0;

protected:
    ~TPasswordPrompt() = default;
};

// Loads path into analyst with reading. An encrypted file that the empty
// user password does not open asks prompt for one (null: nobody is asked,
// and the load's EPasswordError passes on, as does a wrong answer that is
// not asked for again). False, with error, when the prompt gave no
// password; every error of the load passes on. The password is wiped once
// the open ends, however it ends.
bool LoadDocument(TPDFAnalyst& analyst, const std::string& path, TReadOptions reading, TPasswordPrompt* prompt,
                  std::string& error);

}  // namespace pq
