#include "Batch.h"

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace pqcli {

namespace fs = std::filesystem;

namespace {

// Results a worker may finish ahead of the one being written out, per job:
// enough to keep every job busy behind a slow file, few enough that the
// output held in memory stays that of a handful of files.
constexpr size_t kAheadPerJob = 32;
// The most consecutive files a thread takes at a time, and the time a run
// should take: small files cost less handed out a few at a time, but a run
// of large ones would leave the other threads without work at the end.
constexpr size_t kRunLength = 8;
constexpr std::chrono::microseconds kRunTime{250};

bool EndsInPdf(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view end = name.substr(name.size() - 4);
    return end[0] == '.' && std::tolower(static_cast<unsigned char>(end[1])) == 'p' &&
           std::tolower(static_cast<unsigned char>(end[2])) == 'd' &&
           std::tolower(static_cast<unsigned char>(end[3])) == 'f';
}

// The text of a failed call to the system, as the standard library words it.
std::string SystemError(int error) { return std::error_code(error, std::generic_category()).message(); }

// Folders are read through the C library's directory calls: the standard
// library's iterator made and parsed a path for every entry, and the walk
// of a folder of 10,000 files held up the threads of the batch for longer
// than they took over a tenth of it.
void WalkFolder(TContext& context, const std::string& root, std::vector<std::string>& files) {
    std::vector<std::string> found;
    // An explicit list of folders still to read: the depth of a tree does
    // not become the depth of the stack.
    std::vector<std::string> pending{root};
    std::string path;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
        if (!listing) {
            context.Fail(folder, "cannot read the folder: " + SystemError(errno));
            continue;
        }
        // An entry's path is the folder's with a separator, unless the
        // folder's already ends in one, and the entry's name.
        const size_t nameAt = folder.size() + (folder.empty() || folder.back() == '/' ? 0 : 1);
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(listing.get());
            if (entry == nullptr) {
                if (errno != 0) context.Fail(folder, "cannot read the folder: " + SystemError(errno));
                break;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            path.assign(folder);
            path.resize(nameAt, '/');
            path.append(name);
            // The type the folder's listing gave, without a call to the
            // system for each entry where it gives one; a link is a link
            // here, not what it names.
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                if (::lstat(path.c_str(), &info) != 0) {
                    context.Fail(path, "cannot read the entry: " + SystemError(errno));
                    continue;
                }
                isFolder = S_ISDIR(info.st_mode);
            }
            if (isFolder) {
                pending.push_back(path);
            } else if (EndsInPdf(name)) {
                // A link to a file is taken like the file; a link to a
                // folder named like a PDF fails when it is opened.
                found.push_back(path);
            }
        }
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

// Gives the calling thread a file table of its own, a copy of the one it
// shared: with one table, every file a thread opened or closed took the
// table's lock that all of them wanted, and every read counted a reference
// on the file, a twentieth of a batch of small files. What is open (the
// standard streams) stays open in the copy, and a file a thread opens is
// used on that thread and the ones it starts alone. Where the system
// refuses, the threads go on sharing the table; so they do under the
// thread checker, which follows a descriptor by its number across threads.
void TakeOwnFileTable() {
#if !defined(__SANITIZE_THREAD__)
    static_cast<void>(::unshare(CLONE_FILES));
#endif
}

// The processor time the calling thread has used.
std::chrono::nanoseconds ThreadTime() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A stream's bytes kept in a string that is taken whole when its file is
// done: the writer moves a file's output on instead of copying it, and a
// thread's two streams serve all its files.
class TStringSink : public std::streambuf {
public:
    std::string Take() { return std::exchange(FText, {}); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        FText += traits_type::to_char_type(c);
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        FText.append(text, static_cast<size_t>(n));
        return n;
    }

private:
    std::string FText;
};

// A file's output while other files are still being written out.
struct TFileResult {
    std::string Out, Err;
    int Status = kExitOk;
};

// A thread's own result, kept until written, under the file's index.
struct TOwnResult {
    size_t Index;
    TFileResult Result;
};

// Statuses of two files together: a failure wins over a refused encrypted
// file, which wins over a broken rule.
int CombineStatus(int a, int b) {
    for (const int status : {kExitFailed, kExitEncrypted, kExitRuleBroken})
        if (a == status || b == status) return status;
    return kExitOk;
}

// One run on several threads, the calling one among them: each claims runs
// of consecutive files and keeps each file's output, and the one that
// finishes the file next in line writes the outputs out in the order of the
// files. A writer thread of its own slept and was woken for every run, and
// the wake-ups cost more than the writing.
class TParallelBatch {
public:
    TParallelBatch(size_t count, size_t threadCount)
        : FCount(count), FThreadCount(threadCount), FAhead(kAheadPerJob * threadCount), FSlots(FAhead) {}

    // The loop of one thread, until every file is claimed. The thread's
    // results wait in mine, which outlives it: a thread that finds nothing
    // more to claim may end before its last files are written.
    void Work(TContext& context, const std::function<void(TContext&, size_t)>& work,
              const std::function<void(size_t)>& done, std::deque<TOwnResult>& mine) {
        // The thread's streams serve each of its files in turn; a file's
        // bytes are taken from them whole when it is done.
        TStringSink outText, errText;
        std::ostream out(&outText), err(&errText);
        // The thread frees its results itself once written: freed by the
        // thread that wrote them out, each block would take the lock of
        // this thread's heap while the thread takes blocks from it.
        auto freeWritten = [&] {
            while (!mine.empty() && mine.front().Index < FWritten.load()) mine.pop_front();
        };
        // A run takes as many files as this thread worked on in a fraction
        // of a millisecond of its own time in its last run: many small
        // files, one large one at a time. The thread's processor time, not
        // the clock's, so that a thread the machine set aside for a while
        // does not take its next files one by one; read once a run, since
        // it costs a call to the system.
        size_t want = 1;
        size_t from = 0, to = 0;
        auto runStart = ThreadTime();
        while ((freeWritten(), Claim(want, from, to))) {
            for (size_t index = from; index < to; ++index) {
                int status = kExitOk;
                {
                    TProgress silent(err, false);
                    TContext fileContext(out, err, silent);
                    fileContext.Options = context.Options;
                    // One file's exception must not take the others with it.
                    try {
                        work(fileContext, index);
                    } catch (const std::exception& e) {
                        fileContext.Fail("", e.what());
                    }
                    status = fileContext.Status;
                }
                out.clear();
                err.clear();
                mine.push_back({index, {outText.Take(), errText.Take(), status}});
                FSlots[index % FAhead].Result.store(&mine.back().Result);
                if (index == FWritten.load()) WriteOut(context, done);
            }
            const auto runEnd = ThreadTime();
            const auto perFile = (runEnd - runStart) / (to - from);
            runStart = runEnd;
            want = perFile.count() > 0 ? std::clamp<size_t>(static_cast<size_t>(kRunTime / perFile), 1, kRunLength)
                                       : kRunLength;
        }
    }

    // Writes out to context, in order, every output published from the
    // first one not yet written, and runs done(index) after each. Nobody
    // waits for it and no one is woken: a thread that finds the right to
    // write taken leaves its file to the holder, which looks once more
    // after letting go, so a file published meanwhile is never left behind.
    void WriteOut(TContext& context, const std::function<void(size_t)>& done) {
        while (!FWriting.exchange(true)) {
            size_t index = FWritten.load();
            try {
                for (; index < FCount; ++index) {
                    TSlot& slot = FSlots[index % FAhead];
                    TFileResult* result = slot.Result.load();
                    if (result == nullptr) break;
                    if (!result->Err.empty()) {
                        context.Progress.Erase();
                        context.Err << result->Err;
                    }
                    context.Write(result->Out);
                    context.Status = CombineStatus(context.Status, result->Status);
                    context.EndOfFile();
                    if (done) done(index);
                    slot.Result.store(nullptr);
                    FWritten.store(index + 1);
                    if (FThreadsWaiting.load() > 0 && FNext.load() < index + 1 + FAhead / 2) {
                        std::lock_guard guard(FLock);
                        FRoomMade.notify_all();
                    }
                    context.Progress.Files(index + 1);
                }
            } catch (...) {
                // The right to write is kept: nothing more is written.
                FFailure = std::current_exception();
                std::lock_guard guard(FLock);
                FStopped.store(true);
                FRoomMade.notify_all();
                return;
            }
            FWriting.store(false);
            if (index >= FCount || FSlots[index % FAhead].Result.load() == nullptr) return;
        }
    }

    // What writing an output out threw, once every thread has ended.
    void Rethrow() const {
        if (FFailure) std::rethrow_exception(FFailure);
    }

private:
    // A file's result, once done, is published in the slot of its index
    // modulo FAhead, which no later file takes before it is written. A slot
    // is a cache line, so that a thread publishing a file does not take the
    // line another has just written.
    struct alignas(64) TSlot {
        std::atomic<TFileResult*> Result{nullptr};
    };

    // Claims the next run of at most want files as [from, to); false once
    // every file is claimed or writing failed.
    bool Claim(size_t want, size_t& from, size_t& to) {
        size_t start = FNext.load();
        for (;;) {
            if (start >= FCount || FStopped.load()) return false;
            // A run ends where the room does: a file past it would take the
            // slot of one not yet written.
            const size_t roomEnd = FWritten.load() + FAhead;
            if (start >= roomEnd) {
                std::unique_lock guard(FLock);
                ++FThreadsWaiting;
                FRoomMade.wait(guard, [&] {
                    return FStopped.load() || FNext.load() >= FCount || FNext.load() < FWritten.load() + FAhead / 2;
                });
                --FThreadsWaiting;
                start = FNext.load();
                continue;
            }
            const size_t run =
                std::min(std::clamp<size_t>((FCount - start) / (4 * FThreadCount), 1, want), roomEnd - start);
            if (FNext.compare_exchange_weak(start, start + run)) {
                from = start;
                to = start + run;
                return true;
            }
        }
    }

    const size_t FCount, FThreadCount;
    // No file past FWritten + FAhead is claimed, so the output held in
    // memory stays that of a few files per job; a thread that has to wait
    // goes on once half of that is written.
    const size_t FAhead;
    std::vector<TSlot> FSlots;
    // The files are handed out in runs of consecutive ones, claimed without
    // a lock; the runs shrink as the files left become few, so that no
    // thread is left with a long run while the others have nothing.
    std::atomic<size_t> FNext{0};
    // Files written out.
    std::atomic<size_t> FWritten{0};
    // Held by the one thread that writes outputs out.
    std::atomic<bool> FWriting{false};
    // A thread without room says so, and the writer locks and wakes it only
    // then.
    std::mutex FLock;
    std::condition_variable FRoomMade;
    std::atomic<size_t> FThreadsWaiting{0};
    // Set when writing an output out threw: the batch stops.
    std::atomic<bool> FStopped{false};
    std::exception_ptr FFailure;
};

}  // namespace

std::vector<std::string> ExpandOperands(TContext& context, const std::vector<std::string>& operands) {
    std::vector<std::string> files;
    for (const auto& operand : operands) {
        std::error_code ec;
        if (fs::is_directory(operand, ec))
            WalkFolder(context, operand, files);
        else
            files.push_back(operand);
    }
    return files;
}

void RunBatch(TContext& context, size_t count, int32_t jobs, const std::function<void(TContext&, size_t)>& work,
              const std::function<void(size_t)>& done) {
    context.Progress.StartFiles(count);
    if (jobs <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i) {
            work(context, i);
            if (done) done(i);
            context.Progress.Files(i + 1);
        }
        context.Progress.Erase();
        return;
    }

    const size_t threadCount = std::min(static_cast<size_t>(jobs), count);
    TParallelBatch batch(count, threadCount);
    std::vector<std::deque<TOwnResult>> results(threadCount);
    std::vector<std::thread> threads;
    for (size_t t = 1; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            TakeOwnFileTable();
            batch.Work(context, work, done, results[t]);
        });
    }
    batch.Work(context, work, done, results[0]);
    for (auto& thread : threads) thread.join();
    // Every output is written by now (the thread of the last file wrote it
    // and whatever waited for it); this only makes sure.
    batch.WriteOut(context, done);
    context.Progress.Erase();
    batch.Rethrow();
}

}  // namespace pqcli
