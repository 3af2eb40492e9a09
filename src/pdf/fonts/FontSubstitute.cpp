#include "fonts/FontSubstitute.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <array>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "fonts/LibraryEntry.h"
#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

namespace {

// fontconfig's entries, found when the first substitute is asked for. The
// names' types are fontconfig's own declarations.
struct TFontconfig {
    decltype(&FcInit) Init;
    decltype(&FcPatternCreate) PatternCreate;
    decltype(&FcPatternDestroy) PatternDestroy;
    decltype(&FcPatternAddString) AddString;
    decltype(&FcPatternAddInteger) AddInteger;
    decltype(&FcConfigSubstitute) ConfigSubstitute;
    decltype(&FcDefaultSubstitute) DefaultSubstitute;
    decltype(&FcFontMatch) FontMatch;
    decltype(&FcPatternGetString) GetString;
    decltype(&FcPatternGetLangSet) GetLangSet;
    decltype(&FcLangSetHasLang) LangSetHasLang;
};

std::optional<TFontconfig> LoadFontconfig() {
    // The name its packages have carried since fontconfig 2.0; the library
    // stays loaded for the rest of the run.
    void* library = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    TFontconfig fc{};
    if (FindEntry(library, "FcInit", fc.Init) && FindEntry(library, "FcPatternCreate", fc.PatternCreate) &&
        FindEntry(library, "FcPatternDestroy", fc.PatternDestroy) &&
        FindEntry(library, "FcPatternAddString", fc.AddString) &&
        FindEntry(library, "FcPatternAddInteger", fc.AddInteger) &&
        FindEntry(library, "FcConfigSubstitute", fc.ConfigSubstitute) &&
        FindEntry(library, "FcDefaultSubstitute", fc.DefaultSubstitute) &&
        FindEntry(library, "FcFontMatch", fc.FontMatch) && FindEntry(library, "FcPatternGetString", fc.GetString) &&
        FindEntry(library, "FcPatternGetLangSet", fc.GetLangSet) &&
        FindEntry(library, "FcLangSetHasLang", fc.LangSetHasLang) && fc.Init())
        return fc;
    return std::nullopt;
}

const TFontconfig& Fontconfig() {
    static const std::optional<TFontconfig> loaded = LoadFontconfig();
    if (!loaded) throw Exception(TErrorCode::FontconfigLibrary);
    return *loaded;
}

class TPattern {
public:
    explicit TPattern(FcPattern* pattern) : F(pattern) {}
    ~TPattern() {
        if (F) Fontconfig().PatternDestroy(F);
    }
    TPattern(const TPattern&) = delete;
    TPattern& operator=(const TPattern&) = delete;
    FcPattern* Get() const { return F; }

private:
    FcPattern* F;
};

const FcChar8* Chars(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

std::string StringOf(const FcPattern* pattern, const char* key) {
    FcChar8* value = nullptr;
    if (Fontconfig().GetString(pattern, key, 0, &value) != FcResultMatch || value == nullptr) return {};
    return reinterpret_cast<const char*>(value);
}

// The style words a font name carries after its family ("Arial,Bold",
// "Helvetica-BoldOblique", "Ryumin-Light"), and what each asks for.
struct TStyleWord {
    std::string_view Word;
    int Weight;
    int Slant;
};
constexpr std::array<TStyleWord, 9> kStyleWords = {{
    {"Regular", -1, -1},
    {"Roman", -1, -1},
    {"Bold", FC_WEIGHT_BOLD, -1},
    {"Light", FC_WEIGHT_LIGHT, -1},
    {"Medium", FC_WEIGHT_MEDIUM, -1},
    {"Italic", -1, FC_SLANT_ITALIC},
    {"Oblique", -1, FC_SLANT_OBLIQUE},
    {"Book", -1, -1},
    {"Normal", -1, -1},
}};

// A descriptor's /FontStretch as fontconfig's width.
int WidthOf(std::string_view stretch) {
    static constexpr std::array<std::pair<std::string_view, int>, 9> kWidths = {{
        {"UltraCondensed", FC_WIDTH_ULTRACONDENSED},
        {"ExtraCondensed", FC_WIDTH_EXTRACONDENSED},
        {"Condensed", FC_WIDTH_CONDENSED},
        {"SemiCondensed", FC_WIDTH_SEMICONDENSED},
        {"Normal", FC_WIDTH_NORMAL},
        {"SemiExpanded", FC_WIDTH_SEMIEXPANDED},
        {"Expanded", FC_WIDTH_EXPANDED},
        {"ExtraExpanded", FC_WIDTH_EXTRAEXPANDED},
        {"UltraExpanded", FC_WIDTH_ULTRAEXPANDED},
    }};
    for (const auto& [name, width] : kWidths)
        if (stretch == name) return width;
    return -1;
}

}  // namespace

TSubstitutePattern SubstitutePattern(const std::string& name, const TCIDSystemInfo& collection, bool fixedPitch,
                                     const std::string& stretch) {
    TSubstitutePattern pattern;
    pattern.Mono = fixedPitch;
    pattern.Width = WidthOf(stretch);
    // The style part starts at the first comma, else at the first hyphen;
    // it is cut off only when it holds a style word, so that a hyphen
    // inside a family name ("MS-Mincho") stays part of the family.
    size_t cut = name.find(',');
    if (cut == std::string::npos) cut = name.find('-');
    bool styled = false;
    if (cut != std::string::npos) {
        const std::string_view style = std::string_view(name).substr(cut + 1);
        for (const TStyleWord& word : kStyleWords) {
            if (style.find(word.Word) == std::string_view::npos) continue;
            styled = true;
            if (word.Weight >= 0) pattern.Weight = word.Weight;
            if (word.Slant >= 0) pattern.Slant = word.Slant;
        }
    }
    pattern.Family = styled ? name.substr(0, cut) : name;
    // fontconfig knows "MS Mincho", not "MS-Mincho".
    for (char& c : pattern.Family)
        if (c == '-') c = ' ';
    if (collection.Registry == "Adobe") {
        if (collection.Ordering == "Japan1" || collection.Ordering == "Japan2")
            pattern.Lang = "ja";
        else if (collection.Ordering == "GB1")
            pattern.Lang = "zh-cn";
        else if (collection.Ordering == "CNS1")
            pattern.Lang = "zh-tw";
        else if (collection.Ordering == "Korea1" || collection.Ordering == "KR")
            pattern.Lang = "ko";
    }
    return pattern;
}

TFontSubstitute FindSubstitute(const TSubstitutePattern& asked) {
    const TFontconfig& fc = Fontconfig();
    // The configuration is fontconfig's current one, shared by threads; a
    // match changes nothing in it, but the calls are few and not all of
    // fontconfig's versions lock it.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    TPattern pattern(fc.PatternCreate());
    if (!pattern.Get()) throw Exception(TErrorCode::OutOfMemory);
    fc.AddString(pattern.Get(), FC_FAMILY, Chars(asked.Family));
    if (!asked.Lang.empty()) fc.AddString(pattern.Get(), FC_LANG, Chars(asked.Lang));
    if (asked.Weight >= 0) fc.AddInteger(pattern.Get(), FC_WEIGHT, asked.Weight);
    if (asked.Slant >= 0) fc.AddInteger(pattern.Get(), FC_SLANT, asked.Slant);
    if (asked.Width >= 0) fc.AddInteger(pattern.Get(), FC_WIDTH, asked.Width);
    if (asked.Mono) fc.AddInteger(pattern.Get(), FC_SPACING, FC_MONO);
    fc.ConfigSubstitute(nullptr, pattern.Get(), FcMatchPattern);
    fc.DefaultSubstitute(pattern.Get());
    FcResult result = FcResultNoMatch;
    TPattern match(fc.FontMatch(nullptr, pattern.Get(), &result));
    TFontSubstitute substitute;
    if (!match.Get()) return substitute;
    // A font that lacks the collection's characters is no substitute: the
    // text would print as empty boxes.
    if (!asked.Lang.empty()) {
        FcLangSet* langs = nullptr;
        if (fc.GetLangSet(match.Get(), FC_LANG, 0, &langs) != FcResultMatch || langs == nullptr ||
            fc.LangSetHasLang(langs, Chars(asked.Lang)) == FcLangDifferentLang)
            return substitute;
    }
    substitute.File = StringOf(match.Get(), FC_FILE);
    substitute.Name = StringOf(match.Get(), FC_POSTSCRIPT_NAME);
    if (substitute.Name.empty()) substitute.Name = StringOf(match.Get(), FC_FAMILY);
    substitute.Found = !substitute.File.empty();
    return substitute;
}

}  // namespace pq
