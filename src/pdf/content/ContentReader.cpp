#include "content/ContentReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "syntax/Exceptions.h"
#include "syntax/PDFLexer.h"

namespace pq {

using namespace std::string_view_literals;

namespace {

// Side lengths and sample sizes past these are no image a page draws;
// they would only make the length overflow.
constexpr int64_t kMaxImageSide = int64_t{1} << 24;

double NumberValue(std::string_view token) {
    // Producers write "+5", "-.5" and "5."; from_chars takes neither a
    // plus nor a lone point, and a malformed number counts as zero, as
    // viewers take it.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

bool LooksNumeric(std::string_view token) {
    const char c = token.front();
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

const TOperand* DictValue(const std::vector<TOperand>& dict, std::string_view shortKey, std::string_view longKey) {
    for (size_t i = 0; i + 1 < dict.size(); i += 2)
        if (dict[i].IsName() && (dict[i].Text == shortKey || dict[i].Text == longKey)) return &dict[i + 1];
    return nullptr;
}

bool IsWhiteByte(const char* p, const char* end) { return p == end || IsWhite(static_cast<uint8_t>(*p)); }

// A number operand as an integer of a sane range: a double past it does
// not convert.
int64_t WholeNumber(const TOperand& operand) {
    return static_cast<int64_t>(std::clamp(operand.Number, -1.0, static_cast<double>(int64_t{1} << 52)));
}

}  // namespace

int64_t InlineImageLength(const std::vector<TOperand>& dict) {
    if (const TOperand* length = DictValue(dict, "/L"sv, "/Length"sv); length && length->IsNumber())
        return WholeNumber(*length);
    if (DictValue(dict, "/F"sv, "/Filter"sv)) return -1;
    const TOperand* width = DictValue(dict, "/W"sv, "/Width"sv);
    const TOperand* height = DictValue(dict, "/H"sv, "/Height"sv);
    if (!width || !height || !width->IsNumber() || !height->IsNumber()) return -1;
    const int64_t w = WholeNumber(*width), h = WholeNumber(*height);
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return -1;
    int64_t bits = 8, components = 1;
    const TOperand* mask = DictValue(dict, "/IM"sv, "/ImageMask"sv);
    if (mask && mask->Kind == TOperandKind::Boolean && mask->Number != 0) {
        bits = 1;
    } else {
        if (const TOperand* bpc = DictValue(dict, "/BPC"sv, "/BitsPerComponent"sv); bpc && bpc->IsNumber())
            bits = WholeNumber(*bpc);
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return -1;
        const TOperand* space = DictValue(dict, "/CS"sv, "/ColorSpace"sv);
        const TOperand* name = space;
        if (space && space->Kind == TOperandKind::Array && !space->Items.empty()) name = &space->Items.front();
        if (!name || !name->IsName()) return -1;
        const std::string& cs = name->Text;
        if (cs == "/G" || cs == "/DeviceGray" || cs == "/I" || cs == "/Indexed" || cs == "/CalGray")
            components = 1;
        else if (cs == "/RGB" || cs == "/DeviceRGB" || cs == "/CalRGB" || cs == "/Lab")
            components = 3;
        else if (cs == "/CMYK" || cs == "/DeviceCMYK")
            components = 4;
        else
            return -1;
    }
    return h * ((w * bits * components + 7) / 8);
}

// A white-space byte after the data: the lexer takes a word that runs to
// the end of its data for one that goes on past it.
TContentReader::TContentReader(std::string data) : FData(std::move(data) + '\n') {}

bool TContentReader::NextToken(std::string_view& token) {
    try {
        token = ReadTokenView(FData, FStorage);
        return !token.empty();
    } catch (const EReadError&) {
        return false;
    }
}

bool TContentReader::ReadOperand(std::string_view token, TOperand& operand, int32_t depth) {
    operand = {};
    const char c = token.front();
    try {
        if (c == '(') {
            operand.Kind = TOperandKind::String;
            operand.Text = ReadLiteralStringBytes(FData);
            return true;
        }
        if (c == '<') {
            const int next = FData.ReadByteOrEnd();
            if (next != '<') {
                if (next >= 0) FData.Seek(-1);
                operand.Kind = TOperandKind::String;
                operand.Text = ReadHexStringBytes(FData);
                return true;
            }
            operand.Kind = TOperandKind::Dictionary;
        } else if (c == '[') {
            operand.Kind = TOperandKind::Array;
        } else if (c == '/') {
            operand.Kind = TOperandKind::Name;
            operand.Text = DecodeName(std::string(token));
            return true;
        } else if (LooksNumeric(token)) {
            operand.Kind = TOperandKind::Number;
            operand.Number = NumberValue(token);
            return true;
        } else if (token == "true"sv || token == "false"sv) {
            operand.Kind = TOperandKind::Boolean;
            operand.Number = token == "true"sv ? 1 : 0;
            return true;
        } else if (token == "null"sv) {
            return true;
        } else {
            return false;
        }
    } catch (const EReadError&) {
        // A string cut by the end of the data: what it held is lost.
        operand.Kind = TOperandKind::String;
        return true;
    } catch (const Exception&) {
        // A hexadecimal string with a byte that is no digit: the rest of
        // it reads as tokens, as a viewer would resynchronise.
        operand.Kind = TOperandKind::String;
        return true;
    }
    // A container: items up to its closing delimiter, or the data's end.
    const bool dict = operand.Kind == TOperandKind::Dictionary;
    std::string_view item;
    TOperand value;
    while (NextToken(item)) {
        if (!dict && item == "]"sv) return true;
        if (dict && item == ">"sv) {
            if (FData.ReadByteOrEnd() == '>') return true;
            FData.Seek(-1);
            continue;
        }
        if (depth >= kMaxOperandDepth && (item == "["sv || item == "<"sv)) continue;
        if (!ReadOperand(item, value, depth + 1)) {
            // An operator inside an array ends it, as the stream is damaged
            // there; the operator is read again as one.
            FData.Seek(-static_cast<int64_t>(item.size()));
            return true;
        }
        if (operand.Items.size() < kMaxArrayItems) operand.Items.push_back(std::move(value));
    }
    return true;
}

bool TContentReader::Next(std::string& op, std::vector<TOperand>& operands) {
    operands.clear();
    std::string_view token;
    TOperand operand;
    while (NextToken(token)) {
        if (ReadOperand(token, operand, 0)) {
            if (operands.size() >= kMaxOperands) operands.erase(operands.begin());
            operands.push_back(std::move(operand));
            continue;
        }
        const char c = token.front();
        // A stray closing delimiter or brace belongs to no operand.
        if (c == ']' || c == ')' || c == '>' || c == '{' || c == '}') continue;
        op.assign(token);
        if (op == "BI") {
            // The dictionary up to "ID", then the data.
            operands.clear();
            bool sawId = false;
            while (NextToken(token)) {
                if (token == "ID"sv) {
                    sawId = true;
                    break;
                }
                if (ReadOperand(token, operand, 0) && operands.size() < 2 * kMaxOperands)
                    operands.push_back(std::move(operand));
            }
            if (sawId) SkipInlineImage(operands);
        }
        return true;
    }
    return false;
}

void TContentReader::SkipInlineImage(const std::vector<TOperand>& dict) {
    const char* const begin = FData.Memory();
    const char* const end = begin + FData.Size();
    // One white-space byte separates "ID" from the data.
    int64_t start = FData.Position();
    if (start < FData.Size() && IsWhite(static_cast<uint8_t>(begin[start]))) ++start;
    const int64_t length = InlineImageLength(dict);
    if (length >= 0 && length <= FData.Size() - start) {
        // The data's length told: "EI" must follow after white space.
        const char* p = begin + start + length;
        while (p < end && IsWhite(static_cast<uint8_t>(*p))) ++p;
        if (end - p >= 2 && p[0] == 'E' && p[1] == 'I' && IsWhiteByte(p + 2, end)) {
            FData.SetPosition(p + 2 - begin);
            return;
        }
    }
    // Otherwise the first "EI" with white space on both sides ends it, as
    // the readers of such files take it; none ends the stream.
    for (const char* p = begin + start; end - p >= 2; ++p) {
        if (p[0] == 'E' && p[1] == 'I' && (p == begin + start || IsWhite(static_cast<uint8_t>(p[-1]))) &&
            IsWhiteByte(p + 2, end)) {
            FData.SetPosition(p + 2 - begin);
            return;
        }
    }
    FData.SetPosition(FData.Size());
}

}  // namespace pq
