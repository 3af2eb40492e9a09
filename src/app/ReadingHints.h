#pragma once
// What the window tells about the reading of a document beyond the list:
// a cross-reference table that had to be rebuilt, and, with the classic
// reading, a file that holds objects this reading cannot see or that the
// wider reading would open.

#include <QString>
#include <string>

namespace pq {

class TPDFAnalyst;
struct TEncryptDict;

// The wider reading of the file at path, tried without asking anything.
struct TWideProbe {
    bool Opens = false;          // it opens, or it would once given its password
    bool HiddenObjects = false;  // a trailer names a cross-reference stream (/XRefStm)
    // What the classic reading cannot open in it: the version of its
    // header (or catalog), and its encryption.
    std::string Version;
    bool Encrypted = false;
    bool Rebuilt = false;  // its cross-reference table had to be rebuilt
};
TWideProbe ProbeWideReading(const std::string& path);

// The encryption of a document opened with its password: the handler and
// its key, and whether printing and copying are allowed (permission bits 3
// and 5 of /P).
QString EncryptionNotice(const TEncryptDict& dict, int keyBits, const char* method, bool emptyPassword);

// The lines shown above the list for a document as opened (empty: none).
// probe is what the wider reading found when the document was opened with
// the classic one.
QString ReadingNotice(const TPDFAnalyst& analyst, const TWideProbe& probe);

// The hint added to a refusal of the classic reading when the wider one
// would open the file: it names the File menu's item.
QString WideReadingHint();

// The notice line of a file the classic reading refused and the wider one
// opens: why it was refused (a newer version, an encryption), and that
// the button beside it opens it.
QString RefusalNotice(const TWideProbe& probe);

}  // namespace pq
