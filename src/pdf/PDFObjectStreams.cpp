// Object streams (PDF 1.5 on). Each object stream that holds an object of
// the table is decoded once, while the file is opened, and its objects are
// written out as "n 0 obj ... endobj" into a region that the analyst's
// stream shows after the last byte of the file. The table then gives every
// compressed object an offset in that region, so every reader above the
// table seeks and scans it like any object of the file.

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "Exceptions.h"
#include "PDFStreamObject.h"
#include "Texts.h"

namespace pq {

using namespace std::string_view_literals;

namespace {

// The objects of all object streams together. Object streams hold
// dictionaries only, a few megabytes in the largest documents; the bound
// stops a file whose streams inflate to the Flate limit one after another.
constexpr int64_t kMaxRegionBytes = int64_t{256} << 20;

// The file followed by the objects of its object streams. Only reads: the
// region is complete before the stream is made.
class TObjectRegionStream : public TStream {
public:
    TObjectRegionStream(std::unique_ptr<TStream> file, std::string region)
        : FFile(std::move(file)), FFileSize(FFile->Size()), FRegion(std::move(region)) {
        MoveTo(0);
    }
    int64_t Size() const override { return FFileSize + static_cast<int64_t>(FRegion.size()); }

protected:
    bool Fill() override {
        const int64_t position = Position();
        if (position < 0 || position >= Size()) return false;
        if (position >= FFileSize) {
            FBegin = reinterpret_cast<const uint8_t*>(FRegion.data());
            FEnd = FBegin + FRegion.size();
            FWindowStart = FFileSize;
            FCur = FBegin + (position - FFileSize);
            return true;
        }
        // The file stream's own window becomes this one's; it stays valid
        // until the next Fill, the only place that moves the file stream.
        FFile->SetPosition(position);
        if (FFile->ReadByteOrEnd() < 0) return false;
        FFile->Seek(-1);
        FBegin = FCur = FFile->WindowCursor();
        FEnd = FFile->WindowEnd();
        FWindowStart = position;
        return true;
    }
    void MoveTo(int64_t position) override {
        FBegin = FCur = FEnd = FEmpty;
        FWindowStart = position;
    }

private:
    std::unique_ptr<TStream> FFile;
    int64_t FFileSize;
    std::string FRegion;
    const uint8_t FEmpty[1] = {0};
};

bool IsPdfWhite(uint8_t c) { return c == 0x20 || c == 0x0A || c == 0x0D || c == 0x09 || c == 0x0C || c == 0x00; }

// The header of an object stream: n pairs "number offset" in its first
// bytes. False when they are not all there.
bool ReadHeaderPairs(const std::string& data, int64_t first, int64_t n,
                     std::vector<std::pair<int64_t, int64_t>>& pairs) {
    size_t at = 0;
    const auto end = static_cast<size_t>(first);
    auto number = [&](int64_t& value) {
        while (at < end && IsPdfWhite(static_cast<uint8_t>(data[at]))) ++at;
        const size_t start = at;
        value = 0;
        while (at < end && data[at] >= '0' && data[at] <= '9' && at - start < 10)
            value = value * 10 + (data[at++] - '0');
        return at > start && (at == end || !(data[at] >= '0' && data[at] <= '9'));
    };
    for (int64_t i = 0; i < n; ++i) {
        int64_t number1, offset;
        if (!number(number1) || !number(offset)) return false;
        pairs.emplace_back(number1, offset);
    }
    return true;
}

}  // namespace

void TPDFAnalyst::LoadObjectStreams() {
    if (FCompressed.empty()) return;
    // The objects of an encrypted file's object streams can only be read
    // once the stream's data is decrypted; without the handler such a file
    // is refused anyway.
    if (FEncrypted && !FSecurity) return;
    TStream& s = *FStream;
    const int64_t fileSize = s.Size();

    std::vector<int32_t> streams;
    for (const auto& entry : FCompressed)
        if (entry.FStream != -1) streams.push_back(entry.FStream);
    std::sort(streams.begin(), streams.end());
    streams.erase(std::unique(streams.begin(), streams.end()), streams.end());

    // An object stream must be an object of the file itself.
    auto checkInFile = [&](int32_t n) {
        if (!IsValidObjectNumber(n) || IsCompressed(n) || FFreeObjects[static_cast<size_t>(n)] ||
            FOffsets[static_cast<size_t>(n)] < 0 || FOffsets[static_cast<size_t>(n)] >= fileSize)
            Fail(kMsgCompressedEntry, n);
    };
    auto readHead = [&](int32_t n, TStreamObjectHead& head) {
        checkInFile(n);
        s.SetPosition(FOffsets[static_cast<size_t>(n)]);
        if (!ReadStreamObjectHead(s, head) || head.FNumber != n || head.FDictionary.Name("/Type") != "/ObjStm"sv)
            Fail(kMsgObjectStream, n);
    };

    std::string region;
    std::unordered_set<int32_t> extendsChecked;
    for (const int32_t number : streams) {
        TStreamObjectHead head;
        readHead(number, head);
        const TStreamDictionary& d = head.FDictionary;
        const int64_t n = d.Integer("/N", -1), first = d.Integer("/First", -1);
        if (n < 0 || first < 0) Fail(kMsgObjectStream, number);

        int64_t length = d.Integer("/Length", std::numeric_limits<int64_t>::min());
        if (length == std::numeric_limits<int64_t>::min()) {
            const int32_t ref = d.Reference("/Length");
            const bool inFile = IsValidObjectNumber(ref) && !IsCompressed(ref) &&
                                !FFreeObjects[static_cast<size_t>(ref)] && FOffsets[static_cast<size_t>(ref)] >= 0 &&
                                FOffsets[static_cast<size_t>(ref)] < fileSize;
            length = inFile ? ReadIntegerObject(ref) : -1;
        }
        // The one place an object stream's data is read. Its objects are
        // encrypted with the stream as a whole, never one by one.
        std::string raw = ReadRawStreamBody(*this, s, length, kMsgObjectStream);
        if (FSecurity) {
            s.SetPosition(FOffsets[static_cast<size_t>(number)]);
            if (!FSecurity->DecryptStream(number, PeekGeneration(s), raw)) Fail(kMsgObjectStream, number);
        }
        const std::string data = DecodeStreamBody(*this, raw, d, kMsgObjectStream, kMsgObjectStream);

        // /Extends only groups streams; the chain must still end. Streams
        // whose chain was walked once are not walked again.
        std::unordered_set<int32_t> chain{number};
        for (int32_t next = d.Reference("/Extends"); next != -1 && !extendsChecked.count(next);) {
            if (!chain.insert(next).second) Fail(kMsgObjectStreamLoop, next);
            TStreamObjectHead extended;
            readHead(next, extended);
            next = extended.FDictionary.Reference("/Extends");
        }
        extendsChecked.insert(chain.begin(), chain.end());

        if (first > static_cast<int64_t>(data.size()) || n > first) Fail(kMsgObjectStream, number);
        std::vector<std::pair<int64_t, int64_t>> pairs;
        if (!ReadHeaderPairs(data, first, n, pairs)) Fail(kMsgObjectStream, number);
        std::vector<int64_t> starts;
        for (const auto& [object, offset] : pairs) {
            if (offset > static_cast<int64_t>(data.size()) - first) Fail(kMsgObjectStream, number);
            starts.push_back(first + offset);
        }
        std::sort(starts.begin(), starts.end());
        for (size_t i = 0; i < pairs.size(); ++i) {
            const int64_t object = pairs[i].first;
            // Only the objects the table places here: a newer section may
            // have replaced the others.
            if (object > std::numeric_limits<int32_t>::max() || !IsCompressed(static_cast<int32_t>(object)) ||
                FCompressed[static_cast<size_t>(object)].FStream != number ||
                FCompressed[static_cast<size_t>(object)].FIndex != static_cast<int64_t>(i))
                continue;
            const int64_t start = first + pairs[i].second;
            const auto next = std::upper_bound(starts.begin(), starts.end(), start);
            const int64_t stop = next == starts.end() ? static_cast<int64_t>(data.size()) : *next;
            const int64_t at = fileSize + static_cast<int64_t>(region.size());
            if (static_cast<int64_t>(region.size()) + (stop - start) > kMaxRegionBytes) Fail(kMsgTooMuchData);
            FOffsets[static_cast<size_t>(object)] = at;
            region += IntToStr(object);
            region += " 0 obj\n";
            region.append(data, static_cast<size_t>(start), static_cast<size_t>(stop - start));
            region += "\nendobj\n";
        }
    }
    // Compressed entries no object stream delivered name no object.
    for (size_t n = 0; n < FCompressed.size(); ++n)
        if (FCompressed[n].FStream != -1 && FOffsets[n] == -2) FOffsets[n] = -1;
    // An offset past the file would now land in the region, on some other
    // object; like any offset outside the file it names no object.
    for (size_t n = 0; n < FOffsets.size(); ++n)
        if (FOffsets[n] >= fileSize && !FFreeObjects[n] && !IsCompressed(static_cast<int32_t>(n))) FOffsets[n] = -1;
    FObjectStreamCount = static_cast<int32_t>(streams.size());
    FCompressed = {};
    FStream = std::make_unique<TObjectRegionStream>(std::move(FStream), std::move(region));
}

}  // namespace pq
