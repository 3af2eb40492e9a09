#pragma once
// The window's own texts and the conversion of the reader's code page 932
// bytes for display. Texts that the reader shares with the command line live
// in Texts.h as code page 932 and pass through FromCp932 like file data.

#include <QString>
#include <string>

class QTranslator;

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

// The question before a save replaces a file.
inline constexpr char kOverwriteCaption[] = "上書きの確認";
// The status bar after a save, and after a save that failed (beside the
// fixed message): %1 the path, %2 the reason.
inline constexpr char kSavedTo[] = "保存しました : %1";
inline constexpr char kSaveFailed[] = "保存できませんでした : %2 (%1)";
inline constexpr char kSaveFailedNoReason[] = "書き込めませんでした";

// The password dialog; %1 is the file name.
inline constexpr char kPasswordCaption[] = "パスワード";
inline constexpr char kPasswordQuestion[] = "%1 はパスワードで保護されています。\nパスワードを入力してください。";
inline constexpr char kCancelButton[] = "キャンセル";

// The font pane's title, followed by the font it shows.
inline constexpr char kPaneTitle[] = "フォントプログラム";

// What the pane says of a Type 3 font, which has no program to embed; the
// preflight verdict counts it as embedded and says so (%1: how many).
inline constexpr char kType3Facts[] =
    "Type 3 フォント : グリフはこのファイルの中の手続き (CharProcs) で描かれるため、埋めこむフォントプログラムは"
    "ありません。プリフライトでは埋めこまれたフォントとして数えます。";
inline constexpr char kType3Verdict[] =
    "Type 3 フォント %1 個は、グリフをこのファイルの中の手続きで描くため、埋めこまれたフォントとして数えています。";

// The verdict line's counts of what the pages draw, after the fonts' (%1:
// how many font objects), as the command line's check rules missing-glyph,
// notdef-glyph, width-mismatch and no-unicode judge them.
inline constexpr char kGlyphVerdictMissing[] = " 埋めこまれたプログラムにないグリフを描くフォントが %1 個あります。";
inline constexpr char kGlyphVerdictNotdef[] = " .notdef のグリフを描くフォントが %1 個あります。";
inline constexpr char kGlyphVerdictWidth[] = " 幅がフォントプログラムと合わないグリフを描くフォントが %1 個あります。";
inline constexpr char kGlyphVerdictNoUnicode[] = " Unicode に対応しない文字を描くフォントが %1 個あります。";
// While the pages are read for the glyphs, and when they were not read to
// the end (%1: the reader's reason).
inline constexpr char kGlyphVerdictReading[] = " グリフを確認しています・・・";
inline constexpr char kGlyphVerdictCancelled[] = " グリフの確認を中止したため、グリフの問題の数はわかりません。";
inline constexpr char kGlyphVerdictFailed[] = " ページの内容を読めなかったため、グリフの問題の数はわかりません : %1";
// The progress window's title while the pages are read for the glyphs.
inline constexpr char kGlyphProgressCaption[] = "グリフを確認中・・・";
// The pane's word on what the document draws when the glyphs were not
// checked to the end.
inline constexpr char kGlyphPaneUnknown[] = "グリフの確認を終えていないため、描かれたグリフはわかりません。";

// After the reason a run could not list the document whole (status bar).
inline constexpr char kListNotShown[] = "一覧を表示できません。";

// Settings file: section and keys.
inline constexpr char kIniSection[] = "frmMain";
inline constexpr char kIniLeft[] = "Left";
inline constexpr char kIniTop[] = "Top";
// The window's size as the user left it (the frame not included).
inline constexpr char kIniWidth[] = "Width";
inline constexpr char kIniHeight[] = "Height";
// The wider reading (PDF 1.5 to 2.0) as switched in the File menu: "1" on.
inline constexpr char kIniReadingSection[] = "Reading";
inline constexpr char kIniWide[] = "Wide";
// The view of one row per font object (View menu): "1" on.
inline constexpr char kIniViewSection[] = "View";
inline constexpr char kIniUnique[] = "Unique";
// The files opened last (File menu), keys File1 (newest) to File8.
inline constexpr char kIniRecentSection[] = "Recent";
inline constexpr int kDefaultPosition = 50;

// The toolkit's own texts (file dialogs, the overwrite question, standard
// buttons) in Japanese, as the rest of the window is, whatever the user's
// locale: Qt's translations as Debian ships them. False when they are not
// installed; the toolkit then speaks English. The caller owns translator
// and keeps it until the windows are gone: the allocation counter must see
// it given back before it reports.
bool InstallToolkitTranslations(QTranslator& translator);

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

#ifndef PQ_DOC_FROM_BIN
#define PQ_DOC_FROM_BIN "../share/doc/pdfquarrier"
#endif
// The user's guide that the help command opens: readme.txt beside the
// executable, as a build folder or an unpacked copy has it; failing that,
// the one in the documentation folder of the installation the executable
// belongs to (docFromBin is that folder relative to the executable's). With
// neither present the first is given, and the desktop's "open" finds nothing.
QString ReadmeFileFor(const QString& executablePath, const QString& docFromBin = QStringLiteral(PQ_DOC_FROM_BIN));

}  // namespace pq
