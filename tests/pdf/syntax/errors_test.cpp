// Errors carry a code beside their text, so that callers tell them apart
// without comparing code page 932 bytes; the text itself stays as it was.

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <set>
#include <stdexcept>
#include <string>

#include "PdfBuilder.h"
#include "document/PDFAnalyst.h"
#include "fonts/PDFQuarrier.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

using namespace pq;

// Each row of kErrorTexts is built into an EReadError, by code alone or with one sample value if
// the text is a format. Code, message, raw text and name must then match the row, so a new row is
// covered without a change here.
TEST(ErrorCodes, EveryMessageHasItsOwnCodeAndName) {
    std::set<std::string> names;
    for (const TErrorText& entry : kErrorTexts) {
        // A format's value goes where printf would put it.
        std::string message = entry.Text;
        // Looked up in the raw text, because filling removes the placeholder. It also picks the
        // sample value: a format with %s gets "doc.pdf", one without it gets 12.
        const bool text = std::string(entry.Text).find("%s") != std::string::npos;
        if (entry.Format) {
            char filled[256];
            if (text)
                std::snprintf(filled, sizeof filled, entry.Text, "doc.pdf");
            else
                std::snprintf(filled, sizeof filled, entry.Text, 12);
            message = filled;
        }
        const EReadError e = !entry.Format ? EReadError(entry.Code)
                             : text        ? EReadError(entry.Code, TErrorValue("doc.pdf"))
                                           : EReadError(entry.Code, TErrorValue(12));
        EXPECT_EQ(e.Code(), entry.Code) << entry.Name;
        EXPECT_EQ(std::string(e.what()), message) << entry.Name;
        // ErrorText gives the text unfilled, so a format still shows its placeholder here, while
        // what() holds the value.
        EXPECT_STREQ(ErrorText(entry.Code), entry.Text) << entry.Name;
        EXPECT_STREQ(ErrorCodeName(entry.Code), entry.Name);
        // insert reports false for a name already in the set, so two rows sharing a name fail
        // here.
        EXPECT_TRUE(names.insert(entry.Name).second) << entry.Name;
    }
    // A text of the thrower's own keeps the code it was given, whatever it
    // reads like.
    const Exception own(TErrorCode::LockedFile, std::string("out.bin\n") + kMsgLockedFile);
    EXPECT_EQ(own.Code(), TErrorCode::LockedFile);
    EXPECT_EQ(own.Message(), std::string("out.bin\n") + kMsgLockedFile);
    EXPECT_EQ(Exception(TErrorCode::None, std::string(kMsgObjectRead)).Code(), TErrorCode::None);
    EXPECT_STREQ(ErrorText(TErrorCode::None), "");
    EXPECT_STREQ(ErrorCodeName(TErrorCode::None), "none");
}

TEST(ErrorCodes, CarryTheObjectOrOffsetWhereTheReaderKnowsIt) {
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, "<< /Type /Page /Parent 2 0 R >>");
    b.Xref("/Root 1 0 R");
    // /Prev will hold the offset of the very table it belongs to, so following it leads back to a
    // table already read.
    const std::string self = std::to_string(b.LastXrefOffset());
    std::string pdf = b.Build();
    // 11 is the length of "/Root 1 0 R", which none of the three objects contains, so the trailer
    // is what gets changed. The trailer follows the objects and the table, so their offsets stay
    // right.
    pdf.replace(pdf.find("/Root 1 0 R"), 11, "/Root 1 0 R /Prev " + self);

    TPDFAnalyst looping;
    try {
        looping.LoadFromFile(pqtest::WriteTemp("loop.pdf", pdf));
        FAIL() << "the loop was not seen";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), TErrorCode::XrefLoop);
        EXPECT_EQ(e.Offset(), b.LastXrefOffset());
        // -1 stands for not known: the loop has a place in the file but no object, and the index
        // error below is the reverse.
        EXPECT_EQ(e.Object(), -1);
    }

    TPDFAnalyst a;
    a.LoadFromFile(pqtest::WriteTemp("good.pdf", b.Build()));
    try {
        a.Objects().CheckObjectNumber(9);
        FAIL() << "object 9 is outside the table";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Code(), TErrorCode::Index);
        EXPECT_EQ(e.Object(), 9);
        EXPECT_EQ(e.Offset(), -1);
    }
}

TEST(ErrorCodes, NameTheObjectWhereThePageTreeFails) {
    struct Case {
        const char* name;
        const char* pages;  // object 2
        const char* page;   // object 3
        TErrorCode code;
        int32_t object;
    };
    // In the first row node 2 lists itself as a kid, so the way down returns to 2. In the second
    // the kid is in order but page 3 names itself as /Parent, so the way up never leaves 3.
    const Case cases[] = {
        {"a node among its own kids", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R >>",
         TErrorCode::PageTreeLoop, 2},
        {"a page its own parent", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 3 0 R >>",
         TErrorCode::ParentLoop, 3},
    };
    for (const Case& c : cases) {
        pqtest::PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>").Obj(2, c.pages).Obj(3, c.page).Xref("/Root 1 0 R");
        TPDFAnalyst a;
        try {
            a.LoadFromFile(pqtest::WriteTemp("tree.pdf", b.Build()));
            // ADD_FAILURE lets the remaining rows run, where FAIL would leave the test.
            ADD_FAILURE() << c.name << ": opened";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Code(), c.code) << c.name;
            EXPECT_EQ(e.Object(), c.object) << c.name;
        }
    }
}

TEST(ErrorCodes, ACaughtErrorKeepsItsIdentity) {
    // The arguments are code, object and offset; two different numbers make a swap show.
    const TErrorIdentity own = IdentityOf(Exception(TErrorCode::XrefLoop, 7, 1234));
    EXPECT_EQ(own.Code, TErrorCode::XrefLoop);
    EXPECT_EQ(own.Object, 7);
    EXPECT_EQ(own.Offset, 1234);
    EXPECT_EQ(IdentityOf(std::bad_alloc()).Code, TErrorCode::OutOfMemory);
    // A code is given where an error is thrown, never found from a text.
    EXPECT_EQ(IdentityOf(std::runtime_error(kMsgNoEof)).Code, TErrorCode::None);
    const TErrorIdentity other = IdentityOf(std::runtime_error("vector::reserve"));
    EXPECT_EQ(other.Code, TErrorCode::None);
    EXPECT_EQ(other.Object, -1);
}
