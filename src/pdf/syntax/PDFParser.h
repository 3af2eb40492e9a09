#pragma once
// Reads PDF values from a stream into TPDFObject: one value at the stream's
// position, or a whole indirect object "n g obj ... endobj" whose stream
// data, if any, is left in the file and given by its position.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/Decryptor.h"
#include "syntax/PDFObject.h"
#include "syntax/Stream.h"

namespace pq {

// Arrays and dictionaries nest a handful of levels in real files (a font's
// /W array in an array, an annotation's appearance dictionaries); deeper
// nesting only ever comes from damaged or hostile files. The parser keeps
// its own stack, so the bound guards memory, not the call stack.
inline constexpr int32_t kMaxParseDepth = 256;
// Values in one object. The largest real objects are CID fonts' width
// arrays and name trees, tens of thousands of numbers; this leaves ample
// room while a value of some 100 bytes keeps one object below about 200 MB.
inline constexpr int64_t kMaxParseValues = int64_t{1} << 21;

// The keys a reader takes from an object's dictionary, as written in the
// file without escapes ("/Resources"). The values of the dictionary's other
// top-level keys are passed over, not built: their keys stay with null
// values, so that which keys there are and their order still tell. Most
// of the bytes of a page or font object are such values (media boxes,
// annotation lists, widths), and building them cost more than the rest of
// the run.
using TKeySet = std::initializer_list<std::string_view>;

// An array value whose references are kept as object numbers alone
// (TPDFParser::CollectReferences).
struct TReferenceCollection {
    std::string_view Key;
    std::vector<int32_t>* Numbers = nullptr;
};

struct TIndirectObject {
    int32_t Number = -1;
    int32_t Generation = 0;
    TPDFObject Value;
    // Where the data after "stream" and its line end begins; -1 for an
    // object that is no stream.
    int64_t DataStart = -1;
};

class TPDFParser {
public:
    // With key.Security set, strings are decrypted with the key of the
    // object key names (ReadIndirect takes the number and generation from
    // the object's header).
    explicit TPDFParser(TStream& stream, TObjectKey key = {}) : FStream(stream), FKey(key) {}

    // The value at the stream's position. Throws Exception(TErrorCode::ObjectRead)
    // on bytes that are no value, TErrorCode::NestingDepth past kMaxParseDepth and
    // TErrorCode::TooMuchData past kMaxParseValues; EReadError at the data's end.
    TPDFObject ReadValue();
    // "n g obj", its value and, after a dictionary, "stream" if it follows.
    TIndirectObject ReadIndirect();
    // The same for object number of generation whose value stands at the
    // position with no header before it: an object of an object stream.
    TIndirectObject ReadIndirectValue(int32_t number, int32_t generation);
    // From now on a dictionary read as the whole value keeps only the
    // values of keys (see TKeySet); null: every value. keys must outlive
    // the reads.
    void KeepOnly(const TKeySet* keys) { FKeep = keys; }
    // With keys set as well: where the value of each of them starts, for
    // such a key of the dictionary read as the whole value whose value is
    // passed over (not kept); positions[i] stays as the caller set it when
    // keys[i] has no value there. Both must outlive the reads.
    void Locate(const TKeySet* keys, int64_t* positions) {
        FLocate = keys;
        FPositions = positions;
    }
    // With keys set as well: the array value of the dictionary's top-level
    // key is built empty, and the object numbers of its references are
    // put in numbers instead (emptied as each such array opens, so that a
    // key written twice leaves its last array's). The other items are read
    // as built and dropped. A page tree's "/Kids": a flat tree of 3,000
    // pages built 3,000 values of 96 bytes for 12 KB of numbers. Both must
    // outlive the reads.
    void CollectReferences(std::string_view key, std::vector<int32_t>* numbers) {
        FCollectKey = key;
        FCollected = numbers;
    }

private:
    // The value after the header and, after a dictionary, "stream"; token
    // is the caller's buffer for the words read.
    void ReadIndirectBody(TIndirectObject& result, std::string& token);
    TStream& FStream;
    TObjectKey FKey;
    const TKeySet* FKeep = nullptr;
    const TKeySet* FLocate = nullptr;
    int64_t* FPositions = nullptr;
    std::string_view FCollectKey;
    std::vector<int32_t>* FCollected = nullptr;
    // An item of the array being collected, read as built before its
    // number is taken.
    TPDFObject FCollectItem;
    // Tokens read ahead to tell "n g R" from numbers, handed out before the
    // stream's next ones; Ahead[0] started at AheadStart. The stream stands
    // after the last of them, so a string or "<<" among them is always the
    // last and its bytes are read from the stream as usual.
    struct TAhead {
        std::string Text;
        int64_t Start = 0;
    };
    TAhead FAhead[2];
    size_t FAheadCount = 0;
    // A container ReadValue is reading. A dictionary's key is written into
    // its entry as soon as it is read, so that the name is copied once;
    // HasKey says that the last entry still waits for its value.
    struct TFrame {
        TPDFObject Container;
        bool HasKey = false;
        // The key waiting for its value is the one collected.
        bool KeyCollects = false;
        // The array whose references are collected, not kept.
        bool Compact = false;
    };
    // The key token of frame's dictionary at depth (1: the value read);
    // a key that is not kept has its value passed over here.
    void ReadKey(std::string_view token, TFrame& frame, size_t depth, int64_t& values, char& carried);
    void OpenContainer(std::vector<TFrame>& open, TPDFKind kind);
    // ReadValue's steps: a delimiter token other than "/" (false when it
    // opened a container; closed when it closed one, which is then value),
    // a word (true, false, null, a number or "n g R", a stray word as
    // null), and the value read put into the innermost container.
    bool ReadDelimited(char first, std::vector<TFrame>& open, TPDFObject& value, bool& closed);
    void ReadWord(std::string_view token, TPDFObject& value);
    void AddToFrame(TFrame& frame, TPDFObject& value);
    // Takes the item just read into the collected array (FCollectItem).
    void CollectItem();
    void NextToken(std::string& token);
    // The next token as a view of the stream's window where it lies in
    // it, else of storage; valid until the stream reads on.
    std::string_view NextTokenView(std::string& storage);
    // Queues tokens up to count of them; false when the data ends first.
    bool ReadAhead(size_t count);
    // Reads ahead (at most two tokens) whether number is followed by "g R";
    // the tokens stay queued when it is not.
    bool ReferenceFollows(int32_t& generation);
    // The same from the bytes in the stream's window alone, with nothing
    // queued: 1 or 0 when they tell, -1 when the tokens must.
    int ReferenceInWindow(int32_t& generation);
    // Puts the stream back before the tokens still queued.
    void DropAhead();
    // Passes over the value at the stream's position, counting its values
    // as a build counts them (a reference is one); the parser's bounds hold
    // as for a built value.
    void SkipValue(int64_t& values, size_t depth);
    // The same within the window; false at the first token it needs more
    // for, the stream standing on that token, open holding the containers
    // still open ('[' or '<', innermost last) and values the count before
    // it, as the token reads would have them there.
    bool SkipValueInWindow(int64_t& values, size_t depth, std::string& open);
    // ReadValue's work from the bytes of the stream's window: true with
    // result when the value ends there; false at the first token it needs
    // more for (the window's end, a string, a comment, bytes the token
    // reads refuse, a bound reached), the stream standing on that token and
    // open and values as the token reads would have them before it, so
    // that ReadValue goes on from there.
    bool ReadValueInWindow(TPDFObject& result, std::vector<TFrame>& open, int64_t& values);
    // What a top-level key of the dictionary read is to the reader, its
    // escapes undone: kept (its value built), the index among the keys to
    // locate, or neither.
    static constexpr int kKeptKey = -1;
    static constexpr int kOtherKey = -2;
    static constexpr int kCollectedKey = -3;
    int KeyRole(const std::string& key) const;
};

}  // namespace pq
