#pragma once
// A CMap as a text layer uses it: the codespace that cuts a string into
// codes, the codes' CIDs (cidchar, cidrange, usecmap) and their Unicode text
// (bfchar, bfrange). Embedded CMaps, ToUnicode streams and the predefined
// CMap files are all read by the one parser here.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pq {

// Mappings one CMap keeps, its bases included. The largest predefined
// CMaps hold some 20,000 entries; a stream that writes more only costs
// memory.
inline constexpr size_t kMaxCMapEntries = size_t{1} << 20;
// usecmap chains: the predefined CMaps go three deep.
inline constexpr int32_t kMaxCMapChain = 8;

// UTF-16BE bytes as code points, surrogate pairs joined; a lone surrogate
// stays as the unit it is.
std::u32string DecodeUtf16(std::string_view bytes);

class TCMap {
public:
    // The text of the CMap that a "usecmap" names (no slash); none when it
    // cannot be had.
    using TBaseSource = std::function<std::optional<std::string>(const std::string& name)>;

    // Adds text's mappings; a base named by "usecmap" is read first, so
    // that the text's own entries win. A text has one base: a second
    // "usecmap" is passed over.
    void Parse(std::string_view text, const TBaseSource& base = {}, int32_t depth = 0);
    // Identity-H and Identity-V: two-byte codes, each its own CID.
    void SetIdentity(int32_t wmode);

    bool HasCodespace() const { return !FCodespaces.empty(); }
    int32_t WMode() const { return FWMode; }
    // The code starting at bytes[pos]: its length (1 to 4, never past the
    // bytes' end) and value.
    int32_t NextCode(std::string_view bytes, size_t pos, uint32_t& code) const;
    // The code's CID; none when the CMap maps it to none.
    std::optional<uint32_t> Cid(uint32_t code, int32_t length) const;
    // The code's text (bfchar, bfrange); none when the CMap gives none.
    std::optional<std::u32string> Unicode(uint32_t code, int32_t length) const;

private:
    struct TCodespace {
        uint8_t Low[4];
        uint8_t High[4];
        int32_t Length;
    };
    struct TRange {
        uint32_t Low;
        uint32_t High;
        int32_t Length;
        uint32_t Cid;
    };
    struct TTextRange {
        uint32_t Low;
        uint32_t High;
        int32_t Length;
        // The first code's text, the last unit counting up through the
        // range; or one text per code.
        std::u32string First;
        std::vector<std::u32string> Each;
    };
    std::vector<TCodespace> FCodespaces;
    std::vector<TRange> FCids;
    std::vector<TTextRange> FTexts;
    int32_t FWMode = 0;
    bool FIdentity = false;
    size_t FEntries = 0;
    // The bases read so far: each is read once, so that a chain that
    // names a CMap again, or a text that names many, stays linear.
    std::vector<std::string> FBases;
    bool Room() { return ++FEntries <= kMaxCMapEntries; }

    // The section a CMap's keywords are in (codespacerange, cidchar, …).
    enum class TSection : uint8_t;
    // The operands read in a section, each with its token kind.
    using TArgs = std::vector<std::pair<char, std::string>>;
    static TSection SectionAfter(const std::string& keyword, TSection section);
    // One entry of a section, once its operands are all read.
    void AddEntry(TSection section, const TArgs& args);
};

}  // namespace pq
