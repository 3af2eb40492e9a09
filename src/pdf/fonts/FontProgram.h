#pragma once
// A look inside an embedded font program: what kind it says it is (the
// descriptor key and the stream's subtype), what its first bytes make it,
// how many glyphs it holds and whether they all load. FreeType reads the
// program; nothing here parses a font format itself. Asked for on demand:
// a plain listing never extracts a program.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/PDFQuarrier.h"

namespace pq {

enum class TProgramKind { None, Type1, TrueType, Type1C, CIDFontType0C, OpenType, Unknown };

// The kind's name as a descriptor or stream subtype spells it ("Type1C");
// "" for None, "unknown" for Unknown.
const char* ProgramKindName(TProgramKind kind);

enum class TProgramError {
    None,
    NoReference,    // embedded, but the descriptor names no valid stream
    NoData,         // the stream decodes to no bytes at all
    NotWhole,       // the data is cut, damaged or in a filter not read: it did not decode to its end
    Unreadable,     // FreeType cannot open it
    DamagedGlyph,   // a glyph does not load
    TooManyGlyphs,  // more glyphs than any embedded font has: not checked
};

// A stable key for reports ("not-whole"); "" for None.
const char* ProgramErrorName(TProgramError error);

struct TFontProgramFacts {
    // Declared: by the descriptor key and the stream's subtype. Found: by
    // the first bytes, a CFF program told CID-keyed or not by FreeType.
    TProgramKind Declared = TProgramKind::None;
    TProgramKind Found = TProgramKind::None;
    bool Mismatch = false;
    int64_t Glyphs = -1;  // -1: not counted
    TProgramError Error = TProgramError::None;
    int32_t BadGlyph = -1;  // the first glyph that failed to load
    // The embedding licence's bits (OS/2 fsType); -1 when the program
    // says nothing of it or was not read.
    int32_t FSType = -1;
    // A program that a print run cannot trust.
    bool Bad() const { return Error != TProgramError::None || Mismatch; }
    // The kind to tell: the declared one, or the found one where the
    // declaration names no kind this reader knows.
    TProgramKind Shown() const { return Declared == TProgramKind::Unknown ? Found : Declared; }
};

// What a program's licence lets a document do with it, by its fsType bits.
enum class TLicence {
    Unknown,       // the program says nothing of it
    Installable,   // anything, installing it included
    Restricted,    // not to be embedded at all
    PreviewPrint,  // embedded for viewing and printing, the document read-only
    Editable,      // embedded, the document editable
};
TLicence LicenceOf(int32_t fsType);
// "installable", "restricted", "preview-print", "editable"; "" for Unknown.
const char* LicenceName(TLicence licence);
// The two further bits: the program may only be embedded whole; only its
// bitmaps may be embedded, not its outlines.
bool NoSubsetting(int32_t fsType);
bool BitmapOnly(int32_t fsType);

// The kind a descriptor key ("FontFile2", no slash) and, for "FontFile3",
// the stream's subtype ("/Type1C", slash included) declare.
TProgramKind DeclaredKind(const std::string& key, const std::string& subtype);
// The kind by the first bytes alone; a CFF program reads as Type1C.
TProgramKind KindByFirstBytes(std::string_view data);
// Whether bytes of the found kind may stand under the declared one.
bool KindsAgree(TProgramKind declared, TProgramKind found);

// The program's bytes as extracted, with what the extraction found.
struct TFontProgram {
    std::string Data;
    TFontFileInfo Info;
    TProgramKind Declared = TProgramKind::None;
};
// The record's program; empty Data when there is none to read.
TFontProgram ExtractFontProgram(TPDFQuarrier& quarrier, const TPDFFontResource& record);

// The licence bits (FSType) of the record's program alone, its glyphs not
// loaded: -1 without a program, or for one that states none or does not
// open.
int32_t InspectLicence(TPDFQuarrier& quarrier, const TPDFFontResource& record);

// The facts of a program's bytes.
TFontProgramFacts InspectProgramData(const std::string& data, TProgramKind declared, bool whole);
// The facts of the record's program: Declared None for a font without one.
// keep, when given, receives the program as extracted (for drawing it).
TFontProgramFacts InspectFontProgram(TPDFQuarrier& quarrier, const TPDFFontResource& record,
                                     TFontProgram* keep = nullptr);

// InspectFontProgram in two steps, so that the second may run on another
// thread: the program read from the file, which needs the document, then
// its bytes decoded and looked into, which need nothing else.
struct TProgramReading {
    bool Read = false;  // false: Facts tell all, there is nothing to look into
    TFontProgram Program;
    TEncodedData Encoded;  // Program's data while it is still to be decoded
    TFontProgramFacts Facts;
};
TProgramReading ReadProgramToInspect(TPDFQuarrier& quarrier, const TPDFFontResource& record);
// Decodes the program in place first.
TFontProgramFacts InspectReadProgram(TProgramReading& reading);
// Loads the font library that looking into a program needs, if it is not
// yet; throws as InspectReadProgram would when it cannot be loaded.
void RequireFontLibrary();
// Whether it can be, without throwing.
bool FontLibraryLoads();

// The file name extension for a saved program of that kind: ".pfb" for a
// Type 1 program in segments, ".pfa" for one as PDF stores it, ".cff",
// ".otf", ".ttf"; "" when the kind is not known.
std::string ProgramExtension(TProgramKind found, std::string_view data);

// A program's glyphs as gray images, drawn by FreeType at a pixel size.
class TGlyphRenderer {
public:
    // The renderer keeps its own copy of the bytes. Ok() is false when
    // FreeType cannot open them.
    explicit TGlyphRenderer(std::string data);
    ~TGlyphRenderer();
    TGlyphRenderer(const TGlyphRenderer&) = delete;
    TGlyphRenderer& operator=(const TGlyphRenderer&) = delete;

    bool Ok() const;
    int32_t GlyphCount() const;

    struct TBitmap {
        int32_t Width = 0;
        int32_t Height = 0;
        int32_t Left = 0;           // from the pen position to the image's left edge
        int32_t Top = 0;            // from the baseline up to the image's top edge
        std::vector<uint8_t> Gray;  // Width * Height, 0 blank to 255 ink
    };
    // False when the glyph does not load or render; an empty glyph (a
    // space) gives true and a 0 x 0 image.
    bool Render(int32_t glyph, int32_t pixelSize, TBitmap& bitmap);
    // True for a glyph without an outline (a space, a hole in a subset),
    // or one that does not load; loaded unscaled, not drawn.
    bool Empty(int32_t glyph);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// A program's glyphs as a text layer looks them up: through a cmap
// subtable, the program's own encoding, a glyph name or a CID, with their
// advances and names. Glyphs are glyph indexes of the program throughout;
// a CID-keyed program's CIDs are turned into them through its charset.
class TProgramGlyphs {
public:
    // Keeps its own copy of the bytes. Ok() is false when FreeType cannot
    // open them.
    explicit TProgramGlyphs(std::string data);
    ~TProgramGlyphs();
    TProgramGlyphs(const TProgramGlyphs&) = delete;
    TProgramGlyphs& operator=(const TProgramGlyphs&) = delete;

    bool Ok() const;
    bool CidKeyed() const;
    // TrueType or OpenType: looked up through cmap subtables.
    bool IsSfnt() const;
    int32_t GlyphCount() const;
    bool HasCmap(int32_t platform, int32_t encoding) const;
    // 0 when the subtable is absent or does not map code.
    int32_t CmapGlyph(int32_t platform, int32_t encoding, uint32_t code) const;
    // Through a Type 1 or CFF program's own encoding; 0 when it maps none.
    int32_t BuiltInGlyph(uint32_t code) const;
    bool HasGlyphNames() const;
    // -1 when the program has no glyph of that name.
    int32_t NameGlyph(const std::string& name) const;
    std::string GlyphName(int32_t glyph) const;
    // -1 when the charset holds no such CID (or the program is not
    // CID-keyed).
    int32_t CidGlyph(uint32_t cid) const;
    // The CIDs of a CID-keyed program, ascending.
    std::vector<uint32_t> Cids() const;
    // The glyph's advance in units of 1/1000 em; none when it does not load.
    std::optional<double> Advance(int32_t glyph) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

}  // namespace pq
