#include "fonts/FontProgram.h"

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "fonts/LibraryEntry.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

namespace {

// Glyph indexes of TrueType, OpenType and CFF programs are 16-bit, so no
// embedded program holds more; a count beyond it is a hostile or broken
// header, and loading that many glyphs would only cost time.
constexpr int64_t kMaxGlyphs = 65536;

// The largest glyph image the preview asks for, in pixels: a bound on the
// bitmap a damaged program could make FreeType draw.
constexpr int32_t kMaxPixelSize = 512;

bool StartsWith(std::string_view data, std::string_view prefix) {
    return data.size() >= prefix.size() && data.compare(0, prefix.size(), prefix) == 0;
}

// FreeType's entries, found when a program is first read. A listing reads
// none (the look inside a program is asked for), and linking the library
// made every run load it with libpng and brotli, a twentieth of the run of
// a 3,000-page listing. The names' types are FreeType's own declarations.
struct TFreeType {
    decltype(&FT_Init_FreeType) Init;
    decltype(&FT_Done_FreeType) Done;
    decltype(&FT_New_Memory_Face) NewMemoryFace;
    decltype(&FT_Done_Face) DoneFace;
    decltype(&FT_Get_CID_Is_Internally_CID_Keyed) GetCidIsInternallyCidKeyed;
    decltype(&FT_Get_Font_Format) GetFontFormat;
    decltype(&FT_Load_Sfnt_Table) LoadSfntTable;
    decltype(&FT_Get_Sfnt_Table) GetSfntTable;
    decltype(&FT_Load_Glyph) LoadGlyph;
    decltype(&FT_Set_Pixel_Sizes) SetPixelSizes;
    decltype(&FT_Get_FSType_Flags) GetFSTypeFlags;
    // The text layer's look-ups (TProgramGlyphs).
    decltype(&FT_Get_Char_Index) GetCharIndex;
    decltype(&FT_Set_Charmap) SetCharmap;
    decltype(&FT_Get_Name_Index) GetNameIndex;
    decltype(&FT_Get_Glyph_Name) GetGlyphName;
    decltype(&FT_Get_CID_From_Glyph_Index) GetCidFromGlyphIndex;
};

std::optional<TFreeType> LoadFreeType() {
    // By the name its packages have carried since FreeType 2.0; the
    // library stays loaded for the rest of the run.
    void* library = ::dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    TFreeType ft{};
    if (FindEntry(library, "FT_Init_FreeType", ft.Init) && FindEntry(library, "FT_Done_FreeType", ft.Done) &&
        FindEntry(library, "FT_New_Memory_Face", ft.NewMemoryFace) && FindEntry(library, "FT_Done_Face", ft.DoneFace) &&
        FindEntry(library, "FT_Get_CID_Is_Internally_CID_Keyed", ft.GetCidIsInternallyCidKeyed) &&
        FindEntry(library, "FT_Get_Font_Format", ft.GetFontFormat) &&
        FindEntry(library, "FT_Load_Sfnt_Table", ft.LoadSfntTable) &&
        FindEntry(library, "FT_Get_Sfnt_Table", ft.GetSfntTable) && FindEntry(library, "FT_Load_Glyph", ft.LoadGlyph) &&
        FindEntry(library, "FT_Set_Pixel_Sizes", ft.SetPixelSizes) &&
        FindEntry(library, "FT_Get_FSType_Flags", ft.GetFSTypeFlags) &&
        FindEntry(library, "FT_Get_Char_Index", ft.GetCharIndex) &&
        FindEntry(library, "FT_Set_Charmap", ft.SetCharmap) &&
        FindEntry(library, "FT_Get_Name_Index", ft.GetNameIndex) &&
        FindEntry(library, "FT_Get_Glyph_Name", ft.GetGlyphName) &&
        FindEntry(library, "FT_Get_CID_From_Glyph_Index", ft.GetCidFromGlyphIndex))
        return ft;
    return std::nullopt;
}

// The entries, loaded once; throws when the library cannot be loaded,
// since no program could be judged then, and calling each one unreadable
// would blame the file.
const std::optional<TFreeType>& LoadedFreeType() {
    static const std::optional<TFreeType> loaded = LoadFreeType();
    return loaded;
}

const TFreeType& FreeType() {
    const std::optional<TFreeType>& loaded = LoadedFreeType();
    if (!loaded) throw Exception(TErrorCode::FontLibrary);
    return *loaded;
}

class TLibrary {
public:
    TLibrary() {
        if (FreeType().Init(&FLibrary) != 0) FLibrary = nullptr;
    }
    ~TLibrary() {
        if (FLibrary) FreeType().Done(FLibrary);
    }
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;
    FT_Library Get() const { return FLibrary; }

private:
    FT_Library FLibrary = nullptr;
};

// Each thread's own library for all the programs it looks into: making
// one sets up every FreeType module, work that need not be done again for
// each program, and a library may serve one thread at a time only.
const TLibrary& ThreadLibrary() {
    thread_local const TLibrary library;
    return library;
}

class TFace {
public:
    // data must outlive the face: FreeType reads it in place.
    TFace(const TLibrary& library, const std::string& data) {
        if (!library.Get() || data.empty()) return;
        if (FreeType().NewMemoryFace(library.Get(), reinterpret_cast<const FT_Byte*>(data.data()),
                                     static_cast<FT_Long>(data.size()), 0, &FFace) != 0)
            FFace = nullptr;
    }
    ~TFace() {
        if (FFace) FreeType().DoneFace(FFace);
    }
    TFace(const TFace&) = delete;
    TFace& operator=(const TFace&) = delete;
    FT_Face Get() const { return FFace; }

private:
    FT_Face FFace = nullptr;
};

bool IsCidKeyed(FT_Face face) {
    FT_Bool cid = 0;
    return FreeType().GetCidIsInternallyCidKeyed(face, &cid) == 0 && cid;
}

// The kind FreeType sees, for bytes whose start told nothing.
TProgramKind KindByFormat(FT_Face face) {
    const char* format = FreeType().GetFontFormat(face);
    if (format == nullptr) return TProgramKind::Unknown;
    if (std::strcmp(format, "Type 1") == 0) return TProgramKind::Type1;
    if (std::strcmp(format, "TrueType") == 0) return TProgramKind::TrueType;
    if (std::strcmp(format, "CFF") == 0) return IsCidKeyed(face) ? TProgramKind::CIDFontType0C : TProgramKind::Type1C;
    return TProgramKind::Unknown;
}

// FreeType forgives a TrueType program whose glyph data is cut: a glyph
// that the location table puts past the end of the glyph table loads as an
// empty one, and a glyph table that runs past the end of the program is
// dropped as if there were none. Both are damage to a print run, so the
// location table FreeType hands out is held against the glyph table's
// length. Returns the first glyph whose data is not all there, or -1.
int64_t FirstCutGlyph(FT_Face face) {
    FT_ULong locaLength = 0;
    if (!FT_IS_SFNT(face) || FreeType().LoadSfntTable(face, TTAG_loca, 0, nullptr, &locaLength) != 0) return -1;
    const auto* head = static_cast<const TT_Header*>(FreeType().GetSfntTable(face, FT_SFNT_HEAD));
    if (head == nullptr) return -1;
    FT_ULong glyfLength = 0;
    if (FreeType().LoadSfntTable(face, TTAG_glyf, 0, nullptr, &glyfLength) != 0) glyfLength = 0;
    // The table is no larger than the program, which is in memory already.
    std::vector<FT_Byte> loca(locaLength);
    if (locaLength == 0 || FreeType().LoadSfntTable(face, TTAG_loca, 0, loca.data(), &locaLength) != 0) return -1;
    const bool longOffsets = head->Index_To_Loc_Format != 0;
    const size_t entrySize = longOffsets ? 4 : 2;
    const size_t entries = loca.size() / entrySize;
    auto offsetAt = [&](size_t i) -> uint64_t {
        const FT_Byte* p = loca.data() + i * entrySize;
        if (longOffsets) return uint64_t{p[0]} << 24 | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 8 | p[3];
        return (uint64_t{p[0]} << 8 | p[1]) * 2;
    };
    const auto glyphs = static_cast<size_t>(face->num_glyphs);
    for (size_t g = 0; g < glyphs && g + 1 < entries; ++g) {
        const uint64_t start = offsetAt(g), end = offsetAt(g + 1);
        if (end > start && end > glyfLength) return static_cast<int64_t>(g);
    }
    return -1;
}

// Loads every glyph once, unscaled and unhinted, which is all the work a
// glyph costs and does not grow with any size asked for. A CID-keyed CFF
// program is indexed by CID, and a CID without a glyph is a gap, not damage.
void CheckGlyphs(FT_Face face, bool cidKeyed, TFontProgramFacts& facts) {
    const int64_t count = face->num_glyphs;
    if (count > kMaxGlyphs) {
        facts.Glyphs = count;
        facts.Error = TProgramError::TooManyGlyphs;
        return;
    }
    int64_t loaded = 0;
    for (int64_t g = 0; g < count; ++g) {
        const FT_Error error = FreeType().LoadGlyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE);
        if (error == 0) {
            ++loaded;
        } else if (!(cidKeyed && error == FT_Err_Invalid_Argument)) {
            if (facts.Error == TProgramError::None) {
                facts.Error = TProgramError::DamagedGlyph;
                facts.BadGlyph = static_cast<int32_t>(g);
            }
        }
    }
    facts.Glyphs = cidKeyed ? loaded : count;
    if (facts.Error == TProgramError::None) {
        const int64_t cut = FirstCutGlyph(face);
        if (cut >= 0) {
            facts.Error = TProgramError::DamagedGlyph;
            facts.BadGlyph = static_cast<int32_t>(cut);
        }
    }
}

// The program's embedding licence as its maker set it: an OpenType or
// TrueType program's OS/2 fsType, a Type 1 or CFF program's FSType entry.
// FreeType gives 0, which grants everything, also for a program that says
// nothing; only one that has the table or sets a bit has said so.
int32_t LicenceFlags(FT_Face face) {
    const FT_UShort flags = FreeType().GetFSTypeFlags(face);
    if (flags != 0) return flags;
    if (FT_IS_SFNT(face) && FreeType().GetSfntTable(face, FT_SFNT_OS2) != nullptr) return 0;
    return -1;
}

}  // namespace

TLicence LicenceOf(int32_t fsType) {
    if (fsType < 0) return TLicence::Unknown;
    // The usage bits are meant to be exclusive; a program that sets more
    // than one grants the least restrictive of them.
    if (fsType & FT_FSTYPE_EDITABLE_EMBEDDING) return TLicence::Editable;
    if (fsType & FT_FSTYPE_PREVIEW_AND_PRINT_EMBEDDING) return TLicence::PreviewPrint;
    if (fsType & FT_FSTYPE_RESTRICTED_LICENSE_EMBEDDING) return TLicence::Restricted;
    return TLicence::Installable;
}

const char* LicenceName(TLicence licence) {
    switch (licence) {
        case TLicence::Unknown:
            return "";
        case TLicence::Installable:
            return "installable";
        case TLicence::Restricted:
            return "restricted";
        case TLicence::PreviewPrint:
            return "preview-print";
        case TLicence::Editable:
            return "editable";
    }
    return "";
}

bool NoSubsetting(int32_t fsType) { return fsType >= 0 && (fsType & FT_FSTYPE_NO_SUBSETTING) != 0; }
bool BitmapOnly(int32_t fsType) { return fsType >= 0 && (fsType & FT_FSTYPE_BITMAP_EMBEDDING_ONLY) != 0; }

const char* ProgramKindName(TProgramKind kind) {
    switch (kind) {
        case TProgramKind::None:
            return "";
        case TProgramKind::Type1:
            return "Type1";
        case TProgramKind::TrueType:
            return "TrueType";
        case TProgramKind::Type1C:
            return "Type1C";
        case TProgramKind::CIDFontType0C:
            return "CIDFontType0C";
        case TProgramKind::OpenType:
            return "OpenType";
        case TProgramKind::Unknown:
            return "unknown";
    }
    return "";
}

const char* ProgramErrorName(TProgramError error) {
    switch (error) {
        case TProgramError::None:
            return "";
        case TProgramError::NoReference:
            return "no-reference";
        case TProgramError::NoData:
            return "no-data";
        case TProgramError::NotWhole:
            return "not-whole";
        case TProgramError::Unreadable:
            return "unreadable";
        case TProgramError::DamagedGlyph:
            return "damaged-glyph";
        case TProgramError::TooManyGlyphs:
            return "too-many-glyphs";
    }
    return "";
}

TProgramKind DeclaredKind(const std::string& key, const std::string& subtype) {
    if (key == "FontFile") return TProgramKind::Type1;
    if (key == "FontFile2") return TProgramKind::TrueType;
    if (key != "FontFile3") return TProgramKind::None;
    if (subtype == "/Type1C") return TProgramKind::Type1C;
    if (subtype == "/CIDFontType0C") return TProgramKind::CIDFontType0C;
    if (subtype == "/OpenType") return TProgramKind::OpenType;
    return TProgramKind::Unknown;
}

TProgramKind KindByFirstBytes(std::string_view data) {
    using namespace std::string_view_literals;
    if (StartsWith(data, "%!"sv) || StartsWith(data, "\x80\x01"sv)) return TProgramKind::Type1;
    if (StartsWith(data, "\x00\x01\x00\x00"sv) || StartsWith(data, "true"sv)) return TProgramKind::TrueType;
    if (StartsWith(data, "OTTO"sv)) return TProgramKind::OpenType;
    // A CFF header: major version 1, any minor, a header size of at least
    // the four bytes it has, then the offset size 1 to 4.
    if (data.size() >= 4 && data[0] == 1 && static_cast<uint8_t>(data[2]) >= 4 && data[3] >= 1 && data[3] <= 4)
        return TProgramKind::Type1C;
    return TProgramKind::Unknown;
}

bool KindsAgree(TProgramKind declared, TProgramKind found) {
    if (declared == TProgramKind::None || declared == TProgramKind::Unknown || found == TProgramKind::Unknown)
        return true;
    // An OpenType program may hold TrueType outlines.
    if (declared == TProgramKind::OpenType) return found == TProgramKind::OpenType || found == TProgramKind::TrueType;
    return declared == found;
}

namespace {

// later, when given, receives data still to be decoded.
TFontProgram ReadFontProgram(TPDFQuarrier& quarrier, const TPDFFontResource& record, TEncodedData* later) {
    TFontProgram program;
    if (!record.FEmbedded || record.FFontFileID < 0) return program;
    TMemoryStream data;
    if (later)
        quarrier.ExtractFontFile(data, record.FFontFileID, program.Info, *later);
    else
        quarrier.ExtractFontFile(data, record.FFontFileID, &program.Info);
    program.Data = data.TakeData();
    program.Declared = DeclaredKind(record.FFontFileKey, program.Info.Subtype);
    return program;
}

}  // namespace

TFontProgram ExtractFontProgram(TPDFQuarrier& quarrier, const TPDFFontResource& record) {
    return ReadFontProgram(quarrier, record, nullptr);
}

TFontProgramFacts InspectProgramData(const std::string& data, TProgramKind declared, bool whole) {
    TFontProgramFacts facts;
    facts.Declared = declared;
    // A stream that does not decode (cut, a bad checksum, a filter not
    // read) often gives nothing at all; it is damage all the same.
    if (data.empty()) {
        facts.Error = whole ? TProgramError::NoData : TProgramError::NotWhole;
        return facts;
    }
    facts.Found = KindByFirstBytes(data);
    if (!whole) {
        // What FreeType would make of a cut program says nothing more.
        facts.Error = TProgramError::NotWhole;
        facts.Mismatch = !KindsAgree(declared, facts.Found);
        return facts;
    }
    const TFace face(ThreadLibrary(), data);
    if (!face.Get()) {
        facts.Error = TProgramError::Unreadable;
        facts.Mismatch = !KindsAgree(declared, facts.Found);
        return facts;
    }
    const bool cidKeyed = IsCidKeyed(face.Get());
    if (facts.Found == TProgramKind::Unknown)
        facts.Found = KindByFormat(face.Get());
    else if (facts.Found == TProgramKind::Type1C && cidKeyed)
        facts.Found = TProgramKind::CIDFontType0C;
    facts.Mismatch = !KindsAgree(declared, facts.Found);
    facts.FSType = LicenceFlags(face.Get());
    CheckGlyphs(face.Get(), cidKeyed, facts);
    return facts;
}

int32_t InspectLicence(TPDFQuarrier& quarrier, const TPDFFontResource& record) {
    TFontProgram program;
    try {
        program = ExtractFontProgram(quarrier, record);
    } catch (const Exception&) {
        return -1;
    }
    if (program.Data.empty() || !program.Info.Whole) return -1;
    const TFace face(ThreadLibrary(), program.Data);
    return face.Get() ? LicenceFlags(face.Get()) : -1;
}

TProgramReading ReadProgramToInspect(TPDFQuarrier& quarrier, const TPDFFontResource& record) {
    TProgramReading reading;
    TFontProgramFacts& facts = reading.Facts;
    if (!record.FEmbedded) return reading;
    if (record.FFontFileID < 0) {
        facts.Declared = DeclaredKind(record.FFontFileKey, "");
        if (facts.Declared == TProgramKind::None) facts.Declared = TProgramKind::Unknown;
        facts.Error = TProgramError::NoReference;
        return reading;
    }
    try {
        // Decoded by whichever thread looks into it.
        reading.Program = ReadFontProgram(quarrier, record, &reading.Encoded);
    } catch (const Exception&) {
        // The stream object itself is cut off or unreadable.
        facts.Declared = DeclaredKind(record.FFontFileKey, "");
        facts.Error = TProgramError::NotWhole;
        return reading;
    }
    reading.Read = true;
    return reading;
}

void RequireFontLibrary() { FreeType(); }

bool FontLibraryLoads() { return LoadedFreeType().has_value(); }

TFontProgramFacts InspectReadProgram(TProgramReading& reading) {
    if (!reading.Read) return reading.Facts;
    if (reading.Encoded.Pending) {
        TMemoryStream data;
        DecodeData(reading.Encoded, data, &reading.Program.Info.Whole);
        reading.Program.Data = data.TakeData();
    }
    TProgramKind declared = reading.Program.Declared;
    // A descriptor that carries the program as its own data names no key.
    if (declared == TProgramKind::None) declared = TProgramKind::Unknown;
    return InspectProgramData(reading.Program.Data, declared, reading.Program.Info.Whole);
}

TFontProgramFacts InspectFontProgram(TPDFQuarrier& quarrier, const TPDFFontResource& record, TFontProgram* keep) {
    TProgramReading reading = ReadProgramToInspect(quarrier, record);
    const TFontProgramFacts facts = InspectReadProgram(reading);
    if (keep && reading.Read) *keep = std::move(reading.Program);
    return facts;
}

std::string ProgramExtension(TProgramKind found, std::string_view data) {
    switch (found) {
        case TProgramKind::Type1:
            return StartsWith(data, std::string_view("\x80\x01", 2)) ? ".pfb" : ".pfa";
        case TProgramKind::TrueType:
            return ".ttf";
        case TProgramKind::Type1C:
        case TProgramKind::CIDFontType0C:
            return ".cff";
        case TProgramKind::OpenType:
            return ".otf";
        case TProgramKind::None:
        case TProgramKind::Unknown:
            break;
    }
    return "";
}

// --- TGlyphRenderer ------------------------------------------------------------

struct TGlyphRenderer::TImpl {
    explicit TImpl(std::string data) : Data(std::move(data)), Face(Library, Data) {}
    const std::string Data;
    const TLibrary Library;
    const TFace Face;
    int32_t PixelSize = 0;
};

TGlyphRenderer::TGlyphRenderer(std::string data) : F(std::make_unique<TImpl>(std::move(data))) {}

TGlyphRenderer::~TGlyphRenderer() = default;

bool TGlyphRenderer::Ok() const { return F->Face.Get() != nullptr; }

int32_t TGlyphRenderer::GlyphCount() const {
    if (!Ok()) return 0;
    return static_cast<int32_t>(std::min<int64_t>(F->Face.Get()->num_glyphs, kMaxGlyphs));
}

bool TGlyphRenderer::Render(int32_t glyph, int32_t pixelSize, TBitmap& bitmap) {
    bitmap = {};
    if (!Ok() || glyph < 0 || glyph >= GlyphCount() || pixelSize <= 0 || pixelSize > kMaxPixelSize) return false;
    FT_Face face = F->Face.Get();
    if (F->PixelSize != pixelSize) {
        if (FreeType().SetPixelSizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
        F->PixelSize = pixelSize;
    }
    // Unhinted: the preview shows the outlines as drawn, and the hinting
    // programs of a damaged font are not run.
    if (FreeType().LoadGlyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) return false;
    const FT_Bitmap& source = face->glyph->bitmap;
    if (source.pixel_mode != FT_PIXEL_MODE_GRAY && source.rows > 0) return false;
    // A damaged outline can claim any extent; no image beyond the size
    // asked for is kept.
    if (source.width > static_cast<unsigned>(4 * kMaxPixelSize) ||
        source.rows > static_cast<unsigned>(4 * kMaxPixelSize))
        return false;
    bitmap.Width = static_cast<int32_t>(source.width);
    bitmap.Height = static_cast<int32_t>(source.rows);
    bitmap.Left = face->glyph->bitmap_left;
    bitmap.Top = face->glyph->bitmap_top;
    bitmap.Gray.resize(static_cast<size_t>(bitmap.Width) * static_cast<size_t>(bitmap.Height));
    // A glyph may have rows but no width (FreeType then gives no buffer):
    // nothing to copy.
    if (bitmap.Gray.empty()) return true;
    for (int32_t y = 0; y < bitmap.Height; ++y) {
        const unsigned char* row = source.buffer + static_cast<ptrdiff_t>(y) * source.pitch;
        std::memcpy(bitmap.Gray.data() + static_cast<size_t>(y) * static_cast<size_t>(bitmap.Width), row,
                    static_cast<size_t>(bitmap.Width));
    }
    return true;
}

bool TGlyphRenderer::Empty(int32_t glyph) {
    if (!Ok() || glyph < 0 || glyph >= GlyphCount()) return true;
    FT_Face face = F->Face.Get();
    // Unscaled loading leaves the size set for Render as it was.
    if (FreeType().LoadGlyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return true;
    return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points == 0;
}

// --- TProgramGlyphs ------------------------------------------------------------

struct TProgramGlyphs::TImpl {
    explicit TImpl(std::string data) : Data(std::move(data)), Face(Library, Data) {}
    const std::string Data;
    const TLibrary Library;
    const TFace Face;
    bool CidKeyed = false;
    // CID to glyph index of a CID-keyed program, from its charset.
    std::unordered_map<uint32_t, int32_t> CidGlyphs;
};

TProgramGlyphs::TProgramGlyphs(std::string data) : F(std::make_unique<TImpl>(std::move(data))) {
    FT_Face face = F->Face.Get();
    if (!face) return;
    F->CidKeyed = IsCidKeyed(face);
    if (!F->CidKeyed) return;
    const int64_t count = std::min<int64_t>(face->num_glyphs, kMaxGlyphs);
    for (int64_t g = 0; g < count; ++g) {
        FT_UInt cid = 0;
        if (FreeType().GetCidFromGlyphIndex(face, static_cast<FT_UInt>(g), &cid) == 0)
            F->CidGlyphs.emplace(cid, static_cast<int32_t>(g));
    }
}

TProgramGlyphs::~TProgramGlyphs() = default;

bool TProgramGlyphs::Ok() const { return F->Face.Get() != nullptr; }

bool TProgramGlyphs::CidKeyed() const { return F->CidKeyed; }

bool TProgramGlyphs::IsSfnt() const { return Ok() && FT_IS_SFNT(F->Face.Get()); }

int32_t TProgramGlyphs::GlyphCount() const {
    if (!Ok()) return 0;
    return static_cast<int32_t>(std::min<int64_t>(F->Face.Get()->num_glyphs, kMaxGlyphs));
}

bool TProgramGlyphs::HasCmap(int32_t platform, int32_t encoding) const {
    if (!Ok()) return false;
    FT_Face face = F->Face.Get();
    for (FT_Int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->platform_id == platform && face->charmaps[i]->encoding_id == encoding) return true;
    return false;
}

int32_t TProgramGlyphs::CmapGlyph(int32_t platform, int32_t encoding, uint32_t code) const {
    if (!Ok()) return 0;
    FT_Face face = F->Face.Get();
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        if (map->platform_id != platform || map->encoding_id != encoding) continue;
        if (face->charmap != map && FreeType().SetCharmap(face, map) != 0) return 0;
        return static_cast<int32_t>(FreeType().GetCharIndex(face, code));
    }
    return 0;
}

int32_t TProgramGlyphs::BuiltInGlyph(uint32_t code) const {
    if (!Ok()) return 0;
    FT_Face face = F->Face.Get();
    // A Type 1 or bare CFF program's own encoding, which FreeType offers
    // as the only charmap of the Adobe kinds.
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        if (map->encoding != FT_ENCODING_ADOBE_CUSTOM && map->encoding != FT_ENCODING_ADOBE_STANDARD &&
            map->encoding != FT_ENCODING_ADOBE_EXPERT && map->encoding != FT_ENCODING_ADOBE_LATIN_1)
            continue;
        if (face->charmap != map && FreeType().SetCharmap(face, map) != 0) return 0;
        return static_cast<int32_t>(FreeType().GetCharIndex(face, code));
    }
    return 0;
}

bool TProgramGlyphs::HasGlyphNames() const { return Ok() && FT_HAS_GLYPH_NAMES(F->Face.Get()); }

int32_t TProgramGlyphs::NameGlyph(const std::string& name) const {
    if (!HasGlyphNames() || name.empty()) return -1;
    FT_Face face = F->Face.Get();
    const FT_UInt glyph = FreeType().GetNameIndex(face, name.c_str());
    if (glyph != 0) return static_cast<int32_t>(glyph);
    // Index 0 is also the answer for a name that is missing.
    char first[64] = {};
    if (FreeType().GetGlyphName(face, 0, first, sizeof first) == 0 && name == first) return 0;
    return -1;
}

std::string TProgramGlyphs::GlyphName(int32_t glyph) const {
    if (!HasGlyphNames() || glyph < 0 || glyph >= GlyphCount()) return {};
    char name[128] = {};
    if (FreeType().GetGlyphName(F->Face.Get(), static_cast<FT_UInt>(glyph), name, sizeof name) != 0) return {};
    return name;
}

int32_t TProgramGlyphs::CidGlyph(uint32_t cid) const {
    const auto found = F->CidGlyphs.find(cid);
    return found == F->CidGlyphs.end() ? -1 : found->second;
}

std::vector<uint32_t> TProgramGlyphs::Cids() const {
    std::vector<uint32_t> cids;
    cids.reserve(F->CidGlyphs.size());
    for (const auto& entry : F->CidGlyphs) cids.push_back(entry.first);
    std::sort(cids.begin(), cids.end());
    return cids;
}

std::optional<double> TProgramGlyphs::Advance(int32_t glyph) const {
    if (!Ok() || glyph < 0 || glyph >= GlyphCount()) return std::nullopt;
    FT_Face face = F->Face.Get();
    // A CID-keyed program is loaded by CID, which FreeType maps itself.
    FT_UInt index = static_cast<FT_UInt>(glyph);
    if (F->CidKeyed) {
        FT_UInt cid = 0;
        if (FreeType().GetCidFromGlyphIndex(face, index, &cid) != 0) return std::nullopt;
        index = cid;
    }
    if (FreeType().LoadGlyph(face, index, FT_LOAD_NO_SCALE) != 0) return std::nullopt;
    const double units = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
    return static_cast<double>(face->glyph->metrics.horiAdvance) * 1000.0 / units;
}

}  // namespace pq
