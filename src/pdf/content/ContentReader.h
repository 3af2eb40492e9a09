#pragma once
// Content streams as operators with their operands, cut into tokens by the
// one lexer (PDFLexer.h). Inline images are passed over by their data,
// sections between BX and EX read like any other, and an operator this
// reader does not know is handed on for the interpreter to ignore.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/Stream.h"

namespace pq {

// Operands one operator keeps. The most any operator takes is a colour of
// a DeviceN space (32 components and a name); further operands are
// garbage left on the stack by a damaged stream, and are dropped so that
// a run of numbers without an operator costs no memory.
inline constexpr size_t kMaxOperands = 48;
// Items one array operand keeps (a TJ array of a justified line holds a
// few hundred); the rest is read and dropped.
inline constexpr size_t kMaxArrayItems = size_t{1} << 16;
// Arrays and dictionaries in a content stream nest two levels at most in
// real files (a marked-content property list); deeper ones are passed over.
inline constexpr int32_t kMaxOperandDepth = 32;

enum class TOperandKind : uint8_t { Number, Name, String, Array, Dictionary, Boolean, Null };

struct TOperand {
    TOperandKind Kind = TOperandKind::Null;
    double Number = 0;
    // A name's text with escapes undone, slash included; a string's bytes.
    std::string Text;
    // An array's items; a dictionary's keys and values one after the other.
    std::vector<TOperand> Items;

    bool IsName() const { return Kind == TOperandKind::Name; }
    bool IsString() const { return Kind == TOperandKind::String; }
    bool IsNumber() const { return Kind == TOperandKind::Number; }
};

class TContentReader {
public:
    explicit TContentReader(std::string data);

    // The next operator and its operands (at most kMaxOperands, the last
    // ones given); false at the end of the data. An inline image comes as
    // the one operator "BI" with its dictionary's keys and values as
    // operands (twice as many kept), its data passed over up to and with
    // its "EI".
    bool Next(std::string& op, std::vector<TOperand>& operands);

private:
    TMemoryStream FData;
    std::string FStorage;
    // One operand from the token just read; false when token is an
    // operator (or stray delimiter), which stays in op.
    bool ReadOperand(std::string_view token, TOperand& operand, int32_t depth);
    // After "ID": passes over the image's data and its "EI".
    void SkipInlineImage(const std::vector<TOperand>& dict);
    // Reads the next token; false at the end of the data.
    bool NextToken(std::string_view& token);
};

// The byte count of an inline image's data as its dictionary gives it,
// or -1 when it cannot be told from the dictionary alone (a filter
// without /L, a colour space named in the resources).
int64_t InlineImageLength(const std::vector<TOperand>& dict);

}  // namespace pq
