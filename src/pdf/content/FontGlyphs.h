#pragma once
// From a shown code to the glyph a font draws for it: the code's CID, the
// program's glyph, its name, its Unicode text and its two widths, the one
// the font dictionary declares and the one the program holds. Simple fonts
// go through their encoding (built-in tables, /Differences) and, for
// TrueType programs, the cmap subtables; composite fonts through their
// CMap, /CIDToGIDMap or the program's charset. FreeType reads the programs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/CMap.h"
#include "content/GlyphNames.h"
#include "fonts/FontProgram.h"
#include "fonts/PDFQuarrier.h"
#include "objects/PDFObjectSource.h"

namespace pq {

struct TGlyphInfo {
    uint32_t Code = 0;
    int32_t CodeLength = 1;
    int64_t Cid = -1;    // composite fonts only
    int32_t Glyph = -1;  // the program's glyph index; -1: none told
    std::string Name;    // the glyph's name, where the font or program gives one
    std::u32string Unicode;
    std::optional<double> DeclaredWidth;
    std::optional<double> ProgramWidth;
    // The embedded program holds the glyph; always true for a font
    // without a program, which a missing glyph cannot be told of.
    bool Present = true;
    // The code draws the .notdef glyph by the font's own mapping.
    bool Notdef = false;
    bool WidthMismatch() const;
    bool NoUnicode() const;
};

class TFontGlyphs {
public:
    // dict: the font dictionary. Sub-objects that do not read leave their
    // part out; nothing here throws on the file's data.
    TFontGlyphs(TPDFObjectSource& objects, TPDFQuarrier& quarrier, const TPDFObject& dict);
    ~TFontGlyphs();

    const std::string& Subtype() const { return FSubtype; }
    bool Composite() const { return FComposite; }
    bool Type3() const { return FSubtype == "/Type3"; }
    bool Embedded() const { return FProgram != nullptr; }
    bool Vertical() const { return FCodes.WMode() == 1; }
    // The code starting at bytes[pos], its length returned.
    int32_t NextCode(std::string_view bytes, size_t pos, uint32_t& code) const;
    TGlyphInfo Describe(uint32_t code, int32_t length) const;
    // The program is CID-keyed: FreeType loads its glyphs by CID.
    bool ProgramCidKeyed() const { return FProgram && FProgram->CidKeyed(); }
    // The embedded program's own name of a glyph; empty when it names none.
    std::string ProgramGlyphName(int32_t glyph) const { return FProgram ? FProgram->GlyphName(glyph) : std::string(); }
    // A subset's /CharSet or /CIDSet that does not list exactly the
    // program's glyphs; none when the font has neither or no program.
    std::optional<bool> CharsetIncomplete() const { return FCharsetIncomplete; }

private:
    TPDFObjectSource& FObjects;
    TPDFQuarrier& FQuarrier;
    std::string FSubtype;
    std::string FCidSubtype;  // a composite font's descendant
    bool FComposite = false;
    bool FSymbolic = false;
    bool FExplicitEncoding = false;  // /Encoding names a base or differences
    bool FNamedLatin = false;        // /Encoding names MacRoman or WinAnsi
    // Simple fonts: each code's glyph name from the encoding; empty where
    // none is given (the program's own encoding then decides).
    std::vector<std::string> FNames;
    int32_t FFirstChar = 0;
    std::vector<std::optional<double>> FWidths;
    std::optional<double> FMissingWidth;
    // Composite fonts.
    TCMap FCodes;
    double FDefaultWidth = 1000;
    std::unordered_map<uint32_t, double> FCidWidths;
    bool FIdentityGlyphs = true;
    std::string FCidToGid;
    std::unique_ptr<TCMap> FToUnicode;
    // Without ToUnicode, a predefined CMap of one of Adobe's CJK
    // collections gives each CID's Unicode through the collection's table.
    std::shared_ptr<const std::vector<char32_t>> FCidUnicode;
    std::unique_ptr<TProgramGlyphs> FProgram;
    std::vector<std::string> FCharProcNames;
    std::optional<bool> FCharsetIncomplete;

    TPDFObject Resolve(const TPDFObject& value) const;
    std::string StreamData(const TPDFObject& value) const;
    void ReadSimple(const TPDFObject& dict);
    void ReadEncoding(const TPDFObject& value);
    void ReadComposite(const TPDFObject& dict);
    void ReadCMap(const TPDFObject& value, int32_t depth);
    void ReadWidths(const TPDFObject& w);
    void ReadDescriptor(const TPDFObject& value);
    void CheckCharset(const TPDFObject& descriptor);
    int32_t SimpleGlyph(uint32_t code, const std::string& name, bool& notdef) const;
    int32_t TrueTypeGlyph(uint32_t code, const std::string& name) const;
};

}  // namespace pq
