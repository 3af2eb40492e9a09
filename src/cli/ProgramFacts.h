#pragma once
// The facts of embedded font programs for list --details and check.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "RowWriters.h"
#include "document/PDFAnalyst.h"
#include "fonts/FontFacts.h"
#include "fonts/FontProgram.h"
#include "fonts/FontSubstitute.h"
#include "fonts/PDFQuarrier.h"

namespace pqcli {

// The facts of the embedded programs of one opened document, each program
// read once however many fonts share it. Null for a font that has none to
// read or could not be analysed.
//
// With threads, a program is read from the file when its font is first met
// and looked into on one of the threads while the pages go on; its facts
// are complete once Ready. A few programs at most are in hand at a time, so
// memory stays that of a few programs.
class TProgramFactsMemo {
public:
    explicit TProgramFactsMemo(int32_t threads = 1);
    ~TProgramFactsMemo();
    TProgramFactsMemo(const TProgramFactsMemo&) = delete;
    TProgramFactsMemo& operator=(const TProgramFactsMemo&) = delete;

    // With threads, lists the predefined CMaps on a thread of its own while
    // the file opens, for the fonts' facts that will need them; the list is
    // kept for the rest of the run.
    void PrepareCMaps();
    // analyst: the document the record belongs to, open while this reads.
    const pq::TFontProgramFacts* Start(pq::TPDFAnalyst& analyst, const pq::TPDFFontResource& record);
    // Facts that Start gave: whether they are complete, and making them so
    // (rethrowing what looking into the program threw).
    bool Ready(const pq::TFontProgramFacts* facts) const;
    void Wait(const pq::TFontProgramFacts* facts);
    void WaitAll();
    // Looks into the program that has waited longest for a thread, on the
    // caller's; false when none waits.
    bool Help();
    // Start and Wait.
    const pq::TFontProgramFacts* Get(pq::TPDFAnalyst& analyst, const pq::TPDFFontResource& record);
    // The font's collection, CMap and writing mode, read once per font
    // object; null for a font that could not be analysed.
    const pq::TFontFacts* Fonts(pq::TPDFAnalyst& analyst, const pq::TPDFFontResource& record);
    // fontconfig's substitute for a font not embedded, asked once per name
    // and collection; null for an embedded font or a Type 3 one, which
    // needs none.
    const pq::TFontSubstitute* Substitute(const pq::TPDFFontResource& record, const pq::TFontFacts* fonts);
    // Everything --details adds to a row of the document's.
    void Detail(pq::TPDFAnalyst& analyst, pq::TRow& row);
    // Done with the document: the facts stay, the reader goes.
    void Release() { FQuarrier.reset(); }

private:
    struct TJob;
    struct TWorkers;

    pq::TPDFQuarrier& Quarrier(pq::TPDFAnalyst& analyst);
    int32_t FThreads;
    std::unique_ptr<pq::TPDFQuarrier> FQuarrier;
    std::map<std::pair<int32_t, std::string>, pq::TFontProgramFacts> FKnown;
    std::map<int32_t, pq::TFontFacts> FFonts;
    pq::TEmbeddedCMapHeaders FCMapHeaders;
    std::map<std::string, pq::TFontSubstitute> FSubstitutes;
    void WaitOldest();
    // Programs being looked into, and the order they were started in
    // (with those waited for out of turn still in it).
    std::unordered_map<const pq::TFontProgramFacts*, std::shared_ptr<TJob>> FPending;
    std::deque<const pq::TFontProgramFacts*> FOrder;
    size_t FPendingBytes = 0;
    std::unique_ptr<TWorkers> FWorkers;
    std::thread FPreparing;
};
// The threads a file's programs may use: those of -j when the run works on
// one file at a time (one file given), up to the few that a file's
// programs keep busy; one when the files share the threads.
int32_t ProgramThreads(int32_t jobs, size_t files);

}  // namespace pqcli
