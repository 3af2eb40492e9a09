#pragma once
// Every reader built on a document's objects must refuse, at construction,
// what it cannot read from; the readers share these cases so none of them
// lags behind when a new kind of unreadable document is added.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PdfBuilder.h"
#include "document/PDFAnalyst.h"
#include "syntax/Exceptions.h"
#include "syntax/Stream.h"
#include "syntax/Texts.h"

namespace pqtest {

template <class Reader>
void ExpectRefusesMissingFailedAndEncryptedDocuments() {
    using namespace pq;
    try {
        Reader r(nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kMsgNilAnalyst);
    }
    for (const bool encrypted : {true, false}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "failed");
        // An encrypted file, which the classic reading opens without its
        // key, and a file that does not open.
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R >>")
            .Xref("/Root 1 0 R /Encrypt << /Filter /Standard >>");
        TPDFAnalyst analyst;
        try {
            analyst.LoadFromStream(std::make_unique<TMemoryStream>(encrypted ? b.Build() : std::string("%PDF")));
        } catch (const Exception&) {
        }
        ASSERT_EQ(analyst.Objects().Encrypted(), encrypted);
        ASSERT_EQ(analyst.Failed(), !encrypted);
        try {
            Reader r(&analyst.Objects());
            FAIL();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), kMsgUnsupportedDoc);
        }
    }
}

}  // namespace pqtest
