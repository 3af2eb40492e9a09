#pragma once
// The standard security handler: reads an /Encrypt dictionary, finds the
// document key from a password (revisions 2 to 6) and decrypts the strings
// and stream data of single objects. The primitives come from nettle.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "syntax/Decryptor.h"
#include "syntax/PDFLexer.h"
#include "syntax/PDFObject.h"
#include "syntax/Stream.h"

namespace pq {

// Overwrites a secret before its memory is given back.
void WipeString(std::string& secret);

enum class TCryptMethod { Identity, RC4, AESV2, AESV3 };

// The values of an /Encrypt dictionary that the handler uses, as read.
struct TEncryptDict {
    std::string Filter;
    std::string SubFilter;
    int32_t V = 0;
    int32_t R = 0;
    int32_t Length = 0;  // bits; 0 when absent
    int64_t P = 0;
    std::string O, U, OE, UE, Perms;
    bool EncryptMetadata = true;
    std::string StmF = "/Identity";
    std::string StrF = "/Identity";
    // Embedded files' filter: this reader never reads them, so a filter
    // named only here needs no password.
    std::string EFF;
    // Crypt filters by name: their /CFM as a name ("/V2", "/AESV2", ...)
    // and their /Length (0 when absent).
    struct TCryptFilter {
        std::string CFM = "/None";
        int32_t Length = 0;
    };
    std::map<std::string, TCryptFilter> CF;
};

// Gives the value of object n, for a value of the dictionary written as a
// reference; throws when there is none.
using TEncryptValueResolver = std::function<TPDFObject(int32_t n)>;
// Reads the dictionary's values, references followed by resolve (without
// one, a reference is a damaged dictionary). Raises an Exception with
// TErrorCode::EncryptDict when it is no dictionary or a value is of a wrong kind.
TEncryptDict ReadEncryptDict(const TPDFObject& dictionary, const TEncryptValueResolver& resolve);
// The same on a dictionary "<< ... >>" at the stream's position.
TEncryptDict ReadEncryptDict(TStream& stream);
// The key derivations of the handler, open for known-answer tests.
// Revisions 2 to 4: the document key from a user password.
std::string ComputeKeyR2to4(const std::string& password, const std::string& o, int64_t p, const std::string& id0,
                            int32_t r, int32_t keyBytes, bool encryptMetadata);
// The /U value that the key of revisions 2 to 4 gives (all 32 bytes for
// revision 2, the first 16 that count for 3 and 4).
std::string ComputeUserCheckR2to4(const std::string& key, const std::string& id0, int32_t r);
// The user password padded to 32 bytes that an owner password unlocks.
std::string RecoverUserPasswordR2to4(const std::string& ownerPassword, const std::string& o, int32_t r,
                                     int32_t keyBytes);
// The hash of revisions 5 (SHA-256 alone) and 6 (the iterated hash).
std::string HashR5or6(const std::string& password, const std::string& salt, const std::string& userKey, int32_t r);

class TPDFSecurity final : public TDecryptor {
public:
    // Checks the dictionary; raises TErrorCode::EncryptDict or TErrorCode::EncryptMethod.
    TPDFSecurity(TEncryptDict dict, std::string id0);
    ~TPDFSecurity();
    TPDFSecurity(const TPDFSecurity&) = delete;
    TPDFSecurity& operator=(const TPDFSecurity&) = delete;

    // Tries the password as user password, then as owner password; on
    // success keeps the document key and returns true.
    bool Authenticate(const std::string& password);
    // The document key, for known-answer checks; never written anywhere.
    const std::string& Key() const { return FKey; }

    bool DecryptStream(int32_t n, int32_t g, std::string& data) const override;
    bool DecryptString(int32_t n, int32_t g, std::string& data) const override;

    const TEncryptDict& Dict() const { return FDict; }
    int32_t KeyBits() const { return FKeyBytes * 8; }
    TCryptMethod StreamMethod() const { return FStmMethod; }
    TCryptMethod StringMethod() const { return FStrMethod; }
    static const char* MethodName(TCryptMethod method);
    // The empty user password opened the file.
    bool FOpenedWithEmptyPassword = false;
    // The password given was the owner password.
    bool FOpenedAsOwner = false;

private:
    TEncryptDict FDict;
    std::string FId0;
    int32_t FKeyBytes = 5;
    TCryptMethod FStmMethod = TCryptMethod::Identity;
    TCryptMethod FStrMethod = TCryptMethod::Identity;
    std::string FKey;

    TCryptMethod MethodOf(const std::string& filterName);
    bool TryUserPassword(const std::string& password);
    bool TryOwnerPassword(const std::string& password);
    bool TryPasswordR5or6(const std::string& password, const std::string& entry, const std::string& userEntry,
                          const std::string& wrappedKey);
    bool Decrypt(TCryptMethod method, int32_t n, int32_t g, std::string& data) const;
};

}  // namespace pq
