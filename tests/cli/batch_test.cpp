// Many files in one run: folders, -j, jsonl and the batch progress line.
#include "Batch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "CliTestKit.h"
#include "Commands.h"

using namespace clitest;

namespace {

const char kHelveticaDict[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Every page names the same object 100, so the document defines one font however many pages it
// has. The page count is only a way to make the file longer to read.
std::string OneFont(int pages) {
    return Pages(std::vector<std::string>(static_cast<size_t>(pages), FontsOnPage("/F1 100 0 R")),
                 {{100, kHelveticaDict}});
}

// The files of a list run, from its "file: NAME" lines.
std::vector<std::string> ListedFiles(const std::string& out) {
    // The names are kept in the order of the output, because the tests compare order as well as
    // content. rfind with position 0 matches only at the start of a line, and 6 is the length of
    // "file: ".
    std::vector<std::string> files;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("file: ", 0) == 0) files.push_back(line.substr(6));
    return files;
}

// Whether a line is one JSON value on its own: brackets balance outside
// strings and close only at its end, and nothing in it breaks the line.
bool IsOneJsonObject(const std::string& line) {
    // The empty test has to come first, since front() and back() are undefined on an empty string.
    if (line.empty() || line.front() != '{' || line.back() != '}') return false;
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // JSON allows no raw control character, and a raw newline would split the record. The cast
        // matters where char is signed: the bytes of Japanese text would be negative there and
        // count as below 0x20.
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (inString) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string. Brackets inside strings are not counted at all.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // Depth may return to 0 only at the last character. For "{}{}" it does so at index 1,
            // and 2 is not the length 4, so two objects on one line are refused.
            if (--depth == 0 && i + 1 != line.size()) return false;
        }
    }
    // Catches a bracket or a string still open at the end, which the test of the last character
    // alone would let through.
    return depth == 0 && !inString;
}

}  // namespace

// The tree mixes spellings of the extension, a file that is no PDF, nested folders and two
// symbolic links, so one listing shows the filter, the order and the treatment of links.
TEST(CliBatch, FoldersAreWalkedInSortedOrderWithoutFollowingLinksToFolders) {
    TempDir dir;
    fs::create_directories(dir.Path() / "b" / "deep");
    fs::create_directories(dir.Path() / "a");
    const std::string pdf = OneFont(1);
    dir.Write("b/deep/z.pdf", pdf);
    dir.Write("b/UPPER.PDF", pdf);
    dir.Write("a/one.Pdf", pdf);
    dir.Write("a/notes.txt", "not a PDF");
    dir.Write("top.pdf", pdf);
    // A loop back to the top, and a name that leads nowhere.
    fs::create_directory_symlink(dir.Path(), dir.Path() / "b" / "loop");
    // The link's target is never created. The name still ends in .pdf, so the walk picks it up and
    // only reading it fails.
    fs::create_symlink(dir.Path() / "gone", dir.Path() / "a" / "gone.pdf");

    const auto r = Cli({"list", "--format", "tsv", dir.Path().string()});
    const std::string root = dir.Path().string();
    // The order is by byte value, not by alphabet: "UPPER.PDF" precedes "deep" because 'U' is 0x55
    // and 'd' is 0x64. Files and folders are sorted together, so top.pdf comes after everything in
    // a and b. Nothing below b/loop appears, and notes.txt is left out.
    EXPECT_EQ(ListedFiles(r.out),
              (std::vector<std::string>{root + "/a/gone.pdf", root + "/a/one.Pdf", root + "/b/UPPER.PDF",
                                        root + "/b/deep/z.pdf", root + "/top.pdf"}));
    // The dangling name is reported and the others are still listed.
    EXPECT_EQ(r.status, pqcli::kExitFailed);
    // The message has to begin with the path, so that a reader of a long batch can tell which file
    // it belongs to.
    EXPECT_EQ(r.err.rfind(root + "/a/gone.pdf: ", 0), 0u) << r.err;

    // A file and a folder the user cannot read are reported, not fatal
    // (the superuser reads them anyway).
    if (::geteuid() != 0) {
        // With the dangling link gone, only the missing permissions can make the second run fail.
        fs::remove(dir.Path() / "a" / "gone.pdf");
        fs::permissions(dir.Path() / "b" / "deep", fs::perms::none);
        fs::permissions(dir.Path() / "top.pdf", fs::perms::none);
        const auto locked = Cli({"list", "--format", "tsv", root});
        EXPECT_EQ(locked.status, pqcli::kExitFailed);
        // top.pdf keeps its "file:" line because its name is known from the folder that holds it.
        // z.pdf has none, since b/deep could not be read to find it; the folder itself is named in
        // the errors instead.
        EXPECT_EQ(ListedFiles(locked.out),
                  (std::vector<std::string>{root + "/a/one.Pdf", root + "/b/UPPER.PDF", root + "/top.pdf"}));
        EXPECT_NE(locked.err.find(root + "/b/deep: "), std::string::npos) << locked.err;
        EXPECT_NE(locked.err.find(root + "/top.pdf: "), std::string::npos) << locked.err;
        // Gives the owner access again, without which the contents of the folder could not be
        // removed.
        fs::permissions(dir.Path() / "b" / "deep", fs::perms::owner_all);
    }

    // A folder without PDF files is an empty batch.
    fs::create_directories(dir.Path() / "empty");
    const auto empty = Cli({"check", "--format", "json", dir / "empty"});
    EXPECT_EQ(empty.status, pqcli::kExitOk);
    // The array is opened and closed even when no file was found, so the output stays valid JSON.
    EXPECT_EQ(empty.out, "[\n]\n");
}

TEST(CliBatch, OutputWithManyJobsIsByteForByteThatOfOne) {
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) {
        std::string bytes;
        if (i % 5 == 3)
            bytes = "%PDF-1.4\nbroken\n";
        else if (i % 7 == 5)
            bytes = Pages({FontsOnPage("/F1 100 0 R")}, {{100, kHelveticaDict}}, "/Root 1 0 R /Encrypt 9 0 R");
        else
            bytes = i % 2 ? OneFont(i * 3) : TwoPages();
        files.push_back(dir.Write("f" + std::to_string(i) + ".pdf", bytes));
    }
    const std::vector<std::vector<std::string>> commands = {{"list", "--format", "table"},
                                                            {"list", "--format", "csv", "--unique"},
                                                            {"list", "--format", "json"},
                                                            {"list", "--format", "jsonl"},
                                                            {"info"},
                                                            {"info", "--format", "json"},
                                                            {"check"},
                                                            {"check", "--format", "tsv"},
                                                            {"check", "--format", "jsonl"}};
    for (const auto& command : commands) {
        std::vector<std::string> one = command, many = command;
        one.insert(one.end(), {"-j", "1"});
        many.insert(many.end(), {"-j", "4"});
        one.insert(one.end(), files.begin(), files.end());
        many.insert(many.end(), files.begin(), files.end());
        const auto serial = Cli(one), parallel = Cli(many);
        EXPECT_EQ(parallel.out, serial.out) << command[0] << ' ' << command.back();
        EXPECT_EQ(parallel.err, serial.err) << command[0] << ' ' << command.back();
        EXPECT_EQ(parallel.status, serial.status) << command[0] << ' ' << command.back();
    }

    // A batch many times the files the threads may finish ahead of the
    // writer, so that they wait for room and take runs of files of every
    // length: the output stays that of one thread.
    const std::vector<std::string> few = files;
    for (int i = 0; i < 600; ++i) files.push_back(few[static_cast<size_t>(i) % few.size()]);
    for (const char* jobs : {"3", "8"}) {
        for (const auto& command : {std::vector<std::string>{"list", "--format", "tsv"},
                                    std::vector<std::string>{"check", "--format", "jsonl"}}) {
            std::vector<std::string> one = command, many = command;
            one.insert(one.end(), {"-j", "1"});
            many.insert(many.end(), {"-j", jobs});
            one.insert(one.end(), files.begin(), files.end());
            many.insert(many.end(), files.begin(), files.end());
            const auto serial = Cli(one), parallel = Cli(many);
            EXPECT_EQ(parallel.out, serial.out) << command[0] << " -j " << jobs;
            EXPECT_EQ(parallel.err, serial.err) << command[0] << " -j " << jobs;
            EXPECT_EQ(parallel.status, serial.status) << command[0] << " -j " << jobs;
        }
    }
}

TEST(CliBatch, JsonLinesHoldOneObjectPerFileWithTheKeysOfJson) {
    TempDir dir;
    const std::vector<std::string> files = {dir.Write("a.pdf", TwoPages()), dir.Write("b.pdf", "%PDF-1.4\n"),
                                            dir.Write("c.pdf", OneFont(3))};
    for (const char* command : {"list", "info", "check"}) {
        std::vector<std::string> args = {command, "--format", "jsonl"};
        args.insert(args.end(), files.begin(), files.end());
        const auto lines = Cli(args);
        // Index 2 is the value of --format, so the same command and files run again with only the
        // format changed.
        args[2] = "json";
        const auto json = Cli(args);
        // The array's elements, each made one line, are the lines.
        std::string expected;
        size_t start = 2;  // after "[\n"
        for (size_t i = 0; i < files.size(); ++i) {
            // An element closes with a brace indented by two spaces; objects nested in it are
            // indented further and do not match. The last element has no comma and is followed by
            // the array's bracket, so it needs its own pattern.
            const size_t end = json.out.find(i + 1 < files.size() ? "\n  },\n" : "\n  }\n]", start);
            ASSERT_NE(end, std::string::npos) << json.out;
            // The 4 takes in the newline, two spaces and brace but leaves out the comma. The next
            // element starts 6 characters after the match, past the comma and its newline.
            expected += pqcli::OneLineJson(json.out.substr(start, end + 4 - start)) + '\n';
            start = end + 6;
        }
        EXPECT_EQ(lines.out, expected) << command;
        std::istringstream in(lines.out);
        std::string line;
        size_t count = 0;
        while (std::getline(in, line)) {
            EXPECT_TRUE(IsOneJsonObject(line)) << line;
            ++count;
        }
        // b.pdf cannot be read, yet it must have its line like the others, so that lines and files
        // can be paired.
        EXPECT_EQ(count, files.size());
        EXPECT_EQ(lines.status, json.status);
    }
}

TEST(CliBatch, ProgressLineCountsFilesOnlyOnATerminal) {
    TempDir dir;
    std::vector<std::string> args = {"check", "-j", "2"};
    for (int i = 0; i < 6; ++i) args.push_back(dir.Write("f" + std::to_string(i) + ".pdf", OneFont(40)));
    pqcli::TCliSettings terminal;
    terminal.ProgressLine = true;
    // Without a delay the progress line appears even though the run is very short.
    terminal.ProgressDelay = std::chrono::milliseconds(0);
    const auto shown = Cli(args, terminal);
    EXPECT_NE(shown.err.find(" files, "), std::string::npos) << shown.err;
    // The escape sequence clears the rest of the line, so a shorter text leaves no remains of a
    // longer one before it.
    EXPECT_NE(shown.err.find(" files/s\x1b[K"), std::string::npos);
    // Erased at the end, and never in the results.
    EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\x1b[K");
    EXPECT_EQ(shown.out.find('\r'), std::string::npos);
    const auto quiet = Cli(args);
    // Helvetica is not embedded, so these files break a rule, but that belongs to the results and
    // leaves the error stream empty.
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, shown.out);
}

// The batch itself, on work that only says its index: the threads' outputs
// reach the stream in order however far the others run ahead of a slow
// file, and done runs once per file, in order.
TEST(CliBatch, TheOthersRunningAheadOfASlowFirstFileLeaveTheOrderAsItIs) {
    constexpr size_t kFiles = 1000;
    // As many as the room lets the other threads finish ahead of the first
    // file at -j 4; with a smaller room the first file waits its bound.
    constexpr size_t kAhead = 127;
    std::mutex lock;
    std::condition_variable doneOne;
    size_t others = 0;
    std::ostringstream out, err;
    pqcli::TProgress progress(err, false);
    pqcli::TContext context(out, err, progress);
    std::vector<size_t> doneOrder;
    pqcli::RunBatch(
        context, kFiles, 4,
        [&](pqcli::TContext& file, size_t i) {
            if (i == 0) {
                std::unique_lock guard(lock);
                doneOne.wait_for(guard, std::chrono::seconds(2), [&] { return others >= kAhead; });
            } else {
                const std::lock_guard guard(lock);
                ++others;
                doneOne.notify_all();
            }
            std::string text = std::to_string(i) + "\n";
            file.Write(text);
        },
        [&](size_t i) { doneOrder.push_back(i); });
    std::string expected;
    std::vector<size_t> all;
    for (size_t i = 0; i < kFiles; ++i) {
        expected += std::to_string(i) + "\n";
        all.push_back(i);
    }
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(doneOrder, all);
    EXPECT_EQ(context.Status, pqcli::kExitOk);
}

// What the writing of a file's output throws ends the batch: the files
// before it and the file itself are written, nothing after it, and the
// caller gets the exception once the threads have ended.
TEST(CliBatch, AFailureWhileWritingOutStopsTheBatchAndReachesTheCaller) {
    std::ostringstream out, err;
    pqcli::TProgress progress(err, false);
    pqcli::TContext context(out, err, progress);
    const auto run = [&] {
        pqcli::RunBatch(
            context, 300, 4,
            [](pqcli::TContext& file, size_t i) {
                std::string text = std::to_string(i) + "\n";
                file.Write(text);
            },
            [](size_t i) {
                if (i == 10) throw std::runtime_error("no room");
            });
    };
    EXPECT_THROW(run(), std::runtime_error);
    std::string expected;
    for (size_t i = 0; i <= 10; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(out.str(), expected);
}
