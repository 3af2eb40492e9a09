#include "FuzzContent.h"

#include <string>
#include <string_view>
#include <vector>

#include "PdfBuilder.h"
#include "content/CMap.h"
#include "content/ContentReader.h"
#include "content/GlyphFacts.h"
#include "syntax/Exceptions.h"

namespace pqfuzz {

namespace {

// Operators one input may run through the reader alone: a run of a few
// kilobytes stays far below, a loop that stops advancing does not.
constexpr size_t kMaxOperators = size_t{1} << 20;

void ReadContent(std::string_view bytes) {
    pq::TContentReader reader{std::string(bytes)};
    std::string op;
    std::vector<pq::TOperand> operands;
    size_t count = 0;
    while (reader.Next(op, operands)) {
        // An inline image's dictionary keeps keys and values alike.
        const size_t most = op == "BI" ? 2 * pq::kMaxOperands : pq::kMaxOperands;
        if (op.empty() || operands.size() > most || ++count > kMaxOperators) __builtin_trap();
        for (const pq::TOperand& operand : operands)
            if (operand.Items.size() > pq::kMaxArrayItems) __builtin_trap();
    }
}

void ReadCMap(std::string_view text) {
    pq::TCMap cmap;
    // Its own text is its base: a chain that names itself must end.
    cmap.Parse(text, [&](const std::string&) { return std::optional<std::string>(std::string(text)); });
    for (size_t pos = 0; pos < text.size();) {
        uint32_t code = 0;
        const int32_t length = cmap.NextCode(text, pos, code);
        if (length < 1 || length > 4 || pos + static_cast<size_t>(length) > text.size()) __builtin_trap();
        cmap.Cid(code, length);
        cmap.Unicode(code, length);
        pos += static_cast<size_t>(length);
    }
}

// The bytes as the content of a page that holds a font of each kind, a
// form drawing itself and the page's content again, and a Type 3 font
// whose glyph draws the page's content too.
void RunPage(std::string_view bytes) {
    pqtest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3,
             "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 8 0 R >> /XObject << "
             "/X1 9 0 R >> /ExtGState << /G1 10 0 R >> >> /Contents 4 0 R >>")
        .StreamObj(4, "", std::string(bytes))
        .Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [1 /a /uni0041] >> >>")
        .Obj(6, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /90ms-RKSJ-V /DescendantFonts [7 0 R] >>")
        .Obj(7, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /W [1 [500] 10 20 700] >>")
        .Obj(8,
             "<< /Type /Font /Subtype /Type3 /CharProcs << /a 4 0 R >> /Encoding << /Differences [0 /a] >> "
             "/Resources << /Font << /F1 5 0 R >> >> >>")
        .StreamObj(9, "/Subtype /Form /Resources << /XObject << /X1 9 0 R >> /Font << /F1 5 0 R >> >>",
                   std::string(bytes) + " /X1 Do")
        .Obj(10, "<< /Font [6 0 R 9] /SMask << /G 9 0 R >> >>")
        .Xref("/Root 1 0 R");
    const auto analyst = pqtest::Open(b.Build());
    pq::TGlyphScope scope;
    scope.Limits.MaxOperatorsPerPage = 1 << 16;
    pq::CollectGlyphFacts(analyst->Objects(), analyst->Pages(), scope);
}

}  // namespace

void FuzzContent(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 3) {
            case 0:
                ReadContent(bytes);
                break;
            case 1:
                ReadCMap(bytes);
                break;
            default:
                RunPage(bytes);
                break;
        }
    } catch (const pq::Exception&) {
    }
}

}  // namespace pqfuzz
