#pragma once
// The window's own texts and the conversion of the reader's code page 932
// bytes for display. Texts that the reader shares with the command line live
// in Texts.h as code page 932 and pass through FromCp932 like file data.

#include <QString>
#include <string>

namespace pq {

inline constexpr char kAppTitle[] = "PDF Quarrier";
inline constexpr char kMainCaption[] = "PDF Quarrier v1.21";
inline constexpr char kErrorCaption[] = "Error";
inline constexpr char kOpenFilter[] = "PDF - Portable Document Format|*.pdf";
inline constexpr char kReadmeName[] = "readme.txt";
#ifndef PQ_HOME_PAGE
#define PQ_HOME_PAGE "https://example.com/pdfquarrier/"
#endif
inline constexpr char kHomePageUrl[] = PQ_HOME_PAGE;

// Settings file: section and keys.
inline constexpr char kIniSection[] = "frmMain";
inline constexpr char kIniLeft[] = "Left";
inline constexpr char kIniTop[] = "Top";
inline constexpr int kDefaultPosition = 50;

// Code page 932 bytes as shown on screen.
QString FromCp932(const std::string& bytes);
// A code page 932 format with one "%d", filled in and converted.
QString FormatCp932(const char* format, int value);

// "PDF Quarrier v1.21 - name.pdf"
QString DocumentCaption(const QString& fileName);
// " ( 総ページ数 : 12ページ PDFのバージョン : 1.4 )", appended to the above.
QString PageInfoCaption(int pageCount, const std::string& version);

// The settings file of an executable: its name with the extension replaced
// by ".ini", in the same folder.
QString IniFileNameFor(const QString& executablePath);

}  // namespace pq
