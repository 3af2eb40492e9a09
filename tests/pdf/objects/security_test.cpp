// The standard security handler: document keys against the keys qpdf
// reports for the same dictionaries, the dictionary checks, the password
// flow of the analyst, and stream data that does not decrypt.
#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "document/PDFAnalyst.h"
#include "fonts/PDFQuarrier.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

using namespace pq;
using pqtest::PdfBuilder;

namespace {

// Reads two digits at a time in base 16, so "066c" gives the bytes 06 and 6c. An odd last digit is
// dropped, an empty string gives an empty one, and a pair that starts with no hex digit makes
// std::stoi throw.
std::string FromHex(const std::string& hex) {
    std::string out;
    // The bound is written i + 1 < size() because size() is unsigned: size() - 1 would wrap to a
    // huge number for an empty string.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The inverse of FromHex, in lower case because the expected keys are written so and compared as
// text.
std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned char: where char is signed, cd would be negative and index
    // before the digits. As it is, cd gives 12 and 13, hence "cd".
    for (const unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Dictionaries qpdf 11 wrote for one file (first /ID string kId0), and the
// document keys `qpdf --show-encryption-key` printed for them.
const char kId0[] = "066c4f3346a7c879fc4ae4dea91dabd3";
const char kR2[] =
    "<< /Filter /Standard /Length 40 /O <688c3ff3920e673b9628b7956c520025cedad7e5db8a413a90602fae9293f028> /P -4 "
    "/R 2 /U <672e09982426a0eca1b99f739d91e06c42b942e2e2ab207c4c1f808d7b64e1b2> /V 1 >>";
// Has the same /O and /U as kR4, which is why one document key, r34Key, serves both in the key
// cases.
const char kR3[] =
    "<< /Filter /Standard /Length 128 /O <437a5081ad2f78b3c6fbd1cda480e0e4bcc67fec8c3d98c096c624685bb89ebe> /P -4 "
    "/R 3 /U <781d8c0a163454a2def311a727a99e670122456a91bae5134273a6db134c87c4> /V 2 >>";
// The base most damaged dictionaries are edited from. EditedDict looks for exact text, so a change
// of spacing or key order here can break those edits.
const char kR4[] =
    "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /Filter /Standard /Length 128 /O "
    "<437a5081ad2f78b3c6fbd1cda480e0e4bcc67fec8c3d98c096c624685bb89ebe> /P -4 /R 4 /StmF /StdCF /StrF /StdCF /U "
    "<781d8c0a163454a2def311a727a99e670122456a91bae5134273a6db134c87c4> /V 4 >>";
// User password "user", owner password "owner".
const char kR4User[] =
    "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> /Filter /Standard /Length 128 /O "
    "<0ba3835f88f90388e74e54584125ce142be0de24c6b0d37746e075b891756671> /P -4 /R 4 /StmF /StdCF /StrF /StdCF /U "
    "<45e6f667461935640b345e7db566906c0122456a91bae5134273a6db134c87c4> /V 4 >>";
// User password "user", owner password "OWNER".
const char kR5[] =
    "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 /O "
    "<9beb015a13b7423d1a5eabc391ddf801b47c96bbcc4e0e023fa65cfbbd8d166ec6823144ac5df761e4fa473f4c2283ad> /OE "
    "<aecd0f9ba6ded43f8f6f6fec4077cb706918e113b8765f6e70b897ebae785667> /P -4 /Perms "
    "<f97b96c0758b9d2113a88ce8890f94b8> /R 5 /StmF /StdCF /StrF /StdCF /U "
    "<01915cd410e40403a8c9823fa6ef5852a32b29b3478fc495da7e91dfd7889e4daf3149f2a23f6eeaf2dd48ee5645eedc> /UE "
    "<fba5c3b346c25dd71909fe47519351e4ff63dcaaa7de7e588ba553db8ddf4b99> /V 5 >>";
const char kR6[] =
    "<< /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /Filter /Standard /Length 256 /O "
    "<7b392ec73f01c4c724cc446afb4e5a0cb1c0c67477661ceb74204e1ad067f390036fed56ebce20c6d0750430566c140f> /OE "
    "<9f33bb2e2ebd914784f4b0e7d262c553f8045ea48fcbfabb21a1fde7c5f052c6> /P -4 /Perms "
    "<251c96b3d41b4c281980a210dd891092> /R 6 /StmF /StdCF /StrF /StdCF /U "
    "<65faca12d1d076057733c44be3ffe18e473b92178f30454e1d44ea3375cb4e4acb14bf8a368f33431a6ac1b299fef3e0> /UE "
    "<df48c1708aa9ecc4e202742ef8bc60a212646901724a1b71a1c48e1c95270a7c> /V 5 >>";

// Parses the dictionary from a stream that holds only its text, so the handler can be tested with
// no document around it.
TEncryptDict ParseDict(const std::string& text) {
    TMemoryStream stream(text);
    return ReadEncryptDict(stream);
}

// One attempt to authenticate and its outcome. For a refused password, key is "" and asOwner is
// false, because the loop checks both on refusal too.
struct KeyCase {
    const char* name;
    const char* dict;
    const char* password;
    bool opens;
    bool asOwner;
    const char* key;
};

TEST(SecurityHandler, DocumentKeysMatchQpdfsForEveryRevision) {
    // The key lengths follow the dictionaries: ten hex digits are the 5 bytes of /Length 40, 32
    // digits the 16 bytes of /Length 128, 64 digits the 32 bytes of /Length 256.
    const std::string r2Key = "30ecdcc6ad", r34Key = "cd025aec6508620365b364d239483ccf",
                      userKey = "beb3bd0916e50056e6076e26aacc6386",
                      r5Key = "035f4d234c86d3706709268ded12281537f1f5972fba5f7e23a12237fafe4970",
                      r6Key = "2c48cf4ec1ff75011fb210ce91efe5ebec6d2e9f64e6b81142a32e163a19f9fd";
    // The key pointers come from c_str() of the strings above, so those strings must stay alive
    // and unchanged while the table is used.
    const KeyCase cases[] = {
        {"R2 empty user password", kR2, "", true, false, r2Key.c_str()},
        {"R2 owner password", kR2, "OWNER", true, true, r2Key.c_str()},
        {"R3 empty user password", kR3, "", true, false, r34Key.c_str()},
        {"R3 owner password", kR3, "OWNER", true, true, r34Key.c_str()},
        {"R4 empty user password", kR4, "", true, false, r34Key.c_str()},
        {"R4 user password", kR4User, "user", true, false, userKey.c_str()},
        {"R4 owner password", kR4User, "owner", true, true, userKey.c_str()},
        {"R4 empty password refused", kR4User, "", false, false, ""},
        {"R4 wrong password refused", kR4User, "User", false, false, ""},
        {"R5 user password", kR5, "user", true, false, r5Key.c_str()},
        {"R5 owner password", kR5, "OWNER", true, true, r5Key.c_str()},
        {"R5 wrong password refused", kR5, "", false, false, ""},
        {"R6 empty user password", kR6, "", true, false, r6Key.c_str()},
        {"R6 owner password", kR6, "OWNER", true, true, r6Key.c_str()},
        {"R6 wrong owner password refused", kR6, "owner", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new handler for each row, so a key found by one password cannot carry over to the
        // next. Revisions 2 to 4 mix the first /ID string into the key, so kId0 must be the one
        // the dictionaries were written with.
        TPDFSecurity security(ParseDict(c.dict), FromHex(kId0));
        // Authenticate comes first because the key and the owner flag checked below are its
        // results. The row with "User" against "user" shows that case counts.
        EXPECT_EQ(security.Authenticate(c.password), c.opens);
        EXPECT_EQ(ToHex(security.Key()), c.key);
        EXPECT_EQ(security.FOpenedAsOwner, c.asOwner);
    }
}

TEST(SecurityHandler, StringsDecryptWithTheirObjectsKey) {
    // The /Producer of object 2 0 in the files qpdf wrote with kR2 and kR4;
    // the plain file says "GPL Ghostscript 10.00.0".
    const std::pair<const char*, const char*> cases[] = {
        {kR2, "ebf6a291d01b767805fac42baf0ace16c3f8c65ca3deda"},
        {kR4, "ceef18fcf1ebc5bccf05a441621ee410195d5eea6f7a68c0fcbc2198f3553955d850052321ccebc04b4522c9ade6aed6"},
    };
    // The lengths show the two methods: the text has 23 characters, RC4 keeps them at 23 bytes,
    // while AES stores a 16-byte IV and the text padded to 32, 48 bytes in all.
    for (const auto& [dict, producer] : cases) {
        TPDFSecurity security(ParseDict(dict), FromHex(kId0));
        // Without a document key the decryption below would mean nothing, so a refusal ends the
        // test here.
        ASSERT_TRUE(security.Authenticate(""));
        std::string text = FromHex(producer);
        EXPECT_TRUE(security.DecryptString(2, 0, text));
        EXPECT_EQ(text, "GPL Ghostscript 10.00.0");
        // Another object's key gives something else.
        text = FromHex(producer);
        // DecryptString works in place, hence the fresh copy above. Its result is not checked
        // here: RC4 cannot notice a wrong key, while AES may stumble over the padding, so the text
        // is what counts.
        security.DecryptString(3, 0, text);
        EXPECT_NE(text, "GPL Ghostscript 10.00.0");
    }
}

TEST(SecurityHandler, MethodsAndKeyLengthsFollowTheDictionary) {
    struct {
        const char* dict;
        TCryptMethod method;
        int bits;
    } cases[] = {{kR2, TCryptMethod::RC4, 40},
                 {kR3, TCryptMethod::RC4, 128},
                 {kR4, TCryptMethod::AESV2, 128},
                 {kR6, TCryptMethod::AESV3, 256}};
    // No password is given: the methods and the key length must be known from the dictionary
    // alone, as soon as the handler is constructed.
    for (const auto& c : cases) {
        TPDFSecurity security(ParseDict(c.dict), FromHex(kId0));
        EXPECT_EQ(security.StreamMethod(), c.method);
        EXPECT_EQ(security.StringMethod(), c.method);
        EXPECT_EQ(security.KeyBits(), c.bits);
    }
    // /Identity for strings only, as some writers set it.
    std::string identity = kR4;
    // 12 is the length of "/StrF /StdCF". /StmF keeps its filter, so strings and streams now use
    // different methods.
    identity.replace(identity.find("/StrF /StdCF"), 12, "/StrF /Identity");
    TPDFSecurity security(ParseDict(identity), FromHex(kId0));
    EXPECT_EQ(security.StringMethod(), TCryptMethod::Identity);
    std::string text = "unchanged";
    // Nobody has authenticated this handler, yet the call succeeds: Identity needs no key and
    // hands the bytes back as they are.
    EXPECT_TRUE(security.DecryptString(1, 0, text));
    EXPECT_EQ(text, "unchanged");
}

TEST(SecurityHandler, StringsAreReadWithEscapesAndLineEnds) {
    // The inputs begin after the opening parenthesis. An octal escape takes at most three digits,
    // so \0012 is the byte 01 and then the character 2. That expected value gives its length, 4,
    // and splits the literal, since "\x012" would be read as one hex escape.
    const std::pair<const char*, std::string> cases[] = {
        {"plain)", "plain"},
        {"a (nested) pair)", "a (nested) pair"},
        {"\\(\\)\\\\\\n\\r\\t\\b\\f)", std::string("()\\\n\r\t\b\f")},
        {"\\101\\7\\0012)", std::string("A\x07\x01"
                                        "2",
                                        4)},
        {"line\r\nend\rx)", "line\nend\nx"},
        {"joined \\\r\nhere)", "joined here"},
    };
    for (const auto& [text, expected] : cases) {
        TMemoryStream stream{std::string(text)};
        EXPECT_EQ(ReadLiteralStringBytes(stream), expected) << text;
    }
    // White space between digits is skipped and a missing last digit counts as 0: the pairs are
    // 41, 42, 43 and 40, which is "ABC@".
    TMemoryStream hex{std::string("41 4 2\n43 4>")};
    EXPECT_EQ(ReadHexStringBytes(hex), "ABC@");
    // Data that ends before the closing parenthesis must throw, so that a string cut short is not
    // taken for a whole one.
    TMemoryStream open{std::string("never ends")};
    EXPECT_THROW(ReadLiteralStringBytes(open), Exception);
}

// A page whose font leads from object 5 through descriptor 6 to the font program in 7. The builder
// is returned before Xref so that callers can add object 7, the encryption dictionary and a
// trailer of their own.
PdfBuilder OnePageBuilder() {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> >>")
        .Obj(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Body /FontDescriptor 6 0 R >>")
        .Obj(6, "<< /Type /FontDescriptor /FontName /Body /Flags 4 /FontFile2 7 0 R >>");
    return b;
}

// The two /ID strings differ on purpose: the revision 4 dictionaries accept their passwords with
// kId0, so a reader that took the second string would be refused.
const std::string kTrailer = std::string("/Root 1 0 R /Encrypt 9 0 R /ID [<") + kId0 + "><00>]";

// The program's bytes go into object 7 as given, without being encrypted, so a reader that
// decrypts them meets whatever the case wants it to meet.
std::string Document(const std::string& encrypt, const std::string& program = "") {
    return OnePageBuilder().StreamObj(7, "", program).Obj(9, encrypt).Xref(kTrailer).Build();
}

// Loads the bytes; the message of the exception, or "" when it opened.
std::string Open(TPDFAnalyst& a, const std::string& bytes, bool wide = true, const std::string* password = nullptr) {
    // Catches the library's own Exception; any other type escapes and fails the test. The analyst
    // belongs to the caller, who can inspect its state after a failed load. A null password means
    // none was given, which is told apart from a wrong one.
    try {
        a.LoadFromStream(std::make_unique<TMemoryStream>(bytes), {.WideReading = wide, .Password = password});
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

// Replaces the first match in its own copy of the text. Text that is not found fails the test,
// since the case would otherwise run on an undamaged dictionary; the second check keeps replace
// from throwing on npos.
std::string EditedDict(std::string s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

TEST(SecurityHandler, DamagedDictionariesFailWithTheirMessage) {
    const std::string r4 = kR4;
    // Two messages are told apart: kMsgEncryptDict for values that are missing, malformed or out
    // of range, and kMsgEncryptMethod for a handler, filter method or version the reader does not
    // support. In "/O not a string" the old string moves to /X, so the dictionary still parses and
    // the type of /O is what fails.
    struct {
        const char* name;
        std::string object;
        const char* message;
    } rows[] = {
        {"no /O", EditedDict(r4, "/O <437a5081ad2f78b3c6fbd1cda480e0e4bcc67fec8c3d98c096c624685bb89ebe>", ""),
         kMsgEncryptDict},
        {"/U of 16 bytes", EditedDict(r4, "0122456a91bae5134273a6db134c87c4>", ">"), kMsgEncryptDict},
        {"/Length not a multiple of 8", EditedDict(kR3, "/Length 128", "/Length 129"), kMsgEncryptDict},
        {"/Length above 128 bits", EditedDict(kR3, "/Length 128", "/Length 256"), kMsgEncryptDict},
        {"/Length below 40 bits", EditedDict(kR3, "/Length 128", "/Length 32"), kMsgEncryptDict},
        {"no /P", EditedDict(r4, "/P -4", ""), kMsgEncryptDict},
        {"/R 7", EditedDict(r4, "/R 4", "/R 7"), kMsgEncryptDict},
        {"/StmF names no crypt filter", EditedDict(r4, "/StmF /StdCF", "/StmF /Other"), kMsgEncryptDict},
        {"/O not a string", EditedDict(r4, "/O <437a", "/O /Name /X <437a"), kMsgEncryptDict},
        {"not a dictionary", "[1 2 3]", kMsgEncryptDict},
        {"dictionary cut short", "<< /Filter /Standard /O (abc", kMsgEncryptDict},
        {"another handler", EditedDict(r4, "/Filter /Standard", "/Filter /Adobe.PubSec"), kMsgEncryptMethod},
        {"unknown /CFM", EditedDict(r4, "/CFM /AESV2", "/CFM /Bogus"), kMsgEncryptMethod},
        {"AES-256 filter before V 5", EditedDict(r4, "/CFM /AESV2", "/CFM /AESV3"), kMsgEncryptMethod},
        {"/V 3", EditedDict(kR3, "/V 2", "/V 3"), kMsgEncryptMethod},
        {"R 5 with V 4", EditedDict(r4, "/R 4", "/R 5"), kMsgEncryptMethod},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TPDFAnalyst a;
        EXPECT_EQ(Open(a, Document(row.object)), row.message);
        EXPECT_TRUE(a.Failed());
        EXPECT_FALSE(a.Objects().PasswordRequired());
        // A count of -1 means that no document is held: the failed load has dropped the table it
        // had already read.
        EXPECT_EQ(a.Objects().ObjectCount(), -1);
        // Without the wide reading nothing of the dictionary is read.
        TPDFAnalyst classic;
        // The same damage does not stop the classic reading: the file opens and is known to be
        // encrypted, but its content counts as unreadable.
        EXPECT_EQ(Open(classic, Document(row.object), false), "");
        EXPECT_TRUE(classic.Objects().Encrypted());
        EXPECT_FALSE(classic.ContentReadable());
    }
    // /Encrypt naming an object that is not in the file.
    TPDFAnalyst a;
    // Object 99 lies past the table, so the reference resolves to nothing and is reported like a
    // damaged dictionary.
    const std::string missing = OnePageBuilder().StreamObj(7, "", "").Xref("/Root 1 0 R /Encrypt 99 0 R").Build();
    EXPECT_EQ(Open(a, missing), kMsgEncryptDict);
}

TEST(SecurityHandler, ThePasswordFlowTellsNeededFromWrongAndKeepsNoPassword) {
    const std::string doc = Document(kR4User);
    TPDFAnalyst a;
    // Loads directly instead of through Open, which would hide the type: callers can catch
    // EPasswordError apart from other failures.
    EXPECT_THROW(a.LoadFromStream(std::make_unique<TMemoryStream>(doc), {.WideReading = true}), EPasswordError);
    EXPECT_TRUE(a.Objects().PasswordRequired());
    EXPECT_EQ(Open(a, doc), kMsgPasswordNeeded);

    const std::string wrong = "wrong";
    EXPECT_EQ(Open(a, doc, true, &wrong), kMsgPasswordWrong);
    // Still set after a wrong password, so a caller can tell that another try with a different one
    // makes sense.
    EXPECT_TRUE(a.Objects().PasswordRequired());
    EXPECT_TRUE(a.Failed());

    // The loop variable is a std::string, not a const char*, because Open takes the address of
    // one. The same analyst is loaded again after its failures, which must leave nothing behind
    // that stops a good password.
    for (const std::string password : {"user", "owner"}) {
        EXPECT_EQ(Open(a, doc, true, &password), "") << password;
        EXPECT_TRUE(a.Objects().Encrypted());
        EXPECT_FALSE(a.Objects().PasswordRequired());
        // Ends the test if there is no handler, because the next check goes through the pointer.
        ASSERT_TRUE(a.Objects().Security());
        EXPECT_FALSE(a.Objects().Security()->FOpenedWithEmptyPassword);
        EXPECT_TRUE(a.ContentReadable());
        EXPECT_NO_THROW(TPDFQuarrier{&a.Objects()});
    }
    // The password served one load only.
    EXPECT_EQ(Open(a, doc), kMsgPasswordNeeded);

    // An inline dictionary in the trailer serves as well.
    TPDFAnalyst inlined;
    // kR4 stands in the trailer itself rather than in object 9. It opens with the empty password,
    // so none is passed.
    const std::string inlineDoc = OnePageBuilder()
                                      .StreamObj(7, "", "")
                                      .Xref(std::string("/Root 1 0 R /Encrypt ") + kR4 + " /ID [<" + kId0 + "><00>]")
                                      .Build();
    EXPECT_EQ(Open(inlined, inlineDoc), "");
    ASSERT_TRUE(inlined.Objects().Security());
    EXPECT_TRUE(inlined.Objects().Security()->FOpenedWithEmptyPassword);
}

// Any value of the dictionary may be an object of its own, the crypt
// filters and their dictionary included (qpdf opens such files); a
// reference to nothing is a damaged dictionary.
TEST(SecurityHandler, EveryValueOfTheDictionaryMayBeAReference) {
    // Builds a chain of references: /CF leads to object 10, whose /StdCF is filterRef. With "12 0
    // R" that reaches the real filter; with "99 0 R" it reaches nothing, while the rest of the
    // file stays the same.
    auto document = [](const std::string& filterRef) {
        std::string dict =
            EditedDict(kR6, "/CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >>", "/CF 10 0 R");
        dict = EditedDict(dict, "/Length 256", "/Length 13 0 R");
        dict = EditedDict(dict, "/V 5", "/V 14 0 R");
        dict = EditedDict(dict, "/StmF /StdCF", "/StmF 15 0 R");
        return OnePageBuilder()
            .StreamObj(7, "", "")
            .Obj(9, dict)
            .Obj(10, "<< /StdCF " + filterRef + " >>")
            .Obj(12, "<< /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >>")
            .Obj(13, "256")
            .Obj(14, "5")
            .Obj(15, "/StdCF")
            .Xref(kTrailer)
            .Build();
    };
    TPDFAnalyst a;
    ASSERT_EQ(Open(a, document("12 0 R")), "");
    ASSERT_TRUE(a.Objects().Security());
    EXPECT_TRUE(a.Objects().Security()->FOpenedWithEmptyPassword);
    // 256 can be had from object 13 alone, as the dictionary now holds a reference for /Length;
    // likewise the method below is reached through objects 15, 10 and 12.
    EXPECT_EQ(a.Objects().Security()->KeyBits(), 256);
    EXPECT_EQ(a.Objects().Security()->StreamMethod(), TCryptMethod::AESV3);
    EXPECT_EQ(a.Pages().PageCount(), 1);
    TPDFAnalyst missing;
    EXPECT_EQ(Open(missing, document("99 0 R")), kMsgEncryptDict);
}

// Only embedded files encrypted: strings and streams in the clear, the
// crypt filter named by /EFF alone. The pages and fonts need no password;
// the classic reader still refuses every encrypted file.
TEST(SecurityHandler, OnlyAttachmentsEncryptedOpensWithoutPassword) {
    // Starts from kR4User because its user password is not empty: if the document opens without
    // one, the reader did not need it.
    std::string dict = EditedDict(kR4User, "/StmF /StdCF /StrF /StdCF", "/StmF /Identity /StrF /Identity /EFF /StdCF");
    dict = EditedDict(dict, "/AuthEvent /DocOpen", "/AuthEvent /EFOpen");
    const std::string doc = OnePageBuilder().StreamObj(7, "", "").Obj(8, "(plain)").Obj(9, dict).Xref(kTrailer).Build();
    TPDFAnalyst a;
    ASSERT_EQ(Open(a, doc), "");
    EXPECT_TRUE(a.Objects().Encrypted());
    EXPECT_TRUE(a.ContentReadable());
    EXPECT_FALSE(a.Objects().PasswordRequired());
    // Object 8 was written in the clear, so it would come out garbled if the reader decrypted
    // strings in spite of /Identity.
    EXPECT_EQ(a.Objects().ReadObject(8).Value.Text(), "plain");
    EXPECT_EQ(a.Pages().PageCount(), 1);
    TPDFAnalyst classic;
    EXPECT_EQ(Open(classic, doc, false), "");
    EXPECT_FALSE(classic.ContentReadable());
    // With DocOpen filters the same dictionary still asks for the password.
    TPDFAnalyst locked;
    // The counterpart: the unedited dictionary must still be refused, so the success above comes
    // from the edited filters and event.
    EXPECT_EQ(Open(locked, Document(kR4User)), kMsgPasswordNeeded);
}

// AES data is a 16-byte IV followed by whole 16-byte blocks, the last one padded. The lengths test
// this rule: 15 has no full IV, 16 has no data, 33 leaves one byte over, and 32 is well formed but
// decrypts to padding that does not hold.
TEST(SecurityHandler, StreamDataThatDoesNotDecryptGivesNothing) {
    const std::pair<const char*, std::string> cases[] = {
        {"shorter than one block", std::string(15, 'x')},
        {"only the IV", std::string(16, 'x')},
        {"not whole blocks", std::string(33, 'x')},
        {"bad padding", std::string(32, '\x11')},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        TPDFAnalyst a;
        // The damaged stream does not keep the document from opening: kR4 accepts the empty
        // password, and the font program is read later.
        ASSERT_EQ(Open(a, Document(kR4, data)), "");
        TPDFQuarrier quarrier(&a.Objects());
        const auto record = quarrier.DecodeFont("/F1", 5);
        // The record describes the font as embedded and free of error because the descriptor names
        // a program; that the program is unusable shows in the extraction, which yields no bytes.
        EXPECT_FALSE(record->FError);
        EXPECT_TRUE(record->FEmbedded);
        TMemoryStream program;
        quarrier.ExtractFontFile(program, record->FFontFileID);
        EXPECT_EQ(program.Size(), 0);
    }
}

// A /Length past the file, in range or past 32 bits (2^32 + 16 is the
// data's own length in its low bits): unfiltered data gives nothing,
// filtered data fails to read, as without encryption.
TEST(SecurityHandler, StreamLengthsPastTheFile) {
    for (const std::string filter : {"", "/Filter /FlateDecode "}) {
        // The lengths are strings so that they reach the file digit for digit. 2147483648 is one
        // more than a signed 32-bit integer holds, and the last is the largest signed 64-bit
        // value, where adding an offset would overflow.
        for (const std::string length : {"1000000", "2147483648", "4294967312", "9223372036854775807"}) {
            SCOPED_TRACE(filter + length);
            TPDFAnalyst a;
            ASSERT_EQ(Open(a, OnePage()
                                  .StreamObj(7, filter + "/Length " + length, std::string(16, 'x'))
                                  .Obj(9, kR4)
                                  .Xref(kTrailer)
                                  .Build()),
                      "");
            TPDFQuarrier quarrier(&a.Objects());
            TMemoryStream program;
            if (filter.empty())
                EXPECT_NO_THROW(quarrier.ExtractFontFile(program, 7));
            else
                EXPECT_THROW(quarrier.ExtractFontFile(program, 7), EReadError);
            // Holds for both outcomes: the call that throws must not leave part of its data in the
            // output either.
            EXPECT_EQ(program.Size(), 0);
        }
    }
}

}  // namespace
