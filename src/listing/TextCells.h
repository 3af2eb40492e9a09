#pragma once
// UTF-8 texts on a terminal and in the data formats: cell widths for the
// aligned table, and the escaping that CSV, JSON and line-based output need.

#include <cstdint>
#include <string>
#include <string_view>

namespace pq {

// Terminal cells of one character, from libunistring's Unicode tables: 2
// for East Asian wide and fullwidth characters (CJK, kana, Hangul,
// fullwidth forms, emoji), 0 for combining marks, 1 for the rest. Halfwidth katakana take one cell, and so do the East
// Asian "ambiguous" characters such as U+25CB (the embedded mark), which is
// what wcwidth() and the usual terminals count for them.
int CodePointWidth(char32_t c);
// The cells of a UTF-8 text; a byte that starts no valid sequence counts 1.
int32_t DisplayWidth(std::string_view utf8);

// Bytes that are not valid UTF-8 (a file name given on the command line
// may hold any) become U+FFFD, so that a JSON document stays valid.
std::string ValidUtf8(std::string_view bytes);

// For output read on a terminal or cut into lines and fields: control
// characters (C0, DEL) become U+FFFD, so a font name can neither break a
// line or a tab-separated field nor send escape sequences to the terminal.
void AppendPrintable(std::string& out, std::string_view utf8);

// A JSON string with its quotes; the text must be valid UTF-8.
void AppendJsonString(std::string& out, std::string_view utf8);
// A CSV field, quoted as RFC 4180 asks when it holds a quote, a comma or a
// line break; blanks are data there and stay unquoted.
void AppendCsvField(std::string& out, std::string_view text);

}  // namespace pq
