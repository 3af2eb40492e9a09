#include "Batch.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace pqcli {

namespace fs = std::filesystem;

namespace {

// Results a worker may finish ahead of the one being written out, per job:
// enough to keep every job busy behind a slow file, few enough that the
// output held in memory stays that of a handful of files.
constexpr size_t kAheadPerJob = 4;

bool EndsInPdf(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
    return end == ".pdf";
}

void WalkFolder(TContext& context, const fs::path& root, std::vector<std::string>& files) {
    std::vector<std::string> found;
    // An explicit list of folders still to read: the depth of a tree does
    // not become the depth of the stack.
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) {
            context.Fail(folder.string(), "cannot read the folder: " + ec.message());
            continue;
        }
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code typeError;
            const fs::file_status status = it->symlink_status(typeError);
            if (typeError) {
                context.Fail(it->path().string(), "cannot read the entry: " + typeError.message());
                continue;
            }
            if (fs::is_directory(status)) {
                pending.push_back(it->path());
            } else if (EndsInPdf(it->path().filename().string())) {
                // A link to a file is taken like the file; a link to a
                // folder named like a PDF fails when it is opened.
                found.push_back(it->path().string());
            }
        }
        if (ec) context.Fail(folder.string(), "cannot read the folder: " + ec.message());
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
}

// A file's output while other files are still being written out.
struct TFileResult {
    std::ostringstream Out, Err;
    int Status = kExitOk;
    bool Done = false;
};

// Statuses of two files together: a failure wins over a refused encrypted
// file, which wins over a broken rule.
int CombineStatus(int a, int b) {
    for (const int status : {kExitFailed, kExitEncrypted, kExitRuleBroken})
        if (a == status || b == status) return status;
    return kExitOk;
}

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

    std::vector<std::unique_ptr<TFileResult>> results(count);
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, written = 0;
    const size_t ahead = kAheadPerJob * static_cast<size_t>(jobs);

    auto worker = [&] {
        for (;;) {
            size_t index;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return next >= count || next < written + ahead; });
                if (next >= count) return;
                index = next++;
                results[index] = std::make_unique<TFileResult>();
            }
            TFileResult& result = *results[index];
            TProgress silent(result.Err, false);
            TContext fileContext(result.Out, result.Err, silent);
            fileContext.Options = context.Options;
            // One file's exception must not take the others with it.
            try {
                work(fileContext, index);
            } catch (const std::exception& e) {
                fileContext.Fail("", e.what());
            }
            std::lock_guard guard(lock);
            result.Status = fileContext.Status;
            result.Done = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    const size_t threadCount = std::min(static_cast<size_t>(jobs), count);
    for (size_t t = 0; t < threadCount; ++t) threads.emplace_back(worker);

    while (written < count) {
        std::unique_ptr<TFileResult> result;
        {
            std::unique_lock guard(lock);
            // Woken at least every tenth of a second to redraw the progress.
            changed.wait_for(guard, std::chrono::milliseconds(100),
                             [&] { return results[written] && results[written]->Done; });
            if (!results[written] || !results[written]->Done) {
                guard.unlock();
                context.Progress.Files(written);
                continue;
            }
            result = std::move(results[written]);
        }
        const std::string err = result->Err.str();
        if (!err.empty()) {
            context.Progress.Erase();
            context.Err << err;
        }
        std::string out = result->Out.str();
        context.Write(out);
        context.Status = CombineStatus(context.Status, result->Status);
        context.EndOfFile();
        result.reset();
        if (done) done(written);
        {
            std::lock_guard guard(lock);
            ++written;
            changed.notify_all();
        }
        context.Progress.Files(written);
    }
    for (auto& thread : threads) thread.join();
    context.Progress.Erase();
}

}  // namespace pqcli
