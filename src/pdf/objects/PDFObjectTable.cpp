/*
 * Keeps three parallel arrays, indexed by object number, that say where each object stands. Grow
 * must make room for a number before a setter takes it, since the setters index unchecked. Each
 * setter goes through SetKind first and then writes its own value.
 */
#include "objects/PDFObjectTable.h"

#include <string_view>

#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"
#include "syntax/Texts.h"

namespace pq {

void TPDFObjectTable::Clear() {
    FValues = {};
    FKinds = {};
    FGenerations = {};
    FCompressedCount = 0;
}

// Only ever widens; new entries start Missing with value -1, so IsSet lets any section fill them.
void TPDFObjectTable::Grow(int64_t end) {
    if (end <= Count()) return;
    const auto size = static_cast<size_t>(end);
    FValues.resize(size, -1);
    FKinds.resize(size, static_cast<uint8_t>(TEntryKind::Missing));
    FGenerations.resize(size, 0);
}

// Takes the old kind out of the compressed count before adding the new, so setting a compressed
// entry again leaves the count unchanged.
void TPDFObjectTable::SetKind(int32_t n, TEntryKind kind) {
    const size_t i = Index(n);
    if (static_cast<TEntryKind>(FKinds[i]) == TEntryKind::Compressed) --FCompressedCount;
    if (kind == TEntryKind::Compressed) ++FCompressedCount;
    FKinds[i] = static_cast<uint8_t>(kind);
    FGenerations[i] = 0;
}

void TPDFObjectTable::SetMissing(int32_t n) {
    SetKind(n, TEntryKind::Missing);
    FValues[Index(n)] = -1;
}

void TPDFObjectTable::SetFree(int32_t n) {
    SetKind(n, TEntryKind::Free);
    FValues[Index(n)] = -1;
}

void TPDFObjectTable::SetInFile(int32_t n, int64_t offset, int32_t generation) {
    SetKind(n, TEntryKind::InFile);
    FValues[Index(n)] = offset;
    // Written after SetKind, which zeroes it. A generation past 16 bits, say 70000, becomes 0
    // instead of wrapping to 4464.
    FGenerations[Index(n)] = static_cast<uint16_t>(generation < 0 || generation > 65535 ? 0 : generation);
}

void TPDFObjectTable::SetCompressed(int32_t n, int32_t stream, int32_t index) {
    SetKind(n, TEntryKind::Compressed);
    // Stream 5, index 2 gives 0x0000000500000002; the unsigned casts keep a negative index from
    // spilling into the stream's half.
    FValues[Index(n)] =
        static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(stream)) << 32 | static_cast<uint32_t>(index));
}

void TPDFObjectTable::SetLaid(int32_t n, int64_t offset) {
    SetKind(n, TEntryKind::Laid);
    FValues[Index(n)] = offset;
}

void TPDFObjectTable::ReadClassicEntries(TStream& s, int32_t first, int32_t count, int64_t base) {
    char entry[19];
    for (int32_t i = 0; i < count; ++i) {
        s.ReadBuffer(entry, 19);
        const uint8_t eol = static_cast<uint8_t>(entry[18]);
        // With a lone CR the byte after it is already the next entry's first digit, so it is put
        // back.
        if (eol == 0x0D || eol == 0x20) {
            const uint8_t next = s.ReadByte();
            if (next != 0x0A && next != 0x0D) s.Seek(-1);
        }
        const int32_t n = first + i;
        // Skipped only after its bytes are read, so the next entry still lines up.
        if (IsSet(n)) continue;
        const int64_t value = StrToInt64Def(std::string_view(entry, 10), -1);
        if (value == -1) throw Exception(TErrorCode::XrefEntryCount);
        // A free entry holds the next free number, not a position.
        if (entry[17] == 'f')
            SetFree(n);
        else
            SetInFile(n, value + base, StrToIntDef(std::string_view(entry + 11, 5), 0));
    }
}

}  // namespace pq
