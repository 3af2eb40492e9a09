// The info command: the facts of each document (version, pages, first
// page's size, encryption, cross-reference sections), as text or JSON.

#include "InfoCommand.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "Batch.h"
#include "Encoding.h"
#include "JsonWriter.h"
#include "TextCells.h"
#include "objects/PDFSecurity.h"

namespace pqcli {

using pq::AppendPrintable;
using pq::TJsonWriter;
using pq::ToUtf8;
using pq::ValidUtf8;

namespace {

// "StdCF AESV2" for a named crypt filter, the method alone before V 4.
std::string CryptFilterText(const pq::TPDFSecurity& security, bool streams) {
    const pq::TEncryptDict& dict = security.Dict();
    const char* method = pq::TPDFSecurity::MethodName(streams ? security.StreamMethod() : security.StringMethod());
    if (dict.V < 4) return method;
    return ToUtf8((streams ? dict.StmF : dict.StrF).substr(1)) + ' ' + method;
}

// The facts as one JSON object, on one line for JSON Lines; those of a file
// that did not open are null.
void InfoJson(const std::string& file, bool opened, const pq::TDocumentFacts& facts, const TFileError& error,
              bool oneLine, std::string& buffer) {
    if (!oneLine) buffer += "  ";
    TJsonWriter w(buffer, 1, oneLine);
    w.BeginObject(TJsonWriter::TLayout::Block);
    w.Key("file").String(ValidUtf8(file));
    w.Key("version");
    if (opened)
        w.String(ToUtf8(facts.Version));
    else
        w.Null();
    w.Key("pages").NumberOrNull(opened, facts.PageCount);
    w.Key("objects").NumberOrNull(opened, facts.ObjectCount);
    w.Key("encrypted").BoolOrNull(opened, facts.Encrypted);
    if (opened && facts.Security) {
        const pq::TPDFSecurity& security = *facts.Security;
        const pq::TEncryptDict& dict = security.Dict();
        w.Key("security").BeginObject(TJsonWriter::TLayout::Inline);
        w.Key("handler").String(dict.Filter.substr(1));
        w.Key("version").Number(dict.V);
        w.Key("revision").Number(dict.R);
        w.Key("keylength").Number(security.KeyBits());
        w.Key("streams").String(CryptFilterText(security, true));
        w.Key("strings").String(CryptFilterText(security, false));
        w.Key("emptypassword").Bool(security.FOpenedWithEmptyPassword);
        w.EndObject();
    }
    w.Key("mediabox");
    if (opened) {
        w.BeginArray(TJsonWriter::TLayout::Inline);
        for (const int32_t v : facts.MediaBox) w.Number(v);
        w.EndArray();
    } else {
        w.Null();
    }
    w.Key("xref");
    if (opened) {
        w.BeginArray(TJsonWriter::TLayout::Inline);
        for (const auto& offset : facts.XrefOffsets) w.Number(std::strtoll(offset.c_str(), nullptr, 10));
        w.EndArray();
    } else {
        w.Null();
    }
    w.Key("xref_kind");
    if (opened)
        w.String(facts.XrefKind);
    else
        w.Null();
    w.Key("object_streams").NumberOrNull(opened, facts.ObjectStreamCount);
    // Only a rebuilt table adds the key, so a sound file's facts stay
    // as they were.
    if (opened && facts.Rebuilt) w.Key("xref_rebuilt").Bool(true);
    // Bytes before the header (null: no header at all), and whether
    // the table's offsets counted from it; absent for a file that
    // begins with its header.
    if (opened && facts.HeaderOffset != 0) {
        w.Key("header_offset");
        if (facts.HeaderOffset > 0)
            w.Number(facts.HeaderOffset);
        else
            w.Null();
    }
    if (opened && facts.OffsetsFromHeader) w.Key("offsets_from_header").Bool(true);
    // A file that opened has no error, though it may have needed a
    // password for its content.
    w.Key("error");
    WriteFileError(w, opened ? TFileError() : error);
    w.EndObject();
}

// The facts of a file that opened, one "key: value" line each.
void InfoText(const std::string& file, const pq::TDocumentFacts& facts, std::string& buffer) {
    // The texts taken from the file (and the file's name) are made
    // printable, as the list's cells are: a version or a name holding
    // control bytes must not send escape sequences to the terminal.
    buffer += "file: ";
    AppendPrintable(buffer, file);
    buffer += "\nversion: ";
    AppendPrintable(buffer, ToUtf8(facts.Version));
    buffer += "\npages: " + std::to_string(facts.PageCount) + "\nobjects: " + std::to_string(facts.ObjectCount) +
              "\nencrypted: " + (facts.Encrypted ? "yes" : "no");
    if (facts.Security) {
        const pq::TPDFSecurity& security = *facts.Security;
        const pq::TEncryptDict& dict = security.Dict();
        buffer += "\nhandler: ";
        AppendPrintable(buffer, ToUtf8(dict.Filter.substr(1)));
        buffer += " (V " + std::to_string(dict.V) + ")\nrevision: " + std::to_string(dict.R) +
                  "\nkeylength: " + std::to_string(security.KeyBits()) + "\nstreams: ";
        AppendPrintable(buffer, CryptFilterText(security, true));
        buffer += "\nstrings: ";
        AppendPrintable(buffer, CryptFilterText(security, false));
        buffer += "\nemptypassword: ";
        buffer += security.FOpenedWithEmptyPassword ? "yes" : "no";
    }
    buffer += "\nmediabox:";
    for (const int32_t v : facts.MediaBox) buffer += ' ' + std::to_string(v);
    buffer += "\nxref:";
    for (const auto& offset : facts.XrefOffsets) buffer += ' ' + offset;
    buffer += "\nxref-kind: ";
    buffer += facts.XrefKind;
    buffer += "\nobject-streams: " + std::to_string(facts.ObjectStreamCount) + '\n';
    if (facts.Rebuilt) buffer += "xref-rebuilt: yes\n";
    if (facts.HeaderOffset != 0)
        buffer +=
            "header-offset: " + (facts.HeaderOffset > 0 ? std::to_string(facts.HeaderOffset) : std::string("none")) +
            '\n';
    if (facts.OffsetsFromHeader) buffer += "offsets-from-header: yes\n";
}

// One file's facts; the separator before them is left to the caller, as it
// depends on the files before.
bool InfoOne(TContext& context, const std::string& file, TListFormat format, std::string& buffer) {
    pq::TPDFAnalyst analyst;
    TFileError error;
    // The facts of an encrypted file can be read; only its content not.
    const bool opened = OpenDocument(context, file, analyst, false, error) == TOpenResult::Opened;
    const pq::TDocumentFacts facts = analyst.Facts();
    if (format == TListFormat::Json || format == TListFormat::JsonLines)
        InfoJson(file, opened, facts, error, format == TListFormat::JsonLines, buffer);
    else if (opened)
        InfoText(file, facts, buffer);
    return opened;
}

}  // namespace

void InfoFiles(TContext& context, const std::vector<std::string>& files, TListFormat format, int32_t jobs) {
    const bool json = format == TListFormat::Json;
    std::vector<std::string> blocks(files.size());
    std::vector<char> opened(files.size());
    bool first = true;
    if (json) context.Out << "[\n";
    RunBatch(
        context, files.size(), jobs,
        [&](TContext& fileContext, size_t i) {
            opened[i] = InfoOne(fileContext, files[i], format, blocks[i]);
            if (format == TListFormat::JsonLines) blocks[i] += '\n';
        },
        [&](size_t i) {
            std::string buffer;
            // Text blocks are set apart by a blank line; a file that could
            // not be opened has none.
            if (json && i) buffer += ",\n";
            if (format == TListFormat::Table && opened[i] && !first) buffer += '\n';
            if (json || opened[i]) first = false;
            buffer += blocks[i];
            std::string().swap(blocks[i]);
            context.Write(buffer);
            context.EndOfFile();
        });
    if (json) context.Out << (files.empty() ? "]\n" : "\n]\n");
}

}  // namespace pqcli
