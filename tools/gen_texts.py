#!/usr/bin/env python3
"""Writes src/pdf/syntax/Texts.h: the fixed Japanese texts of the reader as code page
932 bytes. The core keeps every text in the document's code page, and the
compilers we use (clang among them) cannot be asked to encode literals in it,
so the bytes are spelled out here once and the readable text is kept beside
each constant."""
import pathlib
import re

TEXTS = [
    # document reader
    ("kMsgFileBroken", "このファイルは壊れています"),
    ("kMsgNotPdf", "このファイルはPDFファイルではありません。"),
    ("kMsgUnsupportedVersion", "このファイルは未対応の形式です。"),
    ("kMsgNoEof", "%%EOFがありません。"),
    ("kMsgXrefOffset", "相互参照テーブルの位置を正確に取得できませんでした。"),
    ("kMsgXrefPosition", "相互参照テーブルの位置が不正です。"),
    ("kMsgXrefFirstObject", "相互参照テーブルの先頭オブジェクト番号が不正です。"),
    ("kMsgXrefEntryCount", "相互参照テーブルの項目数が不正です。"),
    ("kMsgTrailer", "trailerが正しくありません。"),
    ("kMsgRootId", "RootIDの取得に失敗しました。"),
    ("kMsgPrevId", "PrevIDの取得に失敗しました。"),
    ("kMsgInfoId", "InfoIDの取得に失敗しました。"),
    ("kMsgNoRoot", "RootIDが正確に取得できませんでした。"),
    ("kMsgNoPages", "FirstPagesIDが正確に取得できませんでした。"),
    ("kMsgObjectId", "オブジェクトIDが不正です。"),
    ("kMsgBadStream", "ストリームが不正です。"),
    ("kMsgNoFirstPages", "FirstPagesが存在しません。"),
    ("kMsgObjectRead", "オブジェクトの取得に失敗しました。"),
    ("kMsgIndexFmt", "Indexの指定が不正です。(%d)"),
    ("kMsgXrefLoop", "相互参照テーブルのつながりが循環しています。"),
    ("kMsgPageTreeLoop", "ページツリーが循環しています。"),
    ("kMsgPageTreeDepth", "ページツリーの階層が深すぎます。"),
    ("kMsgParentLoop", "親ページのつながりが循環しています。"),
    ("kMsgPageTreeTooLarge", "ページツリーが大きすぎます。"),
    ("kMsgReadError", "ストリームの読み込みエラーです。"),
    ("kMsgOpenErrorFmt", "ファイル %s を開けません。"),
    ("kMsgOutOfMemory", "メモリーが不足しています。"),
    # cross-reference and object streams (the wider reading)
    ("kMsgXrefStream", "相互参照ストリームが不正です。"),
    ("kMsgXrefPredictor", "相互参照ストリームの予測子が不正です。"),
    ("kMsgObjectStream", "オブジェクトストリームが不正です。"),
    ("kMsgObjectStreamLoop", "オブジェクトストリームのつながりが循環しています。"),
    ("kMsgCompressedEntry", "圧縮オブジェクトの格納先が不正です。"),
    # filters
    ("kMsgFlate", "flate圧縮を正常に展開できませんでした。"),
    # standard security handler
    ("kMsgEncryptDict", "暗号化辞書が不正です。"),
    ("kMsgEncryptMethod", "未対応の暗号化方式です。"),
    ("kMsgPasswordNeeded", "このファイルを開くにはパスワードが必要です。"),
    ("kMsgPasswordWrong", "パスワードが正しくありません。"),
    # records and decoders
    ("kMsgResourceIndexFmt", "Index値が不正です。[ %d ]"),
    ("kMsgListIndexFmt", "リストのインデックスが範囲を超えています (%d)"),
    ("kMsgNilAnalyst", "nilは代入できません。"),
    ("kMsgUnsupportedDoc", "対応できない形式です。"),
    ("kMsgBadObjectNumber", "オブジェクト番号が不正です。"),
    ("kMsgNotSjis", "Sjisコードではない"),
    ("kMsgTooManyForms", "ページが使うフォームXObjectが多すぎます。"),
    ("kMsgNestingDepth", "オブジェクトの入れ子が深すぎます。"),
    ("kMsgTooManyResources", "ページのリソースが多すぎます。"),
    ("kMsgTooMuchData", "展開したデータが大きすぎます。"),
    ("kMsgTooManyRows", "一覧の行が多すぎます。"),
    ("kMsgFontLibrary", "フォントを読むライブラリ (FreeType) を読み込めません。"),
    ("kMsgCMapData", "定義済みCMapのデータ (poppler-data) が見つかりません。"),
    ("kMsgFontconfigLibrary", "代替フォントを探すライブラリ (fontconfig) を読み込めません。"),
    # record texts
    ("kTextCustom", "カスタム"),
    ("kTextStandard", "標準"),
    ("kTextBuiltin", "ビルドイン"),
    ("kTextUnknown", "???"),
    # file utilities
    ("kMsgReadOnlyFile", "指定されたファイルは読み込み専用です。上書き出来ません。"),
    ("kMsgLockedFile", "指定されたファイルは他のプロセスによって上書きが禁止されています。"),
    # front ends (listing run and rows)
    ("kMarkYes", "○"),
    ("kMarkNo", "ｘ"),
    # how a font is reached when not through the page and its forms alone
    ("kViaPattern", "パターン"),
    ("kViaType3", "Type3グリフ"),
    ("kViaSoftMask", "ソフトマスク"),
    ("kMsgDamaged", "このファイルは破損しているか対応できない形式です。"),
    ("kMsgEncrypted", "暗号化されているファイルには対応していません。"),
    ("kMsgWorkError", "作業中にエラーが発生しました。"),
    ("kMsgCancelled", "キャンセルされました。"),
    ("kFmtDefinedFonts", "定義済みフォント数 : %d"),
    ("kFmtActualFonts", "実際のフォント数 : %d"),
    # allocation counter (the count's digits go in front of the text)
    ("kMsgMemoryLeak", " 回メモリーを解放し忘れています"),
    ("kCaptionMemoryLeak", "メモリーリークエラー"),
]

# The messages the reader throws, in this order, are the error codes: an
# exception carries one, and the command line names it in its JSON. The
# front ends' refusal of an encrypted file the classic reading cannot open
# is one too, as scripts tell it apart from damage. A code's name is its
# constant's, in lower case with hyphens ("kMsgXrefLoop" is "xref-loop");
# new messages go at the end of their group, and a name once published
# stays.
ERRORS = [name for name, _ in TEXTS[:TEXTS.index(("kTextCustom", "カスタム"))]] + [
    "kMsgReadOnlyFile", "kMsgLockedFile", "kMsgEncrypted"]

# What each code means, in English for the command line's help: the
# messages themselves stay Japanese.
MEANINGS = {
    "kMsgFileBroken": "the file is too short to be a PDF file",
    "kMsgNotPdf": "no %PDF- header",
    "kMsgUnsupportedVersion": "a PDF version or structure not read (--strict: 1.5 and later)",
    "kMsgNoEof": "no %%EOF at the end of the file",
    "kMsgXrefOffset": "the startxref line gives no offset",
    "kMsgXrefPosition": "no cross-reference section where an offset points",
    "kMsgXrefFirstObject": "a cross-reference subsection's first number is wrong",
    "kMsgXrefEntryCount": "a cross-reference subsection's count or entry is wrong",
    "kMsgTrailer": "the trailer is not a dictionary",
    "kMsgRootId": "the trailer's /Root is not a reference",
    "kMsgPrevId": "the trailer's /Prev is not a number",
    "kMsgInfoId": "the trailer's /Info is not a reference",
    "kMsgNoRoot": "no trailer names the catalog",
    "kMsgNoPages": "the catalog names no page tree",
    "kMsgObjectId": "an object is not where the table says",
    "kMsgBadStream": "the document has no open file",
    "kMsgNoFirstPages": "the page tree is missing",
    "kMsgObjectRead": "an object could not be read (free, or no data)",
    "kMsgIndexFmt": "an object number outside the table",
    "kMsgXrefLoop": "the cross-reference sections' /Prev chain comes back",
    "kMsgPageTreeLoop": "the page tree contains itself",
    "kMsgPageTreeDepth": "the page tree is nested too deep",
    "kMsgParentLoop": "a page's /Parent chain comes back",
    "kMsgPageTreeTooLarge": "the page tree has too many nodes",
    "kMsgReadError": "data ends before a read is done",
    "kMsgOpenErrorFmt": "the file cannot be opened",
    "kMsgOutOfMemory": "out of memory",
    "kMsgXrefStream": "a cross-reference stream is damaged",
    "kMsgXrefPredictor": "a cross-reference stream's predictor is damaged",
    "kMsgObjectStream": "an object stream is damaged",
    "kMsgObjectStreamLoop": "the object streams' /Extends chain comes back",
    "kMsgCompressedEntry": "a compressed object's entry names no object stream",
    "kMsgFlate": "Flate data does not decompress",
    "kMsgEncryptDict": "the encryption dictionary is damaged",
    "kMsgEncryptMethod": "an encryption this reader cannot undo",
    "kMsgPasswordNeeded": "a password is needed (--password-file)",
    "kMsgPasswordWrong": "the password given opens nothing",
    "kMsgResourceIndexFmt": "a resource index outside its list",
    "kMsgListIndexFmt": "a list index outside its list",
    "kMsgNilAnalyst": "a decoder without a document",
    "kMsgUnsupportedDoc": "the document's content cannot be read",
    "kMsgBadObjectNumber": "no such font object",
    "kMsgNotSjis": "not Shift_JIS text",
    "kMsgTooManyForms": "a page uses too many form XObjects",
    "kMsgNestingDepth": "forms or dictionaries are nested too deep",
    "kMsgTooManyResources": "a page has too many resources",
    "kMsgTooMuchData": "decoded data is too large",
    "kMsgTooManyRows": "the listing has too many rows",
    "kMsgFontLibrary": "FreeType, which reads the font programs, cannot be loaded",
    "kMsgCMapData": "the predefined CMaps (poppler-data) are not installed",
    "kMsgFontconfigLibrary": "fontconfig, which finds substitutes for fonts not embedded, cannot be loaded",
    "kMsgReadOnlyFile": "the output file is read-only",
    "kMsgLockedFile": "the output file is locked by another process",
    "kMsgEncrypted": "an encrypted file refused (--strict, or an encryption not read)",
}


def code_name(name):
    words = re.sub(r"Fmt$", "", name[len("kMsg"):])
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "-", words).lower()


def enum_name(name):
    return re.sub(r"Fmt$", "", name[len("kMsg"):])


def escape(text):
    return "".join(chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\?' else "\\x%02X\"\"" % b
                   for b in text.encode("cp932")).replace('""\\', '\\')

out = ["// Generated by tools/gen_texts.py; edit the table there, not this file.",
       "#pragma once", "", "namespace pq {", ""]
for name, text in TEXTS:
    out.append("// %s" % text)
    out.append('inline constexpr char %s[] = "%s";' % (name, escape(text)))
out += ["", "// The identity of each error message; what() keeps the text itself.",
        "enum class TErrorCode {", "    None,"]
out += ["    %s," % enum_name(name) for name in ERRORS]
out += ["};", "",
        "struct TErrorText {",
        "    TErrorCode Code;",
        "    const char* Name;  // stable, for scripts",
        "    const char* Text;",
        "    bool Format;  // Text is a printf format with one conversion",
        "    const char* Meaning;  // English, for the command line's help",
        "};", "",
        "inline constexpr TErrorText kErrorTexts[] = {"]
out += ["    {TErrorCode::%s, \"%s\", %s, %s, \"%s\"}," % (enum_name(name), code_name(name), name,
                                                       "true" if name.endswith("Fmt") else "false", MEANINGS[name])
        for name in ERRORS]
out += ["};"]
out += ["", "}  // namespace pq", ""]
pathlib.Path(__file__).resolve().parent.parent.joinpath("src/pdf/syntax/Texts.h").write_text("\n".join(out), encoding="utf-8")
