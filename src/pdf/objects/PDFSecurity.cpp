/*
 * Turns a password into the document key of an encrypted PDF and decrypts single strings and
 * streams with it. ReadEncryptDict copies the dictionary's values into a TEncryptDict, and the
 * TPDFSecurity constructor then checks how they fit together and fixes the key length and the two
 * crypt methods. Authenticate must succeed next: it derives a candidate key, compares it with the
 * stored check values and keeps it in FKey. From then on DecryptStream and DecryptString only read
 * that state. Revisions 2 to 4 build on MD5 and RC4, revisions 5 and 6 on SHA-2 and AES, so most
 * steps branch on /V or /R.
 */
#include "objects/PDFSecurity.h"

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstring>

#include "syntax/Exceptions.h"
#include "syntax/PDFParser.h"
#include "syntax/Texts.h"

namespace pq {

namespace {

// Passwords of revisions 5 and 6 count up to 127 bytes of UTF-8; older
// revisions pad or cut them to 32 bytes.
constexpr size_t kMaxPasswordR6 = 127;
constexpr size_t kPasswordBytes = 32;
// The rounds of the revision 6 hash stop between 64 and 64 + 255 + 32; the
// bound is only a guard should the rule be misread by a future change.
constexpr int kMaxHashRounds = 64 + 256 + 32;

// Serves twice: PadPassword fills short passwords from it, and ComputeUserCheckR2to4 takes it as
// the known text behind /U. A changed byte would make every password of revisions 2 to 4 fail.
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Being noreturn, it can end a check in the middle of a function: MethodOf, for one, uses its
// iterator right after the test that calls this.
[[noreturn]] void BadDict() { throw Exception(TErrorCode::EncryptDict); }

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint8_t* Bytes(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }

std::string Md5(const std::string& data) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, data.size(), Bytes(data));
    std::string digest(MD5_DIGEST_SIZE, '\0');
    md5_digest(&ctx, digest.size(), Bytes(digest));
    return digest;
}

// The digest comes back as raw bytes, 32, 48 or 64 of them. Any bits value other than 256 and 384
// gives SHA-512.
std::string Sha(int bits, const std::string& data) {
    std::string digest;
    if (bits == 256) {
        sha256_ctx ctx;
        sha256_init(&ctx);
        sha256_update(&ctx, data.size(), Bytes(data));
        digest.assign(SHA256_DIGEST_SIZE, '\0');
        sha256_digest(&ctx, digest.size(), Bytes(digest));
    } else if (bits == 384) {
        sha384_ctx ctx;
        sha384_init(&ctx);
        sha384_update(&ctx, data.size(), Bytes(data));
        digest.assign(SHA384_DIGEST_SIZE, '\0');
        sha384_digest(&ctx, digest.size(), Bytes(digest));
    } else {
        sha512_ctx ctx;
        sha512_init(&ctx);
        sha512_update(&ctx, data.size(), Bytes(data));
        digest.assign(SHA512_DIGEST_SIZE, '\0');
        sha512_digest(&ctx, digest.size(), Bytes(digest));
    }
    return digest;
}

// Works in place. RC4 XORs the data with a keystream, so the same call both encrypts and decrypts,
// and the length never changes.
void Rc4(const std::string& key, std::string& data) {
    arcfour_ctx ctx;
    arcfour_set_key(&ctx, key.size(), Bytes(key));
    arcfour_crypt(&ctx, data.size(), Bytes(data), Bytes(data));
}

// The revision 3 and 4 loops: RC4 twenty times, with the key's bytes
// XOR-ed by the round number, upwards or downwards.
void Rc4Rounds(const std::string& key, std::string& data, bool down) {
    std::string roundKey(key.size(), '\0');
    for (int round = 0; round < 20; ++round) {
        // Upwards, round 0 uses the key as it is and round 19 the key XOR-ed with 19. Rc4 sets its
        // key afresh each time, so running the same twenty rounds again undoes them.
        const int i = down ? 19 - round : round;
        for (size_t k = 0; k < key.size(); ++k) roundKey[k] = static_cast<char>(key[k] ^ i);
        Rc4(roundKey, data);
    }
    WipeString(roundKey);
}

// nettle's block functions take the context as void*; thin adapters keep
// the calls typed for the sanitizers' function-type checks.
void Aes128Encrypt(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    aes128_encrypt(static_cast<const aes128_ctx*>(ctx), length, dst, src);
}
void Aes128Decrypt(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    aes128_decrypt(static_cast<const aes128_ctx*>(ctx), length, dst, src);
}
void Aes256Decrypt(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    aes256_decrypt(static_cast<const aes256_ctx*>(ctx), length, dst, src);
}

// CBC decryption of whole blocks with a given IV, no padding handled.
void Aes256CbcDecrypt(const std::string& key, std::string iv, std::string& data) {
    aes256_ctx ctx;
    aes256_set_decrypt_key(&ctx, Bytes(key));
    cbc_decrypt(&ctx, Aes256Decrypt, AES_BLOCK_SIZE, Bytes(iv), data.size(), Bytes(data), Bytes(data));
}

// AES-CBC with the IV in the first block and PKCS#5 padding at the end.
bool AesDecrypt(const std::string& key, std::string& data) {
    // The shortest valid input is 32 bytes: the IV and one block that is all padding, which
    // decrypts to an empty string.
    if (data.size() < 2 * AES_BLOCK_SIZE || data.size() % AES_BLOCK_SIZE != 0) return false;
    uint8_t iv[AES_BLOCK_SIZE];
    std::memcpy(iv, data.data(), AES_BLOCK_SIZE);
    const size_t length = data.size() - AES_BLOCK_SIZE;
    // Decrypting into a second buffer leaves data untouched when the padding turns out wrong; it
    // is swapped in only on success.
    std::string plain(length, '\0');
    if (key.size() == 16) {
        aes128_ctx ctx;
        aes128_set_decrypt_key(&ctx, Bytes(key));
        cbc_decrypt(&ctx, Aes128Decrypt, AES_BLOCK_SIZE, iv, length, Bytes(plain), Bytes(data) + AES_BLOCK_SIZE);
    } else {
        aes256_ctx ctx;
        aes256_set_decrypt_key(&ctx, Bytes(key));
        cbc_decrypt(&ctx, Aes256Decrypt, AES_BLOCK_SIZE, iv, length, Bytes(plain), Bytes(data) + AES_BLOCK_SIZE);
    }
    // The last byte gives the number of padding bytes, 1 to 16, and each of them must hold that
    // number. With 48 bytes of input, length is 32; an ending of five bytes of value 5 leaves 27
    // bytes of text.
    const uint8_t pad = static_cast<uint8_t>(plain.back());
    if (pad == 0 || pad > AES_BLOCK_SIZE) return false;
    for (size_t i = length - pad; i < length; ++i)
        if (static_cast<uint8_t>(plain[i]) != pad) return false;
    plain.resize(length - pad);
    data.swap(plain);
    return true;
}

// A 3-byte password gets the first 29 padding bytes, an empty one all 32. One of 32 bytes or more
// is cut and gets none, so padding an already padded password changes nothing; TryOwnerPassword
// relies on that.
std::string PadPassword(const std::string& password) {
    std::string padded = password.substr(0, kPasswordBytes);
    padded.append(reinterpret_cast<const char*>(kPadding), kPasswordBytes - padded.size());
    return padded;
}

// Lowest byte first, with higher bytes dropped: 300 in 2 bytes gives 2C 01.
std::string LittleEndian(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// --- Reading the dictionary ---------------------------------------------------

// A value of the dictionary, its reference followed when there is one: a
// producer may write any value as an object of its own.
const TPDFObject& Resolved(const TPDFObject& value, const TEncryptValueResolver& resolve, TPDFObject& holder) {
    if (!value.IsReference()) return value;
    if (!resolve) BadDict();
    // The returned reference then points into holder, so it lasts only until the caller's holder
    // is reused or destroyed.
    holder = resolve(value.ObjectNumber());
    // Only one step is followed; a reference that leads to another is refused, which also rules
    // out endless loops.
    if (holder.IsReference()) BadDict();
    return holder;
}

// The range is wider than 32 bits so that /P may be written signed or unsigned: -44 and 4294967252
// both pass, and ComputeKeyR2to4 cuts them to the same four bytes.
int64_t NumberOf(const TPDFObject& value) {
    if (!value.IsInteger()) BadDict();
    const int64_t n = value.IntegerValue();
    // Twelve digits were the most the classic reader took; /P is 32 bits.
    if (n < -999999999999 || n > 999999999999) BadDict();
    return n;
}

}  // namespace

void WipeString(std::string& secret) {
    // Writes through a volatile pointer must be carried out; plain ones could be optimised away,
    // as nothing reads the bytes before they are released.
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
    secret.shrink_to_fit();
}

TEncryptDict ReadEncryptDict(TStream& stream) {
    TPDFObject dict;
    try {
        // Whatever Exception the parser raises becomes EncryptDict, so callers see one error for a
        // damaged dictionary.
        dict = TPDFParser(stream).ReadValue();
    } catch (const Exception&) {
        BadDict();
    }
    return ReadEncryptDict(dict, nullptr);
}

TEncryptDict ReadEncryptDict(const TPDFObject& dictionary, const TEncryptValueResolver& resolve) {
    if (!dictionary.IsDictionary()) BadDict();
    // Shared by all the lookups below: a pointer from find may point into it and is good only
    // until the next find, so each value is copied out at once.
    TPDFObject holder;
    // The value of key in d, resolved, of the kind wanted; null when absent.
    auto find = [&](const TPDFObject& d, const char* key, TPDFKind kind) -> const TPDFObject* {
        const TPDFObject& raw = d.Get(key);
        if (raw.IsNull()) return nullptr;
        const TPDFObject& value = Resolved(raw, resolve, holder);
        if (!value.Is(kind)) BadDict();
        return &value;
    };
    TEncryptDict result;
    auto name = [&](const char* key, std::string& target) {
        if (const TPDFObject* v = find(dictionary, key, TPDFKind::Name)) target = v->Text();
    };
    auto string = [&](const char* key, std::string& target) {
        if (const TPDFObject* v = find(dictionary, key, TPDFKind::String)) target = v->Text();
    };
    auto integer = [&](const TPDFObject& d, const char* key, int64_t def) {
        const TPDFObject* v = find(d, key, TPDFKind::Integer);
        return v ? NumberOf(*v) : def;
    };
    name("/Filter", result.Filter);
    name("/SubFilter", result.SubFilter);
    name("/StmF", result.StmF);
    name("/StrF", result.StrF);
    name("/EFF", result.EFF);
    string("/O", result.O);
    string("/U", result.U);
    string("/OE", result.OE);
    string("/UE", result.UE);
    string("/Perms", result.Perms);
    const int64_t v = integer(dictionary, "/V", 0), r = integer(dictionary, "/R", 0),
                  length = integer(dictionary, "/Length", 0);
    // Coarse limits that make the casts to 32 bits lossless. Which combinations of /V, /R and
    // /Length are accepted is decided in the TPDFSecurity constructor.
    if (v < 0 || v > 5 || r < 0 || r > 6 || length < 0 || length > 4096) BadDict();
    result.V = static_cast<int32_t>(v);
    result.R = static_cast<int32_t>(r);
    result.Length = static_cast<int32_t>(length);
    // /P is hashed into the key of revisions 2 to 4, so a silent default of 0 would make right
    // passwords look wrong.
    if (!dictionary.Has("/P")) BadDict();
    result.P = integer(dictionary, "/P", 0);
    if (const TPDFObject* m = find(dictionary, "/EncryptMetadata", TPDFKind::Boolean))
        result.EncryptMetadata = m->BooleanValue();
    if (const TPDFObject* found = find(dictionary, "/CF", TPDFKind::Dictionary)) {
        // Each filter's lookups reuse the holder: the filters are read
        // from a copy of the dictionary.
        const TPDFObject cf = *found;
        for (const auto& [filterName, raw] : cf.Entries()) {
            TPDFObject filterHolder;
            const TPDFObject& filter = Resolved(raw, resolve, filterHolder);
            if (!filter.IsDictionary()) BadDict();
            const TPDFObject filterDict = filter;
            TEncryptDict::TCryptFilter entry;
            if (const TPDFObject* cfm = find(filterDict, "/CFM", TPDFKind::Name)) entry.CFM = cfm->Text();
            const int64_t bytes = integer(filterDict, "/Length", 0);
            if (bytes < 0 || bytes > 4096) BadDict();
            entry.Length = static_cast<int32_t>(bytes);
            // Names are stored decoded, so two spellings of one name share an entry and the one
            // read later replaces the earlier.
            result.CF[DecodeName(filterName)] = entry;
        }
    }
    return result;
}

// --- Key derivation ---------------------------------------------------------------

std::string ComputeKeyR2to4(const std::string& password, const std::string& o, int64_t p, const std::string& id0,
                            int32_t r, int32_t keyBytes, bool encryptMetadata) {
    // The order of the parts is fixed by the format: padded password, /O, /P as four bytes, the
    // file's first ID, then the metadata mark. A /P of -44 goes in as D4 FF FF FF.
    std::string input = PadPassword(password);
    input += o.substr(0, 32);
    input += LittleEndian(static_cast<uint32_t>(p), 4);
    input += id0;
    if (r >= 4 && !encryptMetadata) input += "\xFF\xFF\xFF\xFF";
    std::string hash = Md5(input);
    WipeString(input);
    // keyBytes must not exceed the 16 bytes of an MD5 digest. From revision 3 each of the 50 extra
    // rounds hashes just these first n bytes, unlike the owner's loop in RecoverUserPasswordR2to4,
    // which hashes the whole digest.
    const auto n = static_cast<size_t>(keyBytes);
    if (r >= 3)
        for (int i = 0; i < 50; ++i) hash = Md5(hash.substr(0, n));
    hash.resize(n);
    return hash;
}

std::string ComputeUserCheckR2to4(const std::string& key, const std::string& id0, int32_t r) {
    if (r == 2) {
        std::string check(reinterpret_cast<const char*>(kPadding), 32);
        Rc4(key, check);
        return check;
    }
    // This check is an MD5 digest and so 16 bytes long, which is why TryUserPassword compares only
    // 16 bytes from revision 3 on.
    std::string check = Md5(std::string(reinterpret_cast<const char*>(kPadding), 32) + id0);
    Rc4Rounds(key, check, false);
    return check;
}

std::string RecoverUserPasswordR2to4(const std::string& ownerPassword, const std::string& o, int32_t r,
                                     int32_t keyBytes) {
    std::string padded = PadPassword(ownerPassword);
    std::string hash = Md5(padded);
    WipeString(padded);
    if (r >= 3)
        for (int i = 0; i < 50; ++i) hash = Md5(hash);
    hash.resize(static_cast<size_t>(keyBytes));
    // /O holds the padded user password encrypted under a key made from the owner password. A
    // wrong owner password still yields 32 bytes, just meaningless ones; TryUserPassword is what
    // tells them apart.
    std::string user = o.substr(0, 32);
    if (r == 2)
        Rc4(hash, user);
    else
        Rc4Rounds(hash, user, true);
    WipeString(hash);
    return user;
}

std::string HashR5or6(const std::string& password, const std::string& salt, const std::string& userKey, int32_t r) {
    const std::string pw = password.substr(0, kMaxPasswordR6);
    std::string k = Sha(256, pw + salt + userKey);
    if (r < 6) return k;
    std::string block, e;
    for (int round = 0; round < kMaxHashRounds; ++round) {
        // k is 32, 48 or 64 bytes long, depending on the hash chosen in the round before, so the
        // block's length changes between rounds.
        block = pw + k + userKey;
        std::string k1;
        k1.reserve(block.size() * 64);
        // Sixty-four copies make the length a multiple of 64 whatever the block's size, so CBC
        // gets whole AES blocks and needs no padding.
        for (int i = 0; i < 64; ++i) k1 += block;
        aes128_ctx ctx;
        aes128_set_encrypt_key(&ctx, Bytes(k));
        uint8_t iv[AES_BLOCK_SIZE];
        // The first 16 bytes of k are the AES key and the next 16 the IV. It is set anew each
        // round, since k changes and cbc_encrypt overwrites the buffer.
        std::memcpy(iv, k.data() + 16, AES_BLOCK_SIZE);
        e.assign(k1.size(), '\0');
        cbc_encrypt(&ctx, Aes128Encrypt, AES_BLOCK_SIZE, iv, k1.size(), Bytes(e), Bytes(k1));
        WipeString(k1);
        // The first 16 bytes as a big number modulo 3: each byte's weight
        // 256^i is 1 modulo 3, so the byte sum serves.
        int sum = 0;
        for (int i = 0; i < 16; ++i) sum += static_cast<uint8_t>(e[static_cast<size_t>(i)]);
        // A byte sum of 400, for example, leaves 1 and picks SHA-384.
        const int bits = sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512;
        k = Sha(bits, e);
        // After the 64th round (round is 63) a last byte of up to 32 ends the loop, and the limit
        // rises by one per round. At round 286 it reaches 255, which any byte meets, so the loop's
        // own bound is not reached.
        if (round >= 63 && static_cast<uint8_t>(e.back()) <= round + 1 - 32) break;
    }
    WipeString(block);
    WipeString(e);
    // The last round may have given 48 or 64 bytes; only the first 32 count.
    k.resize(32);
    return k;
}

// --- The handler -------------------------------------------------------------------

TPDFSecurity::TPDFSecurity(TEncryptDict dict, std::string id0) : FDict(std::move(dict)), FId0(std::move(id0)) {
    const TEncryptDict& d = FDict;
    if (d.Filter != "/Standard") throw Exception(TErrorCode::EncryptMethod);
    const bool modern = d.V == 5;
    if (d.V != 1 && d.V != 2 && d.V != 4 && d.V != 5) throw Exception(TErrorCode::EncryptMethod);
    if (modern ? (d.R != 5 && d.R != 6) : (d.R < 2 || d.R > 4)) throw Exception(TErrorCode::EncryptMethod);
    // Length is in bits: whole bytes, from 40 up to 128, or 256 for /V 5. 0 means it was absent
    // and is accepted.
    if (d.Length != 0 && (d.Length % 8 != 0 || d.Length < 40 || d.Length > (modern ? 256 : 128))) BadDict();
    // For /V 5 each of /O and /U is a 32-byte hash and two 8-byte salts. Longer strings pass, and
    // the code below reads only their leading bytes; these checks are what its substr calls rely
    // on.
    const size_t ouLength = modern ? 48 : 32;
    if (d.O.size() < ouLength || d.U.size() < ouLength) BadDict();
    if (modern && (d.OE.size() < 32 || d.UE.size() < 32)) BadDict();

    if (modern)
        FKeyBytes = 32;
    else if (d.V == 1)
        FKeyBytes = 5;
    else
        FKeyBytes = d.Length ? d.Length / 8 : d.V == 4 ? 16 : 5;
    // Revision 2 works with 40-bit keys whatever /Length says.
    if (d.R == 2) FKeyBytes = 5;

    if (d.V >= 4) {
        FStmMethod = MethodOf(d.StmF);
        FStrMethod = MethodOf(d.StrF);
    } else {
        FStmMethod = FStrMethod = TCryptMethod::RC4;
    }
}

TPDFSecurity::~TPDFSecurity() { WipeString(FKey); }

TCryptMethod TPDFSecurity::MethodOf(const std::string& filterName) {
    if (filterName == "/Identity") return TCryptMethod::Identity;
    const auto it = FDict.CF.find(filterName);
    // A name missing from /CF is a damaged dictionary, while a method that does not suit /V raises
    // EncryptMethod below. /Identity needs no entry, hence the test before the lookup.
    if (it == FDict.CF.end()) BadDict();
    const std::string& cfm = it->second.CFM;
    if (cfm == "/None") return TCryptMethod::Identity;
    if (FDict.V == 4) {
        if (cfm == "/V2") return TCryptMethod::RC4;
        if (cfm == "/AESV2") return TCryptMethod::AESV2;
    } else if (cfm == "/AESV3") {
        return TCryptMethod::AESV3;
    }
    throw Exception(TErrorCode::EncryptMethod);
}

const char* TPDFSecurity::MethodName(TCryptMethod method) {
    switch (method) {
        case TCryptMethod::RC4:
            return "RC4";
        case TCryptMethod::AESV2:
            return "AESV2";
        case TCryptMethod::AESV3:
            return "AESV3";
        default:
            return "Identity";
    }
}

bool TPDFSecurity::Authenticate(const std::string& password) {
    // The user password goes first, so a password that is both counts as the user's and
    // FOpenedAsOwner is not set.
    if (TryUserPassword(password)) {
        FOpenedWithEmptyPassword = password.empty();
        return true;
    }
    if (TryOwnerPassword(password)) {
        FOpenedAsOwner = true;
        return true;
    }
    return false;
}

// Revisions 5 and 6 check a password the same way as user and as owner:
// the hash over its validation salt (bytes 32-39 of /U or /O) must give
// the entry's first 32 bytes, and the hash over its key salt (40-47)
// unwraps the file key from /UE or /OE. The owner's hashes take /U in.
bool TPDFSecurity::TryPasswordR5or6(const std::string& password, const std::string& entry, const std::string& userEntry,
                                    const std::string& wrappedKey) {
    std::string hash = HashR5or6(password, entry.substr(32, 8), userEntry, FDict.R);
    const bool match = hash == entry.substr(0, 32);
    WipeString(hash);
    if (!match) return false;
    std::string fileKeyKey = HashR5or6(password, entry.substr(40, 8), userEntry, FDict.R);
    // Two whole AES blocks hold the 32-byte file key, so there is no padding to check; the hash
    // comparison above has already proved the password.
    std::string key = wrappedKey.substr(0, 32);
    Aes256CbcDecrypt(fileKeyKey, std::string(16, '\0'), key);
    WipeString(fileKeyKey);
    FKey.swap(key);
    return true;
}

bool TPDFSecurity::TryUserPassword(const std::string& password) {
    const TEncryptDict& d = FDict;
    if (d.V == 5) return TryPasswordR5or6(password, d.U.substr(0, 48), "", d.UE);
    std::string key = ComputeKeyR2to4(password, d.O, d.P, FId0, d.R, FKeyBytes, d.EncryptMetadata);
    const std::string check = ComputeUserCheckR2to4(key, FId0, d.R);
    const size_t compared = d.R == 2 ? 32 : 16;
    if (check.compare(0, compared, d.U, 0, compared) != 0) {
        WipeString(key);
        return false;
    }
    // FKey changes only once the check has matched; a failed attempt leaves it as it was.
    FKey.swap(key);
    return true;
}

bool TPDFSecurity::TryOwnerPassword(const std::string& password) {
    const TEncryptDict& d = FDict;
    if (d.V == 5) return TryPasswordR5or6(password, d.O.substr(0, 48), d.U.substr(0, 48), d.OE);
    std::string user = RecoverUserPasswordR2to4(password, d.O, d.R, FKeyBytes);
    // The recovered user password runs through the ordinary user check, which also stores the key.
    // No separate owner check exists for revisions 2 to 4.
    const bool ok = TryUserPassword(user);
    WipeString(user);
    return ok;
}

bool TPDFSecurity::Decrypt(TCryptMethod method, int32_t n, int32_t g, std::string& data) const {
    // Until Authenticate succeeds FKey is empty and data comes back unchanged with true, so
    // callers must authenticate first.
    if (method == TCryptMethod::Identity || FKey.empty()) return true;
    // AESV3 uses the file key directly; object and generation numbers play no part.
    if (method == TCryptMethod::AESV3) return AesDecrypt(FKey, data);
    // The other methods give each object its own key: the file key, three low bytes of the number
    // and two of the generation. Object 10, generation 0 adds 0A 00 00 00 00.
    std::string input = FKey + LittleEndian(static_cast<uint32_t>(n), 3) + LittleEndian(static_cast<uint32_t>(g), 2);
    if (method == TCryptMethod::AESV2) input += "sAlT";
    std::string key = Md5(input);
    WipeString(input);
    // A 5-byte file key gives a 10-byte object key; from 11 bytes on the full 16 of the digest are
    // used.
    key.resize(std::min<size_t>(FKey.size() + 5, 16));
    bool ok = true;
    if (method == TCryptMethod::RC4)
        Rc4(key, data);
    else
        ok = AesDecrypt(key, data);
    WipeString(key);
    return ok;
}

bool TPDFSecurity::DecryptStream(int32_t n, int32_t g, std::string& data) const {
    return Decrypt(FStmMethod, n, g, data);
}

bool TPDFSecurity::DecryptString(int32_t n, int32_t g, std::string& data) const {
    return Decrypt(FStrMethod, n, g, data);
}

}  // namespace pq
