#include "document/PDFPageTree.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "syntax/PDFLexer.h"
#include "syntax/PDFParser.h"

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

const std::vector<int32_t> kNoChildren;

}  // namespace

void TPDFPageTree::Clear() {
    FHasStructTree = false;
    FMetadataID = FOutlinesID = FPageCount = FFirstPageID = FFirstPagesID = -1;
    FMediaBox = {};
    FRootNode = {};
}

// --- The catalog -------------------------------------------------------------

void TPDFPageTree::ReadCatalog(std::string& version) {
    TPositionKeeper keep(*FObjects.Stream());
    const int32_t root = FObjects.RootID();
    FObjects.CheckHeaderNumber(root);
    const TPDFObject catalog = FObjects.ReadObject(root).Value;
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
    if (FObjects.WideReading() && catalog.Get("/Version").IsName())
        ReadCatalogVersion(catalog.Get("/Version").Text(), version);
    keep.Restore();
}

void TPDFPageTree::ReadCatalogVersion(const std::string& token, std::string& version) {
    // "/1.7": the catalog's own version wins when it is the newer one and
    // one this reader opens at all.
    if (token.size() != 4 || token[0] != '/' || token[2] != '.') return;
    const int32_t catalog = StrToIntDef(std::string{token[1], token[3]}, -1);
    const int32_t current = version.size() >= 3 ? StrToIntDef(std::string{version[0], version[2]}, -1) : -1;
    if (catalog > current && catalog <= 20) version = token.substr(1);
}

// --- The walk ----------------------------------------------------------------

// Depth first, pre-order, in "/Kids" order. With a list, every leaf is
// appended; without one, the walk stops at the first leaf (FFirstPageID).
// A page listed twice, or shared by two nodes, is listed each time, as the
// peers number such pages; only a node that comes back among its own
// ancestors is a loop. The walk keeps its path on a stack of its own, so no
// file can deepen the recursion, and reads each node and each array of
// children once. With the wide reading and a fault to fill, a child that
// cannot be walked (a loop, a node that does not read, a branch too deep) is
// left out with what lies below it, and the first such fault is kept; the
// other pages are listed. The path, the marks kept for each object and the
// work charged are the walk's one state, which each step reads and moves.
class TPDFPageTree::TWalk {
public:
    TWalk(TPDFPageTree& tree, int32_t root, std::vector<int32_t>* list, std::optional<Exception>* fault,
          std::vector<TPageResourcesAt>* resourcesAt);
    void Run();

private:
    // What each object read so far is, one byte per object: a million
    // pages are a megabyte, not a map entry each. Only the nodes with
    // children keep them.
    enum : uint8_t { kRead = 1, kPage = 2, kParent = 4 };
    struct TFrame {
        int32_t Node;
        const std::vector<int32_t>* Children;
        size_t Next;
    };

    bool Valid(int32_t n) const { return FObjects.IsValidObjectNumber(n); }
    void Charge(size_t amount) {
        FWork += static_cast<int64_t>(amount);
        if (FWork > kMaxPageTreeWork) throw Exception(TErrorCode::PageTreeTooLarge);
    }
    void Visit(int32_t n);
    void VisitChild(int32_t n);
    void ReadNode(int32_t n);
    TIndirectObject ReadNodeObject(int32_t n, int64_t (&at)[2]);
    void ReadKids(const TPDFObject& kids, std::vector<int32_t>& children);
    const std::vector<int32_t>& ArrayEntries(int32_t k);
    void CheckChildCount(const std::vector<int32_t>& children);
    void Mark(int32_t n, bool page, std::vector<int32_t> children);

    TPDFPageTree& FTree;
    TPDFObjectSource& FObjects;
    const int32_t FRoot;
    std::vector<int32_t>* const FList;
    std::optional<Exception>* const FFault;
    std::vector<TPageResourcesAt>* const FResourcesAt;
    const bool FTolerant;
    // The walk to the first page, as the file opens: it reads the root for
    // the document's page count too.
    const bool FOpening;
    std::vector<uint8_t> FKinds;
    std::unordered_map<int32_t, std::vector<int32_t>> FNodes;
    // "/Kids n 0 R": the entries of array object n, or n itself when it is
    // no array (a producer naming the one child without brackets).
    std::unordered_map<int32_t, std::vector<int32_t>> FArrays;
    int64_t FWork = 0;
    // The numbers of the references of a node's "/Kids" array, read
    // without building its items.
    std::vector<int32_t> FKidNumbers;
    const TReferenceCollection FKidsCollection{"/Kids", &FKidNumbers};
    // The children of the node being read, marked while they are counted.
    std::vector<bool> FNamed;
    // Where the page read last keeps its resources (kReadPageWhole when the
    // node was read before, or is no page the decoder may take so).
    TPageResourcesAt FLastAt = kReadPageWhole;
    std::vector<TFrame> FPath;
    std::vector<bool> FOnPath;
};

TPDFPageTree::TWalk::TWalk(TPDFPageTree& tree, int32_t root, std::vector<int32_t>* list,
                           std::optional<Exception>* fault, std::vector<TPageResourcesAt>* resourcesAt)
    : FTree(tree),
      FObjects(tree.FObjects),
      FRoot(root),
      FList(list),
      FFault(fault),
      FResourcesAt(resourcesAt),
      FTolerant(tree.FObjects.WideReading() && fault != nullptr),
      FOpening(list == nullptr) {
    const size_t objects = static_cast<size_t>(std::max(FObjects.ObjectCount(), 0));
    FKinds.assign(objects, 0);
    // Room for the pages the root counts, at most one per object: grown a
    // page at a time, the lists touched twice their memory.
    if (list && tree.FPageCount > 0) {
        const auto expected = std::min(static_cast<size_t>(tree.FPageCount), objects);
        list->reserve(list->size() + expected);
        if (resourcesAt) resourcesAt->reserve(resourcesAt->size() + expected);
    }
    FNamed.assign(FObjects.WideReading() ? objects : 0, false);
    FOnPath.assign(objects, false);
}

void TPDFPageTree::TWalk::Run() {
    Visit(FRoot);
    while (!FPath.empty()) {
        TFrame& frame = FPath.back();
        if (frame.Next == frame.Children->size() || (!FList && FTree.FFirstPageID != -1)) {
            FOnPath[static_cast<size_t>(frame.Node)] = false;
            FPath.pop_back();
            continue;
        }
        VisitChild((*frame.Children)[frame.Next++]);
    }
}

void TPDFPageTree::TWalk::Visit(int32_t n) {
    if (FPath.size() > kMaxPageTreeDepth) throw Exception(TErrorCode::PageTreeDepth, n);
    Charge(1);
    ReadNode(n);
    if (FOnPath[static_cast<size_t>(n)]) throw Exception(TErrorCode::PageTreeLoop, n);
    const uint8_t kind = FKinds[static_cast<size_t>(n)];
    if (kind & kPage) {
        if (FList) {
            FList->push_back(n);
            if (FResourcesAt) FResourcesAt->push_back(FLastAt);
        } else if (FTree.FFirstPageID == -1) {
            FTree.FFirstPageID = n;
        }
    }
    FOnPath[static_cast<size_t>(n)] = true;
    FPath.push_back({n, (kind & kParent) ? &FNodes.find(n)->second : &kNoChildren, 0});
}

// A fault below the root leaves its branch out when the walk may go on; a
// tree too large for any walk ends it whatever the reading.
void TPDFPageTree::TWalk::VisitChild(int32_t n) {
    if (!FTolerant) return Visit(n);
    try {
        Visit(n);
    } catch (const Exception& e) {
        if (e.Code() == TErrorCode::PageTreeTooLarge) throw;
        if (!*FFault) FFault->emplace(e);
    }
}

// Reads node n once; its kind then stands in FKinds.
void TPDFPageTree::TWalk::ReadNode(int32_t n) {
    FLastAt = kReadPageWhole;
    if (Valid(n) && (FKinds[static_cast<size_t>(n)] & kRead)) return;
    TRootNode& rootNode = FTree.FRootNode;
    if (n == FRoot && rootNode.Number == FRoot) {
        Charge(static_cast<size_t>(rootNode.Work));
        Mark(n, rootNode.Page, rootNode.Children);
        return;
    }
    const int64_t workBefore = FWork;
    int64_t at[2] = {-1, -1};
    const TIndirectObject object = ReadNodeObject(n, at);
    const TPDFObject& node = object.Value;
    std::vector<int32_t> children;
    bool page = false;
    if (node.IsDictionary()) {
        if (FOpening && n == FRoot && node.Has("/Count")) FTree.FPageCount = FObjects.IntegerValue(node.Get("/Count"));
        ReadKids(node.Get("/Kids"), children);
        page = node.Get("/Type").NameIs("/Page");
    }
    // Encrypted strings would need the object's key to be read apart.
    const int64_t distance = at[0] - FObjects.Table().Offset(n);
    if (page && at[0] >= 0 && at[1] < 0 && (!FObjects.Security() || FObjects.FromObjectStream(n)) && distance >= 0 &&
        distance < kReadPageWhole)
        FLastAt = static_cast<TPageResourcesAt>(distance);
    Charge(children.size());
    if (FOpening && n == FRoot) rootNode = {n, page, children, FWork - workBefore};
    Mark(n, page, std::move(children));
}

// Only the node's own keys count: a "/Kids" or "/Type /Page" in one of its
// dictionaries makes no child and no page. The header is checked as the
// object is read; only when the read fails or finds another number is it
// checked again, by itself, so that a node that is not there is told from
// one that is broken.
TIndirectObject TPDFPageTree::TWalk::ReadNodeObject(int32_t n, int64_t (&at)[2]) {
    static const TKeySet kNodeKeys = {"/Type", "/Kids"};
    // The root's own "/Count" only, its last one when written twice (a
    // "/Count" in a string or in a dictionary of the node counts no pages).
    static const TKeySet kRootKeys = {"/Type", "/Kids", "/Count"};
    // The values a page decoder reads, found as the node's other values are
    // passed over; the decoder then reads none of the page's bytes again.
    static const TKeySet kDecodedKeys = {"/Resources", "/Annots"};
    TIndirectObject object;
    try {
        if (!Valid(n) || !FObjects.HasOffset(n)) throw Exception(TErrorCode::ObjectId, n);
        FKidNumbers.clear();
        object = FObjects.ReadObject(n, FOpening && n == FRoot ? &kRootKeys : &kNodeKeys,
                                     FResourcesAt ? &kDecodedKeys : nullptr, at, &FKidsCollection);
    } catch (const Exception&) {
        FObjects.CheckHeaderNumber(n);
        throw;
    }
    if (object.Number != n) FObjects.CheckHeaderNumber(n);
    return object;
}

void TPDFPageTree::TWalk::ReadKids(const TPDFObject& kids, std::vector<int32_t>& children) {
    if (kids.IsArray()) {
        for (const int32_t k : FKidNumbers)
            if (Valid(k)) children.push_back(k);
    } else if (kids.IsReference() && Valid(kids.ObjectNumber())) {
        children = ArrayEntries(kids.ObjectNumber());
    }
    CheckChildCount(children);
}

const std::vector<int32_t>& TPDFPageTree::TWalk::ArrayEntries(int32_t k) {
    auto known = FArrays.find(k);
    if (known != FArrays.end()) return known->second;
    std::vector<int32_t> entries;
    // An object that does not read is no array; walked as the child, it
    // then fails as a node.
    const TPDFObject value = FObjects.ReadObjectValue(k);
    if (value.IsArray()) {
        // Numbers and references to nothing name no child.
        for (const TPDFObject& item : value.Items())
            if (item.IsReference() && Valid(item.ObjectNumber())) entries.push_back(item.ObjectNumber());
    } else {
        entries.push_back(k);
    }
    Charge(entries.size());
    return FArrays.emplace(k, std::move(entries)).first->second;
}

// A node cannot have more distinct children than the file has objects. The
// wide reading counts each child once, so that a "/Kids" repeating its one
// page a dozen times in a file of five objects is no tree too large (the
// walk's work stays bounded by Charge); the classic reading counts every
// mention, as it always has.
void TPDFPageTree::TWalk::CheckChildCount(const std::vector<int32_t>& children) {
    size_t distinct = children.size();
    if (FObjects.WideReading()) {
        distinct = 0;
        for (const int32_t k : children)
            if (!FNamed[static_cast<size_t>(k)]) {
                FNamed[static_cast<size_t>(k)] = true;
                ++distinct;
            }
        for (const int32_t k : children) FNamed[static_cast<size_t>(k)] = false;
    }
    if (distinct > static_cast<size_t>(FObjects.ObjectCount())) throw Exception(TErrorCode::PageTreeTooLarge);
}

void TPDFPageTree::TWalk::Mark(int32_t n, bool page, std::vector<int32_t> children) {
    uint8_t kind = kRead | (page ? kPage : 0);
    if (!children.empty()) {
        kind |= kParent;
        FNodes.emplace(n, std::move(children));
    }
    FKinds[static_cast<size_t>(n)] = kind;
}

void TPDFPageTree::WalkPageTree(int32_t root, std::vector<int32_t>* list, std::optional<Exception>* fault,
                                std::vector<TPageResourcesAt>* resourcesAt) {
    TWalk(*this, root, list, fault, resourcesAt).Run();
}

// --- The pages ---------------------------------------------------------------

void TPDFPageTree::GetPageList(std::vector<int32_t>* list, std::optional<Exception>* fault,
                               std::vector<TPageResourcesAt>* resourcesAt) {
    if (!FObjects.Stream()) throw Exception(TErrorCode::BadStream);
    if (FFirstPagesID == -1) throw Exception(TErrorCode::NoFirstPages);
    if (list) WalkPageTree(FFirstPagesID, list, fault, resourcesAt);
}

void TPDFPageTree::FindFirstPage(int32_t n) {
    // The wide reading looks past a broken first branch for the first page
    // it can reach; the listing reports the fault.
    std::optional<Exception> fault;
    WalkPageTree(n, nullptr, FObjects.WideReading() ? &fault : nullptr);
}

void TPDFPageTree::ReadFirstPageMediaBox() {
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

void TPDFPageTree::GetMediaBox(int32_t n, std::string& text) {
    text.clear();
    if (!FObjects.IsValidObjectNumber(n)) return;
    // The nearest ancestor with a box supplies it. The walk up is a loop, so
    // a chain of any length costs no stack; a node met twice ends it.
    std::vector<bool> seen(static_cast<size_t>(std::max(FObjects.ObjectCount(), 0)), false);
    TPositionKeeper keep(*FObjects.Stream());
    static const TKeySet kBoxKeys = {"/Parent", "/MediaBox"};
    // A node that does not read gives no box, and the first page keeps a
    // zero box, as it did; the listing reports what is wrong with the page.
    while (FObjects.IsValidObjectNumber(n)) {
        if (seen[static_cast<size_t>(n)]) throw Exception(TErrorCode::ParentLoop, n);
        seen[static_cast<size_t>(n)] = true;
        const TPDFObject node = FObjects.ReadObjectValue(n, &kBoxKeys);
        if (!node.IsDictionary()) break;
        if (node.Has("/MediaBox")) {
            TPDFObject value = node.Get("/MediaBox");
            if (value.IsReference() && FObjects.IsValidObjectNumber(value.ObjectNumber()))
                value = FObjects.ReadObjectValue(value.ObjectNumber());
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

void TPDFPageTree::StrToRect(const std::string& text, std::array<int32_t, 4>& values) {
    values = {};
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
    for (int i = 0; i < 4; ++i) values[static_cast<size_t>(i)] = parsed[i];
}

}  // namespace pq
