#include "objects/PDFRepair.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>
#include <string_view>

#include "objects/PDFObjectSource.h"
#include "syntax/Texts.h"

namespace pq {

using namespace std::string_view_literals;

namespace {

// The newest trailers and cross-reference streams decide; a file of
// thousands of updates keeps only this many of each, so the memory of the
// scan does not grow with what a hostile file repeats.
constexpr size_t kMaxScanSections = 64;
// A word longer than this is neither an object number nor a keyword the
// scan looks for; only its length is followed.
constexpr size_t kMaxScanWord = 16;
// A trailer dictionary of a real file is a few hundred bytes; the read of
// one looks no further than this.
constexpr int64_t kMaxTrailerBytes = 65536;

void KeepNewest(std::vector<int64_t>& list, int64_t value) {
    if (list.size() == kMaxScanSections) list.erase(list.begin());
    list.push_back(value);
}

}  // namespace

namespace {

// The data of a stream whose keyword was just read (c the byte after it):
// jumped over by its /Length when "endstream" stands right there, else up
// to the next "endstream". Either way no header inside the data (an
// embedded file, a font program, an image that happens to hold "1 0 obj")
// is taken for an object of the file.
void SkipScannedStreamData(TStream& s, uint8_t c, int64_t length, int64_t fileEnd) {
    if (c == 0x0D) {
        if (s.ReadByteOrEnd() != 0x0A) s.Seek(-1);
    } else if (c != 0x0A) {
        s.Seek(-1);
    }
    const int64_t dataStart = s.Position();
    if (length >= 0 && length <= fileEnd - dataStart) {
        s.SetPosition(dataStart + length);
        if (EndStreamAt(s)) return;
    }
    // No "endstream" after the data leaves the rest of the file to scan.
    s.SetPosition(dataStart);
    if (!SkipPastKeyword(s, TKeyword::EndStream)) s.SetPosition(dataStart);
}

}  // namespace

void TPDFObjectScan::Clear() {
    FEnd = 0;
    FScanned = false;
    FOffsets = {};
    FTrailers = {};
    FXrefStreams = {};
    FObjectStreams = {};
    FEntryChecked = {};
}

// One linear pass over the file's bytes: the words just read (the two
// numbers before "obj", a direct "/Length") are the pass's state, which
// every branch of the loop reads and moves on, so it stays one loop.
void TPDFObjectScan::Run(TStream& s) {
    if (FScanned) return;
    FScanned = true;
    TPositionKeeper keep(s);
    s.SetPosition(0);
    // The table never gets more entries than the file has bytes, so a tiny
    // file naming object 8,000,000 sizes nothing by that number.
    const int64_t maxObjects = std::min(kMaxObjects, FEnd);
    // The last two words, when numbers: their values and where the first
    // began; "obj" after two numbers is a header.
    int64_t number1 = -1, number2 = -1, start1 = 0, start2 = 0;
    int64_t currentObject = -1;
    int64_t currentNumber = -1;
    // The last direct "/Length" value of the object being scanned (-1:
    // none yet), and whether the word before was "/Length".
    int64_t length = -1;
    bool afterLength = false;
    bool atStream = false;
    std::string word;
    bool longWord = false;
    int64_t wordStart = 0;
    auto endWord = [&]() {
        if (word.empty() && !longWord) return;
        bool numeric = !longWord && !word.empty() && word.size() <= 10;
        for (const char c : word)
            if (c < '0' || c > '9') numeric = false;
        if (numeric && afterLength) length = std::stoll(word);
        afterLength = !longWord && word == "/Length"sv;
        if (numeric) {
            number2 = number1;
            start2 = start1;
            number1 = std::stoll(word);
            start1 = wordStart;
        } else if (!longWord) {
            if (IsKeyword(word, TKeyword::Obj) && number2 >= 0 && number1 >= 0 && number1 <= 65535 &&
                number2 < maxObjects) {
                if (static_cast<size_t>(number2) >= FOffsets.size())
                    FOffsets.resize(static_cast<size_t>(number2) + 1, -1);
                FOffsets[static_cast<size_t>(number2)] = start2;
                currentObject = start2;
                currentNumber = number2;
                length = -1;
            } else if (IsKeyword(word, TKeyword::Stream) && currentObject >= 0) {
                atStream = true;
            } else if (IsKeyword(word, TKeyword::Trailer)) {
                KeepNewest(FTrailers, s.Position());
            } else if (word == "/XRef"sv && currentObject >= 0) {
                if (FXrefStreams.empty() || FXrefStreams.back() != currentObject)
                    KeepNewest(FXrefStreams, currentObject);
            } else if (word == "/ObjStm"sv && currentObject >= 0) {
                if (FObjectStreams.empty() || FObjectStreams.back().second != currentObject)
                    FObjectStreams.emplace_back(static_cast<int32_t>(currentNumber), currentObject);
            }
        }
        if (!numeric) number1 = number2 = -1;
        word.clear();
        longWord = false;
    };
    for (;;) {
        const int b = s.ReadByteOrEnd();
        if (b < 0) break;
        const uint8_t c = static_cast<uint8_t>(b);
        if (IsRegular(c)) {
            if (word.empty() && !longWord) wordStart = s.Position() - 1;
            if (word.size() < kMaxScanWord)
                word.push_back(static_cast<char>(c));
            else
                longWord = true;
            continue;
        }
        endWord();
        if (atStream) {
            atStream = false;
            SkipScannedStreamData(s, c, length, FEnd);
            number1 = number2 = -1;
            continue;
        }
        if (c == '/') {
            // A name ends the word before it and starts one of its own.
            number1 = number2 = -1;
            wordStart = s.Position() - 1;
            word.push_back('/');
            continue;
        }
        if (c == '(') {
            // A string's bytes are text, whatever they spell.
            SkipLiteralString(s);
            number1 = number2 = -1;
            continue;
        }
        if (c == '%') {
            // A comment runs to the line end, but "%%EOF" ends where it
            // stands: a careless concatenation writes the next object
            // straight after it.
            constexpr std::string_view kEof = "%EOF";
            size_t matched = 0;
            for (;;) {
                const int e = s.ReadByteOrEnd();
                if (e < 0 || e == 0x0A || e == 0x0D) break;
                if (matched < kEof.size() && e == kEof[matched]) {
                    if (++matched == kEof.size()) break;
                } else {
                    matched = kEof.size() + 1;
                }
            }
            number1 = number2 = -1;
        } else if (!IsWhite(c)) {
            number1 = number2 = -1;
        }
    }
    endWord();
    keep.Restore();
}

TPDFObject TPDFObjectScan::TrailerAt(TStream& s, int64_t position) const {
    // The dictionary is read from a window of the bytes after "trailer",
    // so that a damaged one costs no more than the window, however many
    // trailers a file repeats.
    s.SetPosition(position);
    std::string window(static_cast<size_t>(std::min<int64_t>(kMaxTrailerBytes, FEnd - position)), '\0');
    s.ReadBuffer(window.data(), static_cast<int32_t>(window.size()));
    TMemoryStream bytes(std::move(window));
    try {
        return TPDFParser(bytes).ReadValue();
    } catch (const Exception&) {
        // A trailer cut short or damaged gives nothing; the newest sound
        // one, or a cross-reference stream, names the catalog.
        return TPDFObject();
    }
}

std::vector<TPDFObjectScan::TSection> TPDFObjectScan::SectionsNewestFirst() const {
    std::vector<TSection> sections;
    for (const int64_t t : FTrailers) sections.push_back({t, false});
    for (const int64_t x : FXrefStreams) sections.push_back({x, true});
    std::sort(sections.begin(), sections.end(),
              [](const TSection& a, const TSection& b) { return a.Position > b.Position; });
    return sections;
}

void TPDFObjectScan::PlaceHeaders(TPDFObjectTable& table) const {
    for (int32_t n = 0; n < table.Count(); ++n) {
        if (table.IsCompressed(n)) continue;
        const int64_t offset = HeaderOffset(n);
        if (offset >= 0)
            table.SetInFile(n, offset, 0);
        else if (!table.InFileBefore(n, FEnd))
            table.SetFree(n);
    }
}

void TPDFObjectScan::CheckEntry(TStream& s, TPDFObjectTable& table, int32_t n) {
    const auto index = static_cast<size_t>(n);
    if (!table.InFileBefore(n, FEnd)) return;
    const int64_t offset = table.Offset(n);
    if (FEntryChecked.size() < static_cast<size_t>(table.Count()))
        FEntryChecked.resize(static_cast<size_t>(table.Count()), false);
    if (FEntryChecked[index]) return;
    FEntryChecked[index] = true;
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, n);
    const std::string_view expected(digits, static_cast<size_t>(written.ptr - digits));
    // Each token is compared as it is read: a view lasts only until the
    // stream reads on.
    std::string storage;
    bool sound = false;
    try {
        const bool numbered = ReadTokenView(s, storage) == expected;
        ReadTokenView(s, storage);
        sound = numbered && IsKeyword(ReadTokenView(s, storage), TKeyword::Obj);
    } catch (const Exception&) {
    }
    s.SetPosition(offset);
    if (sound) return;
    Run(s);
    const int64_t found = HeaderOffset(n);
    if (found >= 0) {
        table.SetInFile(n, found, table.Generation(n));
        s.SetPosition(found);
    }
}

// --- The object source's rebuild ---------------------------------------------

void TPDFObjectSource::ResetTable() {
    FTable.Clear();
    FObjectCount = -1;
    FRootID = FInfoID = -1;
    FEncrypted = false;
    FEncryptValue = TPDFObject();
    FFileId.clear();
    FXrefOffsets.clear();
    FXrefOffsetSet.clear();
    FIntegerObjects.clear();
    ClearWideReading();
}

bool TPDFObjectSource::TryTable(TStream& stream, int64_t size, int64_t base) {
    ResetTable();
    FBase = base;
    try {
        ReadTable(stream, size);
        // Offsets that do not lead to the catalog belong to another origin.
        if (!FTable.InFileBefore(FRootID, size)) return FTable.IsCompressed(FRootID);
        stream.SetPosition(FTable.Offset(FRootID));
        std::string number;
        ReadToken(stream, number);
        return number == IntToStr(FRootID);
    } catch (const ETableBroken&) {
        return false;
    }
}

void TPDFObjectSource::ReadTableOrRebuild(TStream& stream, int64_t size) {
    std::exception_ptr failure;
    TErrorCode message = TErrorCode::None;
    FTableTrial = true;
    try {
        if (FHeaderOffset == 0) {
            ReadTable(stream, size);
            // A table that leaves the catalog free or unplaced is no table
            // of this file's objects.
            const TEntryKind root = FTable.Kind(FRootID);
            if (root != TEntryKind::InFile && root != TEntryKind::Compressed) Fail(TErrorCode::ObjectId, FRootID);
            FTableTrial = false;
            return;
        }
        // Bytes before the header: the offsets are tried as written, then
        // counted from the header, as a writer that never saw those bytes
        // wrote them.
        if (FHeaderOffset > 0) {
            if (TryTable(stream, size, 0) || TryTable(stream, size, FHeaderOffset)) {
                FOffsetsFromHeader = FBase != 0;
                FTableTrial = false;
                return;
            }
            FBase = 0;
        }
        message = FHeaderOffset > 0 ? TErrorCode::XrefPosition : TErrorCode::NotPdf;
    } catch (const ETableBroken& e) {
        message = e.Code();
    } catch (const EPasswordError&) {
        FTableTrial = false;
        throw;
    } catch (const Exception&) {
        failure = std::current_exception();
    }
    bool rebuilt = false;
    try {
        rebuilt = RebuildTable();
    } catch (const Exception&) {
        rebuilt = false;
    }
    FTableTrial = false;
    if (rebuilt) return;
    if (failure) std::rethrow_exception(failure);
    Fail(message);
}

bool TPDFObjectSource::RebuildTable() {
    ResetTable();
    FBase = 0;

    FScan.Run(*FStream);
    if (FScan.HeaderOffsets().empty()) return false;
    // Streams may decode to eight times the file, and a megabyte more for
    // the smallest files: room for tables of any real file, whose entries
    // take a few bytes each for objects of dozens of bytes.
    FRebuildBudget = FFileEnd * 8 + (int64_t{1} << 20);
    struct TBudgetEnd {
        int64_t& Budget;
        ~TBudgetEnd() { Budget = -1; }
    } budgetEnd{FRebuildBudget};

    for (const TPDFObjectScan::TSection& section : FScan.SectionsNewestFirst()) {
        try {
            if (section.Stream) {
                int64_t ignored = -1;
                ReadXrefStream(section.Position, ignored, false);
            } else if (const TPDFObject trailer = FScan.TrailerAt(*FStream, section.Position); trailer.IsDictionary()) {
                ReadTrailerKeys(trailer, nullptr);
            }
        } catch (const Exception&) {
            // A damaged section gives what it gave before it broke.
        }
    }
    if (FRootID == -1) return false;

    GrowTable(static_cast<int64_t>(FScan.HeaderOffsets().size()));
    FScan.PlaceHeaders(FTable);
    RecoverCompressedObjects();
    FScan.MarkChecked(FTable.Count());
    FRebuilt = true;
    return true;
}

}  // namespace pq
