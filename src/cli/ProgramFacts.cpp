// The facts of embedded font programs for list --details and check.
//
// Loading every glyph through FreeType is most of the time of such a run,
// and each program's bytes can be decoded and looked into without the
// document: the file is read on the run's thread, the programs decoded and
// looked into beside it.

#include "ProgramFacts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

#include "Encoding.h"

namespace pqcli {

using pq::ToUtf8;

// One program to look into, run by whichever thread claims it first: a
// worker, or the run itself when it needs the facts before a worker came.
struct TProgramFactsMemo::TJob {
    pq::TProgramReading Reading;
    pq::TFontProgramFacts* Facts = nullptr;
    size_t Bytes = 0;
    std::atomic<bool> Claimed{false};
    std::promise<void> Done;
    std::future<void> Finished = Done.get_future();

    void RunIfUnclaimed() {
        if (Claimed.exchange(true)) return;
        try {
            *Facts = pq::InspectReadProgram(Reading);
            Reading = {};
            Done.set_value();
        } catch (...) {
            Done.set_exception(std::current_exception());
        }
    }
};

// The threads start one by one as programs come, up to the most allowed,
// so that a file with few programs starts few.
struct TProgramFactsMemo::TWorkers {
    explicit TWorkers(int32_t most) : Most(static_cast<size_t>(most)) {
        Threads.emplace_back([this] { Work(); });
    }
    ~TWorkers() {
        {
            std::lock_guard guard(Lock);
            Stop = true;
        }
        Wake.notify_all();
        for (auto& thread : Threads) thread.join();
    }
    void Post(std::shared_ptr<TJob> job) {
        {
            std::lock_guard guard(Lock);
            Queue.push_back(std::move(job));
        }
        Wake.notify_one();
        if (Threads.size() < Most) Threads.emplace_back([this] { Work(); });
    }
    // Runs the job that has waited longest for a thread, if any does.
    bool RunOldest() {
        std::shared_ptr<TJob> job;
        {
            std::lock_guard guard(Lock);
            if (Queue.empty()) return false;
            job = std::move(Queue.front());
            Queue.pop_front();
        }
        job->RunIfUnclaimed();
        return true;
    }
    void Work() {
        for (;;) {
            std::shared_ptr<TJob> job;
            {
                std::unique_lock guard(Lock);
                Wake.wait(guard, [this] { return Stop || !Queue.empty(); });
                if (Queue.empty()) return;
                job = std::move(Queue.front());
                Queue.pop_front();
            }
            job->RunIfUnclaimed();
        }
    }

    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<std::shared_ptr<TJob>> Queue;
    bool Stop = false;
    const size_t Most;
    std::vector<std::thread> Threads;  // touched by the run's thread alone
};

TProgramFactsMemo::TProgramFactsMemo(int32_t threads) : FThreads(std::max(threads, 1)) {}

TProgramFactsMemo::~TProgramFactsMemo() {
    if (FPreparing.joinable()) FPreparing.join();
    // A job that was posted and never waited for still points into FKnown.
    for (auto& [facts, job] : FPending) {
        job->RunIfUnclaimed();
        job->Finished.wait();
    }
}

void TProgramFactsMemo::PrepareCMaps() {
    // Listing the CMaps' folder, a few hundred files, would hold the run's
    // thread where it reads pages or the fonts' facts; the font library is
    // left to the first embedded program, so that a file without one never
    // loads it.
    if (FThreads == 1 || FPreparing.joinable()) return;
    FPreparing = std::thread([] { pq::TPredefinedCMaps::Installed(); });
}

const pq::TFontProgramFacts* TProgramFactsMemo::Start(pq::TPDFAnalyst& analyst, const pq::TPDFFontResource& record) {
    if (record.FError || !record.FEmbedded) return nullptr;
    // Two descriptors may name one stream under different keys; each pair
    // is judged on its own.
    const auto key = std::make_pair(record.FFontFileID, record.FFontFileKey);
    auto found = FKnown.find(key);
    if (found != FKnown.end()) return &found->second;
    found = FKnown.emplace(key, pq::TFontProgramFacts{}).first;
    pq::TFontProgramFacts* facts = &found->second;
    pq::TProgramReading reading = pq::ReadProgramToInspect(Quarrier(analyst), record);
    if (FThreads == 1 || !reading.Read) {
        *facts = pq::InspectReadProgram(reading);
        return facts;
    }
    // A program in hand holds its bytes as the file has them, decoded only
    // on the thread that looks into it: many may wait, so that the pages
    // are read on without waiting for the threads, while large programs
    // are held a few at most.
    constexpr size_t kMostJobs = 64;
    constexpr size_t kMostBytes = size_t{32} << 20;
    const size_t bytes = reading.Program.Data.size() + reading.Encoded.Bytes.size();
    while (!FOrder.empty() && (FPending.size() >= kMostJobs || FPendingBytes + bytes > kMostBytes)) WaitOldest();
    // Loaded here, not on a worker: a library that cannot be loaded fails
    // the run at the font where it always did.
    pq::RequireFontLibrary();
    auto job = std::make_shared<TJob>();
    job->Reading = std::move(reading);
    job->Facts = facts;
    if (!FWorkers) FWorkers = std::make_unique<TWorkers>(FThreads);
    job->Bytes = bytes;
    FPendingBytes += bytes;
    FWorkers->Post(job);
    FPending.emplace(facts, std::move(job));
    FOrder.push_back(facts);
    return facts;
}

bool TProgramFactsMemo::Ready(const pq::TFontProgramFacts* facts) const {
    const auto found = FPending.find(facts);
    return found == FPending.end() ||
           found->second->Finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void TProgramFactsMemo::Wait(const pq::TFontProgramFacts* facts) {
    const auto it = FPending.find(facts);
    if (it == FPending.end()) return;
    // Its place in FOrder goes when it comes to the front.
    const std::shared_ptr<TJob> job = std::move(it->second);
    FPending.erase(it);
    FPendingBytes -= job->Bytes;
    job->RunIfUnclaimed();
    job->Finished.get();
}

bool TProgramFactsMemo::Help() { return FWorkers && FWorkers->RunOldest(); }

void TProgramFactsMemo::WaitOldest() {
    const pq::TFontProgramFacts* oldest = FOrder.front();
    FOrder.pop_front();
    Wait(oldest);
}

void TProgramFactsMemo::WaitAll() {
    // The run's thread takes the programs no thread has taken yet, rather
    // than wait for one a thread is busy with.
    for (const pq::TFontProgramFacts* facts : FOrder) {
        const auto it = FPending.find(facts);
        if (it != FPending.end()) it->second->RunIfUnclaimed();
    }
    while (!FOrder.empty()) WaitOldest();
}

const pq::TFontProgramFacts* TProgramFactsMemo::Get(pq::TPDFAnalyst& analyst, const pq::TPDFFontResource& record) {
    const pq::TFontProgramFacts* facts = Start(analyst, record);
    if (facts) Wait(facts);
    return facts;
}

int32_t ProgramThreads(int32_t jobs, size_t files) {
    // The run's thread only reads the programs' bytes, and the threads
    // decode and look into them: a typeset document's programs, met on its
    // first pages, keep a dozen busy (twelve finish a tenth sooner than
    // eight, for a twentieth more processor time). More would take cores
    // that others share for little.
    constexpr int32_t kMost = 12;
    return files > 1 ? 1 : std::clamp(jobs, 1, kMost);
}

pq::TPDFQuarrier& TProgramFactsMemo::Quarrier(pq::TPDFAnalyst& analyst) {
    if (!FQuarrier) FQuarrier = std::make_unique<pq::TPDFQuarrier>(&analyst.Objects());
    return *FQuarrier;
}

const pq::TFontFacts* TProgramFactsMemo::Fonts(pq::TPDFAnalyst& analyst, const pq::TPDFFontResource& record) {
    if (record.FError) return nullptr;
    auto found = FFonts.find(record.FObjectNumber);
    if (found == FFonts.end())
        found = FFonts
                    .emplace(record.FObjectNumber, pq::ReadFontFacts(analyst.Objects(), Quarrier(analyst), record,
                                                                     pq::TPredefinedCMaps::Installed(), &FCMapHeaders))
                    .first;
    return &found->second;
}

const pq::TFontSubstitute* TProgramFactsMemo::Substitute(const pq::TPDFFontResource& record,
                                                         const pq::TFontFacts* fonts) {
    if (record.FError || record.FEmbedded || record.FFontType == "Type3") return nullptr;
    const pq::TSubstitutePattern pattern =
        fonts ? pq::SubstitutePattern(ToUtf8(record.FBaseFont), fonts->Collection, fonts->FixedPitch, fonts->Stretch)
              : pq::SubstitutePattern(ToUtf8(record.FBaseFont), {});
    const std::string key = pattern.Family + '\0' + std::to_string(pattern.Weight) + '\0' +
                            std::to_string(pattern.Slant) + '\0' + std::to_string(pattern.Width) + '\0' +
                            (pattern.Mono ? "m" : "") + '\0' + pattern.Lang;
    auto found = FSubstitutes.find(key);
    if (found == FSubstitutes.end()) found = FSubstitutes.emplace(key, pq::FindSubstitute(pattern)).first;
    return &found->second;
}

void TProgramFactsMemo::Detail(pq::TPDFAnalyst& analyst, pq::TRow& row) {
    // The program's facts are complete once Ready.
    row.Facts = Start(analyst, *row.Record);
    row.Fonts = Fonts(analyst, *row.Record);
    row.Substitute = Substitute(*row.Record, row.Fonts);
}

}  // namespace pqcli
