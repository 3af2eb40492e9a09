#include "document/PDFAnalyst.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "syntax/Exceptions.h"
#include "syntax/Texts.h"

namespace pq {

namespace {

// Page trees of real documents are a handful of levels deep; deeper trees
// are hostile.
constexpr size_t kMaxPageTreeDepth = 1024;
// A page may be listed twice and nodes may share pages, so a walk can visit
// more nodes than the file holds objects: a node naming its child twice at
// every level doubles the walk with each level. The walk's nodes visited
// and child entries held stay below this, room for two million pages, ten
// times the largest documents seen.
constexpr int64_t kMaxPageTreeWork = int64_t{1} << 22;

}  // namespace

// --- TPDFAnalyst: lifecycle -------------------------------------------------

TPDFAnalyst::TPDFAnalyst() {
    // A failing open keeps what it had found for FOnFail, then forgets the
    // document: the object source's faults end the load as the analyst's own.
    FObjects.SetOnFail([this] { ClearForFailure(); });
    Clear();
}

TPDFAnalyst::~TPDFAnalyst() = default;

void TPDFAnalyst::Clear() {
    FObjects.Clear();
    FVersion.clear();
    FFileName.clear();
    FFailed = FHasStructTree = false;
    FRootID = FInfoID = FMetadataID = FPageCount = FFirstPageID = FFirstPagesID = FOutlinesID = -1;
    for (auto& v : FMediaBox) v = 0;
    FRootNode = {};
}

void TPDFAnalyst::ClearForFailure() {
    if (FOnFail) FOnFail(*this);
    Clear();
    FFailed = true;
}

void TPDFAnalyst::Fail(TErrorCode code, int32_t object, int64_t offset) {
    ClearForFailure();
    throw Exception(code, object, offset);
}

void TPDFAnalyst::RequireReadable(const TPDFAnalyst* analyst) {
    if (!analyst) throw Exception(TErrorCode::NilAnalyst);
    if (!analyst->ContentReadable()) throw Exception(TErrorCode::UnsupportedDoc);
}

TPDFObjectSource& TPDFAnalyst::ReadableObjects(TPDFAnalyst* analyst) {
    RequireReadable(analyst);
    return analyst->FObjects;
}

// --- Opening a file ----------------------------------------------------------

namespace {
// A load ends with its password gone, whichever way it ends.
struct TPasswordWipe {
    TPDFObjectSource& Objects;
    ~TPasswordWipe() { Objects.ForgetPassword(); }
};
}  // namespace

TDocumentFacts TPDFAnalyst::Facts() const {
    TDocumentFacts facts;
    facts.FileName = FFileName;
    facts.Version = FVersion;
    facts.PageCount = FPageCount;
    facts.ObjectCount = FObjects.ObjectCount();
    facts.Encrypted = FObjects.Encrypted();
    facts.Security = FObjects.Security();
    facts.PasswordRequired = FObjects.PasswordRequired();
    std::copy(std::begin(FMediaBox), std::end(FMediaBox), facts.MediaBox.begin());
    facts.XrefOffsets = FObjects.XrefOffsets();
    facts.XrefKind = FObjects.XrefKind();
    facts.HasXrefStm = FObjects.HasXrefStm();
    facts.ObjectStreamCount = FObjects.ObjectStreamCount();
    facts.Rebuilt = FObjects.Rebuilt();
    facts.HeaderOffset = FObjects.HeaderOffset();
    facts.OffsetsFromHeader = FObjects.OffsetsFromHeader();
    facts.WideReading = FObjects.WideReading();
    return facts;
}

void TPDFAnalyst::LoadFromFile(const std::string& fileName, const TReadOptions& options) {
    FObjects.TakeOptions(options);
    TPasswordWipe wipe{FObjects};
    Clear();
    FObjects.Attach(std::make_unique<TFileStream>(fileName));
    FFileName = fileName;
    Analyze();
}

void TPDFAnalyst::LoadFromStream(std::unique_ptr<TStream> stream, const TReadOptions& options) {
    FObjects.TakeOptions(options);
    TPasswordWipe wipe{FObjects};
    Clear();
    FObjects.Attach(std::move(stream));
    Analyze();
}

void TPDFAnalyst::Analyze() {
    FObjects.ReadHeader(FVersion);
    FObjects.ReadTables();
    FRootID = FObjects.RootID();
    FInfoID = FObjects.InfoID();
    ReadCatalog();
    if (FFirstPagesID == -1) Fail(TErrorCode::NoPages);
    // The root's header as written ("2 0 obj", not "02 0 obj"), before the
    // walk to the first page reads it for its page count too.
    FObjects.CheckHeaderNumber(FFirstPagesID);
    ReadFirstPageMediaBox();
}

void TPDFAnalyst::ReadCatalogVersion(const std::string& token) {
    // "/1.7": the catalog's own version wins when it is the newer one and
    // one this reader opens at all.
    if (token.size() != 4 || token[0] != '/' || token[2] != '.') return;
    const int32_t version = StrToIntDef(std::string{token[1], token[3]}, -1);
    const int32_t current = FVersion.size() >= 3 ? StrToIntDef(std::string{FVersion[0], FVersion[2]}, -1) : -1;
    if (version > current && version <= 20) FVersion = token.substr(1);
}

void TPDFAnalyst::ReadCatalog() {
    TPositionKeeper keep(*FObjects.Stream());
    FObjects.CheckHeaderNumber(FRootID);
    const TPDFObject catalog = ReadObject(FRootID).Value;
    // Only the catalog's own keys count: a /Pages inside one of its
    // dictionaries (an /AcroForm's, a viewer's preferences) names no tree.
    auto number = [&](const char* key) {
        const TPDFObject& value = catalog.Get(key);
        return value.IsReference() ? value.ObjectNumber() : -1;
    };
    FHasStructTree = catalog.Has("/StructTreeRoot");
    FOutlinesID = number("/Outlines");
    FFirstPagesID = number("/Pages");
    FMetadataID = number("/Metadata");
    if (FObjects.WideReading() && catalog.Get("/Version").IsName()) ReadCatalogVersion(catalog.Get("/Version").Text());
    keep.Restore();
}

void TPDFAnalyst::GetPageList(std::vector<int32_t>* list, std::optional<Exception>* fault,
                              std::vector<TPageResourcesAt>* resourcesAt) {
    if (!FObjects.Stream()) throw Exception(TErrorCode::BadStream);
    if (FFirstPagesID == -1) throw Exception(TErrorCode::NoFirstPages);
    if (list) WalkPageTree(FFirstPagesID, list, fault, resourcesAt);
}

void TPDFAnalyst::FindFirstPage(int32_t n) {
    // The wide reading looks past a broken first branch for the first page
    // it can reach; the listing reports the fault.
    std::optional<Exception> fault;
    WalkPageTree(n, nullptr, FObjects.WideReading() ? &fault : nullptr);
}

// Depth first, pre-order, in "/Kids" order. With a list, every leaf is
// appended; without one, the walk stops at the first leaf (FFirstPageID).
// A page listed twice, or shared by two nodes, is listed each time, as the
// peers number such pages; only a node that comes back among its own
// ancestors is a loop. The walk keeps
// its path on a stack of its own, so no file can deepen the recursion, and
// reads each node and each array of children once. With the wide reading
// and a fault to fill, a child that cannot be walked (a loop, a node that
// does not read, a branch too deep) is left out with what lies below it,
// and the first such fault is kept; the other pages are listed. One
// function: the path, the marks kept for each object and the work charged
// are the walk's one state, which every step of its loop reads and moves.
void TPDFAnalyst::WalkPageTree(int32_t root, std::vector<int32_t>* list, std::optional<Exception>* fault,
                               std::vector<TPageResourcesAt>* resourcesAt) {
    const bool tolerant = FObjects.WideReading() && fault != nullptr;
    // What each object read so far is, one byte per object: a million
    // pages are a megabyte, not a map entry each. Only the nodes with
    // children keep them.
    enum : uint8_t { kRead = 1, kPage = 2, kParent = 4 };
    std::vector<uint8_t> kinds(static_cast<size_t>(std::max(FObjects.ObjectCount(), 0)), 0);
    // Room for the pages the root counts, at most one per object: grown a
    // page at a time, the lists touched twice their memory.
    if (list && FPageCount > 0) {
        const auto expected = static_cast<size_t>(std::min(FPageCount, std::max(FObjects.ObjectCount(), 0)));
        list->reserve(list->size() + expected);
        if (resourcesAt) resourcesAt->reserve(resourcesAt->size() + expected);
    }
    std::unordered_map<int32_t, std::vector<int32_t>> nodes;
    static const std::vector<int32_t> kNoChildren;
    // "/Kids n 0 R": the entries of array object n, or n itself when it is
    // no array (a producer naming the one child without brackets).
    std::unordered_map<int32_t, std::vector<int32_t>> arrays;
    int64_t work = 0;
    auto charge = [&](size_t amount) {
        work += static_cast<int64_t>(amount);
        if (work > kMaxPageTreeWork) throw Exception(TErrorCode::PageTreeTooLarge);
    };
    // The entries of an array that name objects of the table; numbers and
    // references to nothing name no child.
    auto references = [&](const TPDFObject& array, std::vector<int32_t>& out) {
        for (const TPDFObject& item : array.Items())
            if (item.IsReference() && IsValidObjectNumber(item.ObjectNumber())) out.push_back(item.ObjectNumber());
    };
    // The numbers of the references of a node's "/Kids" array, read
    // without building its items.
    std::vector<int32_t> kidNumbers;
    const TReferenceCollection kidsCollection{"/Kids", &kidNumbers};
    // The children of the node being read, marked while they are counted.
    std::vector<bool> named(FObjects.WideReading() ? static_cast<size_t>(std::max(FObjects.ObjectCount(), 0)) : 0,
                            false);
    auto readKids = [&](const TPDFObject& kids, std::vector<int32_t>& children) {
        if (kids.IsArray()) {
            for (const int32_t k : kidNumbers)
                if (IsValidObjectNumber(k)) children.push_back(k);
        } else if (kids.IsReference() && IsValidObjectNumber(kids.ObjectNumber())) {
            const int32_t k = kids.ObjectNumber();
            auto known = arrays.find(k);
            if (known == arrays.end()) {
                std::vector<int32_t> entries;
                // An object that does not read is no array; walked as the
                // child, it then fails as a node.
                const TPDFObject value = ReadObjectValue(k);
                if (value.IsArray())
                    references(value, entries);
                else
                    entries.push_back(k);
                charge(entries.size());
                known = arrays.emplace(k, std::move(entries)).first;
            }
            children = known->second;
        }
        // A node cannot have more distinct children than the file has
        // objects. The wide reading counts each child once, so that a "/Kids"
        // repeating its one page a dozen times in a file of five objects is
        // no tree too large (the walk's work stays bounded by charge); the
        // classic reading counts every mention, as it always has.
        size_t distinct = children.size();
        if (FObjects.WideReading()) {
            distinct = 0;
            for (const int32_t k : children)
                if (!named[static_cast<size_t>(k)]) {
                    named[static_cast<size_t>(k)] = true;
                    ++distinct;
                }
            for (const int32_t k : children) named[static_cast<size_t>(k)] = false;
        }
        if (distinct > static_cast<size_t>(FObjects.ObjectCount())) throw Exception(TErrorCode::PageTreeTooLarge);
    };
    // Reads node n once; its kind then stands in kinds. Only the node's own
    // keys count: a "/Kids" or "/Type /Page" in one of its dictionaries
    // makes no child and no page.
    static const TKeySet kNodeKeys = {"/Type", "/Kids"};
    // The walk to the first page, as the file opens, reads the root for
    // the document's page count too: the root node's own "/Count" only,
    // its last one when written twice (a "/Count" in a string or in a
    // dictionary of the node counts no pages).
    static const TKeySet kRootKeys = {"/Type", "/Kids", "/Count"};
    const bool opening = list == nullptr;
    // The values a page decoder reads, found as the node's other values are
    // passed over; the decoder then reads none of the page's bytes again.
    static const TKeySet kDecodedKeys = {"/Resources", "/Annots"};
    // Where the page read last keeps its resources (kReadPageWhole when the
    // node was read before, or is no page the decoder may take so).
    TPageResourcesAt lastAt = kReadPageWhole;
    auto readNode = [&](int32_t n) {
        lastAt = kReadPageWhole;
        if (IsValidObjectNumber(n) && (kinds[static_cast<size_t>(n)] & kRead)) return;
        if (n == root && FRootNode.Number == root) {
            charge(static_cast<size_t>(FRootNode.Work));
            uint8_t kind = kRead | (FRootNode.Page ? kPage : 0);
            if (!FRootNode.Children.empty()) {
                kind |= kParent;
                nodes.emplace(n, FRootNode.Children);
            }
            kinds[static_cast<size_t>(n)] = kind;
            return;
        }
        const int64_t workBefore = work;
        // The header is checked as the object is read; only when the read
        // fails or finds another number is it checked again, by itself, so
        // that a node that is not there is told from one that is broken.
        TIndirectObject object;
        int64_t at[2] = {-1, -1};
        try {
            if (!IsValidObjectNumber(n) || !HasOffset(n)) throw Exception(TErrorCode::ObjectId, n);
            kidNumbers.clear();
            object = ReadObject(n, opening && n == root ? &kRootKeys : &kNodeKeys,
                                resourcesAt ? &kDecodedKeys : nullptr, at, &kidsCollection);
        } catch (const Exception&) {
            FObjects.CheckHeaderNumber(n);
            throw;
        }
        if (object.Number != n) FObjects.CheckHeaderNumber(n);
        const TPDFObject& node = object.Value;
        std::vector<int32_t> children;
        bool page = false;
        if (node.IsDictionary()) {
            if (opening && n == root && node.Has("/Count")) FPageCount = IntegerValue(node.Get("/Count"));
            readKids(node.Get("/Kids"), children);
            page = node.Get("/Type").NameIs("/Page");
        }
        // Encrypted strings would need the object's key to be read apart.
        const int64_t distance = at[0] - FObjects.Table().Offset(n);
        if (page && at[0] >= 0 && at[1] < 0 && (!FObjects.Security() || FromObjectStream(n)) && distance >= 0 &&
            distance < kReadPageWhole)
            lastAt = static_cast<TPageResourcesAt>(distance);
        charge(children.size());
        if (opening && n == root) FRootNode = {n, page, children, work - workBefore};
        uint8_t kind = kRead | (page ? kPage : 0);
        if (!children.empty()) {
            kind |= kParent;
            nodes.emplace(n, std::move(children));
        }
        kinds[static_cast<size_t>(n)] = kind;
    };

    struct TFrame {
        int32_t Node;
        const std::vector<int32_t>* Children;
        size_t Next;
    };
    std::vector<TFrame> path;
    std::vector<bool> onPath(static_cast<size_t>(std::max(FObjects.ObjectCount(), 0)), false);
    auto visit = [&](int32_t n) {
        if (path.size() > kMaxPageTreeDepth) throw Exception(TErrorCode::PageTreeDepth, n);
        charge(1);
        readNode(n);
        if (onPath[static_cast<size_t>(n)]) throw Exception(TErrorCode::PageTreeLoop, n);
        const uint8_t kind = kinds[static_cast<size_t>(n)];
        if (kind & kPage) {
            if (list) {
                list->push_back(n);
                if (resourcesAt) resourcesAt->push_back(lastAt);
            } else if (FFirstPageID == -1) {
                FFirstPageID = n;
            }
        }
        onPath[static_cast<size_t>(n)] = true;
        path.push_back({n, (kind & kParent) ? &nodes.find(n)->second : &kNoChildren, 0});
    };
    // A fault below the root leaves its branch out when the walk may go
    // on; a tree too large for any walk ends it whatever the reading.
    auto visitChild = [&](int32_t n) {
        if (!tolerant) return visit(n);
        try {
            visit(n);
        } catch (const Exception& e) {
            if (e.Code() == TErrorCode::PageTreeTooLarge) throw;
            if (!*fault) fault->emplace(e);
        }
    };
    visit(root);
    while (!path.empty()) {
        TFrame& frame = path.back();
        if (frame.Next == frame.Children->size() || (!list && FFirstPageID != -1)) {
            onPath[static_cast<size_t>(frame.Node)] = false;
            path.pop_back();
            continue;
        }
        visitChild((*frame.Children)[frame.Next++]);
    }
}

void TPDFAnalyst::ReadFirstPageMediaBox() {
    FFirstPageID = -1;
    FindFirstPage(FFirstPagesID);
    // The catalog's "/Pages" naming the one page itself: a producer's
    // shortcut that leaves no "/Count" to read, but the document has a page.
    if (FFirstPageID == FFirstPagesID && FFirstPageID != -1) FPageCount = 1;
    if (FFirstPageID != -1) {
        std::string text;
        GetMediaBox(FFirstPageID, text);
        StrToRect(text, FMediaBox);
    }
}

void TPDFAnalyst::GetMediaBox(int32_t n, std::string& text) {
    text.clear();
    if (!IsValidObjectNumber(n)) return;
    // The nearest ancestor with a box supplies it. The walk up is a loop, so
    // a chain of any length costs no stack; a node met twice ends it.
    std::vector<bool> seen(static_cast<size_t>(std::max(FObjects.ObjectCount(), 0)), false);
    TPositionKeeper keep(*FObjects.Stream());
    static const TKeySet kBoxKeys = {"/Parent", "/MediaBox"};
    // A node that does not read gives no box, and the first page keeps a
    // zero box, as it did; the listing reports what is wrong with the page.
    while (IsValidObjectNumber(n)) {
        if (seen[static_cast<size_t>(n)]) throw Exception(TErrorCode::ParentLoop, n);
        seen[static_cast<size_t>(n)] = true;
        const TPDFObject node = ReadObjectValue(n, &kBoxKeys);
        if (!node.IsDictionary()) break;
        if (node.Has("/MediaBox")) {
            TPDFObject value = node.Get("/MediaBox");
            if (value.IsReference() && IsValidObjectNumber(value.ObjectNumber()))
                value = ReadObjectValue(value.ObjectNumber());
            // The numbers as text, for the one conversion of StrToRect.
            text = " [";
            for (const TPDFObject& item : value.Items()) {
                if (item.IsInteger())
                    text += (item.Text().empty() ? std::to_string(item.IntegerValue()) : item.Text()) + ' ';
                else if (item.Kind() == TPDFKind::Real)
                    text += item.Text() + ' ';
            }
            text += ']';
            break;
        }
        const TPDFObject& parent = node.Get("/Parent");
        n = parent.IsReference() ? parent.ObjectNumber() : -1;
    }
    keep.Restore();
}

void TPDFAnalyst::StrToRect(const std::string& text, int32_t (&values)[4]) {
    for (auto& v : values) v = 0;
    size_t cursor = 0;
    int32_t parsed[4];
    for (auto& value : parsed) {
        while (cursor < text.size() &&
               !(text[cursor] == '+' || text[cursor] == '-' || (text[cursor] >= '0' && text[cursor] <= '9')))
            ++cursor;
        const size_t start = cursor;
        while (cursor < text.size() && text[cursor] != '\n' && text[cursor] != '\r' && text[cursor] != ' ' &&
               text[cursor] != ']')
            ++cursor;
        std::string number = start == cursor ? "0" : text.substr(start, cursor - start);
        // A decimal number: optional sign, digits, optionally "." and digits.
        size_t i = 0;
        if (number[i] == '+' || number[i] == '-') ++i;
        size_t digits = 0, dots = 0;
        for (size_t j = i; j < number.size(); ++j) {
            if (number[j] == '.')
                ++dots;
            else if (number[j] >= '0' && number[j] <= '9')
                ++digits;
            else
                return;
        }
        if (digits == 0 || dots > 1) return;
        double d = 0;
        // from_chars, unlike strtod, ignores the locale the window sets.
        const char* begin = number.data() + (number[0] == '+' ? 1 : 0);
        if (std::from_chars(begin, number.data() + number.size(), d).ec == std::errc::result_out_of_range) {
            // Too small for a double is 0; too large is a number that
            // cannot be converted, like any other.
            const std::string_view whole(begin, static_cast<size_t>(number.data() + number.size() - begin));
            const std::string_view integral = whole.substr(0, whole.find('.'));
            if (integral.find_first_not_of("+-0") != std::string_view::npos) return;
            d = 0;
        }
        const double r = std::nearbyint(d);  // the default rounding: halves to even
        if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) return;
        value = static_cast<int32_t>(r);
    }
    for (int i = 0; i < 4; ++i) values[i] = parsed[i];
}

}  // namespace pq
