#pragma once
// One PDF value as the parser reads it. Names keep the bytes written in the
// file, slash included (readers compare and show them as they always did);
// dictionary keys are compared with their "#xx" escapes undone.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pq {

// Filter names and other lists of raw tokens.
using TStringList = std::vector<std::string>;

enum class TPDFKind : uint8_t { Null, Boolean, Integer, Real, String, Name, Array, Dictionary, Reference };

class TPDFObject {
public:
    using TEntry = std::pair<std::string, TPDFObject>;

    TPDFObject() = default;
    // The null every lookup of a missing key gives.
    static const TPDFObject& Null();
    static TPDFObject Boolean(bool value);
    static TPDFObject Integer(int64_t value);
    static TPDFObject Real(std::string text);
    static TPDFObject String(std::string bytes);
    static TPDFObject Name(std::string token);
    static TPDFObject Reference(int32_t number, int32_t generation);
    static TPDFObject Array();
    static TPDFObject Dictionary();

    TPDFKind Kind() const { return FKind; }
    bool Is(TPDFKind kind) const { return FKind == kind; }
    bool IsNull() const { return FKind == TPDFKind::Null; }
    bool IsDictionary() const { return FKind == TPDFKind::Dictionary; }
    bool IsArray() const { return FKind == TPDFKind::Array; }
    bool IsReference() const { return FKind == TPDFKind::Reference; }
    bool IsName() const { return FKind == TPDFKind::Name; }
    bool IsString() const { return FKind == TPDFKind::String; }
    bool IsInteger() const { return FKind == TPDFKind::Integer; }

    bool BooleanValue() const { return FInteger != 0; }
    int64_t IntegerValue() const { return FInteger; }
    // A string's bytes, a name's token ("/Name"), a real's digits, and the
    // digits of an integer too large for 64 bits, which reads as 0.
    const std::string& Text() const { return FText; }
    // A name given by its token, escapes undone on both sides.
    bool NameIs(const std::string& token) const;
    int32_t ObjectNumber() const { return static_cast<int32_t>(FInteger); }
    int32_t Generation() const { return FGeneration; }

    // Arrays.
    const std::vector<TPDFObject>& Items() const { return FItems; }
    std::vector<TPDFObject>& Items() { return FItems; }
    // Dictionaries: entries in file order, keys as written ("/Font"). Get
    // finds a key written with "#xx" escapes too, and a key written twice
    // by its last value; Entries holds both.
    const std::vector<TEntry>& Entries() const { return FEntries; }
    void Set(std::string key, TPDFObject value);
    // The value of key at this dictionary's own top level; null when absent.
    const TPDFObject& Get(const std::string& key) const;
    bool Has(const std::string& key) const { return Find(key) != nullptr; }

private:
    friend class TPDFParser;
    const TPDFObject* Find(const std::string& key) const;
    void ReserveEntries();
    TPDFKind FKind = TPDFKind::Null;
    int32_t FGeneration = 0;
    int64_t FInteger = 0;
    std::string FText;
    std::vector<TPDFObject> FItems;
    std::vector<TEntry> FEntries;
};

}  // namespace pq
