// The object source by itself, without the document above it: it opens the
// bytes it is given, resolves references, and forgets a document that fails.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PdfBuilder.h"
#include "objects/PDFObjectSource.h"
#include "syntax/Exceptions.h"

using namespace pq;
using pqtest::PdfBuilder;

namespace {

// Opens bytes as the façade does: header, then tables.
void OpenSource(TPDFObjectSource& source, const std::string& bytes, bool wide = false) {
    source.TakeOptions({.WideReading = wide});
    source.Attach(std::make_unique<TMemoryStream>(bytes));
    std::string version;
    source.ReadHeader(version);
    source.ReadTables();
    source.ForgetPassword();
}

// A value as the cases below write it: an integer's digits, "n R", the
// keys of a dictionary that kept their values in "<<>>", "" for null.
std::string SourceValueText(const TPDFObject& value) {
    if (value.IsInteger()) return std::to_string(value.IntegerValue());
    if (value.IsReference()) return std::to_string(value.ObjectNumber()) + " R";
    if (!value.IsDictionary()) return value.IsNull() ? "" : "?";
    std::string text = "<<";
    for (const auto& [key, item] : value.Entries())
        if (!item.IsNull()) text += key;
    return text + ">>";
}

}  // namespace

TEST(ObjectSourceResolve, FollowsOneReferenceToAnObjectOfTheFile) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Obj(3, "<< /A 1 /B 2 >>")
        .Obj(4, "3 0 R")
        .Obj(5, "")
        .Free(6)
        .Xref("/Root 1 0 R");
    TPDFObjectSource source;
    OpenSource(source, b.Build());
    static const TKeySet kA = {"/A"};
    struct Case {
        const char* name;
        TPDFObject value;
        const TKeySet* keys;
        const char* expected;  // "" for null
    } cases[] = {
        {"a direct value stays", TPDFObject::Integer(7), nullptr, "7"},
        {"a dictionary, every key", TPDFObject::Reference(3, 0), nullptr, "<</A/B>>"},
        {"a dictionary, the keys asked for", TPDFObject::Reference(3, 0), &kA, "<</A>>"},
        {"one step only", TPDFObject::Reference(4, 0), nullptr, "3 R"},
        {"an object that does not parse", TPDFObject::Reference(5, 0), nullptr, ""},
        {"a free entry", TPDFObject::Reference(6, 0), nullptr, ""},
        {"the free list's head", TPDFObject::Reference(0, 0), nullptr, ""},
        {"past the table", TPDFObject::Reference(99, 0), nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SourceValueText(source.Resolve(c.value, c.keys)), c.expected) << c.name;
    }
}

TEST(ObjectSourceOpen, AFailingOpenTellsItsOwnerWhatItFoundThenForgetsTheDocument) {
    // The trailer names an encryption dictionary that is not there: the
    // wide reading fails on it after the table was read.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .Xref("/Root 1 0 R /Encrypt 9 0 R /ID [(a) (a)]");
    TPDFObjectSource source;
    bool encrypted = false;
    int32_t objects = -1;
    source.SetOnFail([&] {
        encrypted = source.Encrypted();
        objects = source.ObjectCount();
    });
    try {
        OpenSource(source, b.Build(), true);
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), TErrorCode::EncryptDict);
    }
    EXPECT_TRUE(encrypted);
    EXPECT_EQ(objects, 3);
    EXPECT_EQ(source.Stream(), nullptr);
    EXPECT_FALSE(source.Encrypted());
    EXPECT_EQ(source.ObjectCount(), -1);
    EXPECT_FALSE(source.HasOffset(1));
}

TEST(ObjectSourceObjectStreams, EachObjectIsReadWhereItLiesAndEndsWhereTheNextBegins) {
    // An object stream marks no end of its objects: a value cut short by
    // the next object, or by the stream's end, is an object that does not
    // read (as in the file, where "endobj" follows), never a read past the
    // end of the data; and a "stream" that begins the next object makes no
    // stream of a dictionary.
    PdfBuilder b("1.5");
    b.ObjStm(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                  {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                  {3, "<< /A [1 2"},
                  {4, "<< /Length 3 >>"},
                  {5, "stream\nabc\nendstream"},
                  {6, "<< /C"}})
        .XrefStream(11, "/Root 1 0 R");
    TPDFObjectSource source;
    OpenSource(source, b.Build(), true);
    EXPECT_EQ(source.ObjectStreamCount(), 1);
    EXPECT_TRUE(source.ReadObjectValue(3).IsNull());
    const TIndirectObject four = source.ReadObject(4);
    EXPECT_EQ(four.Number, 4);
    EXPECT_EQ(four.DataStart, -1);
    EXPECT_EQ(source.LengthValue(four.Value.Get("/Length")), 3);
    EXPECT_TRUE(source.ReadObjectValue(6).IsNull());
    // Its text as the file would hold it, header and "endobj" included.
    const std::string text = "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\n\nendobj";
    EXPECT_EQ(source.GetObjectStream(2)->Data(), text + "\n");
    EXPECT_EQ(source.GetObjectSize(2), static_cast<int64_t>(text.size()));
}
