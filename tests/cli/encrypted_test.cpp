// Encrypted twins of files written by real producers, made at test time
// with qpdf: each twin lists as the plain file does in every column, saves
// the same font programs and CMap texts byte for byte, and its fonts agree
// with what pdffonts finds in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "CliTestKit.h"
#include "ProducerInputs.h"
#include "ToolKit.h"

using namespace clitest;

using namespace pqtest;

namespace {

// The qpdf encryptions of the twins; a user password, when there is one,
// is given through a password file.
struct Twin {
    const char* name;
    const char* userPassword;
    const char* options;
    const char* info;  // the lines info adds after "encrypted: yes"
};
const Twin kTwins[] = {
    {"rc4_40", "", "40",
     "handler: Standard (V 1)\nrevision: 2\nkeylength: 40\nstreams: RC4\nstrings: RC4\nemptypassword: yes"},
    {"rc4_128", "", "128 --use-aes=n",
     "handler: Standard (V 2)\nrevision: 3\nkeylength: 128\nstreams: RC4\nstrings: RC4\nemptypassword: yes"},
    {"aes_128", "", "128 --use-aes=y",
     "handler: Standard (V 4)\nrevision: 4\nkeylength: 128\nstreams: StdCF AESV2\nstrings: StdCF AESV2\nemptypassword: "
     "yes"},
    {"aes_256", "", "256",
     "handler: Standard (V 5)\nrevision: 6\nkeylength: 256\nstreams: StdCF AESV3\nstrings: StdCF AESV3\nemptypassword: "
     "yes"},
    {"aes_128_cleartext_metadata", "", "128 --use-aes=y --cleartext-metadata",
     "handler: Standard (V 4)\nrevision: 4\nkeylength: 128\nstreams: StdCF AESV2\nstrings: StdCF AESV2\nemptypassword: "
     "yes"},
    {"rc4_128_user_password", "secret", "128 --use-aes=n",
     "handler: Standard (V 2)\nrevision: 3\nkeylength: 128\nstreams: RC4\nstrings: RC4\nemptypassword: no"},
    {"aes_256_user_password", "secret", "256",
     "handler: Standard (V 5)\nrevision: 6\nkeylength: 256\nstreams: StdCF AESV3\nstrings: StdCF AESV3\nemptypassword: "
     "no"},
};

// The object numbers in the object column of a tab-separated listing.
std::set<int> ListedObjects(const std::string& tsv) {
    std::set<int> objects;
    for (const auto& fields : TsvRows(tsv))
        if (fields.size() == 8) objects.insert(std::atoi(fields[6].c_str()));
    return objects;
}

// A tab-separated listing with its object column emptied.
std::string WithoutObjects(const std::string& tsv) {
    std::string out;
    for (auto fields : TsvRows(tsv)) {
        if (fields.size() == 8) fields[6].clear();
        for (size_t i = 0; i < fields.size(); ++i) out += (i ? "\t" : "") + fields[i];
        out += '\n';
    }
    return out;
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> Folder(const fs::path& dir) {
    std::map<std::string, std::string> files;
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
}

class EncryptedTwins : public ::testing::TestWithParam<Producer> {};

}  // namespace

TEST_P(EncryptedTwins, ListAndSaveAsThePlainFile) {
    const Producer& p = GetParam();
    std::vector<std::string> tools = p.tools;
    tools.insert(tools.end(), {"qpdf", "pdffonts"});
    for (const auto& tool : tools)
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    if (p.needsFile && !fs::exists(p.needsFile)) GTEST_SKIP() << p.needsFile << " is not installed";

    TempDir dir;
    WriteProducerInputs(dir);
    const std::string cd = "cd " + Quote(dir.Path()) + " && ";
    ASSERT_TRUE(RunProducer(dir.Path(), p.command)) << p.command;
    // qpdf exits with 3 when it only warned; the file is written then.
    std::system((cd + "qpdf --object-streams=disable --force-version=1.4 raw.pdf plain.pdf >/dev/null 2>&1").c_str());
    const std::string plain = dir / "plain.pdf";
    ASSERT_TRUE(fs::exists(plain));

    const auto plainList = Cli({"list", "--format", "tsv", plain});
    ASSERT_EQ(plainList.status, pqcli::kExitOk) << plainList.err;
    fs::create_directories(dir.Path() / "plain-fonts");
    fs::create_directories(dir.Path() / "plain-cmaps");
    const auto plainFonts = Cli({"extract-font", "--all", dir / "plain-fonts", plain});
    const auto plainCMaps = Cli({"extract-cmap", "--all", dir / "plain-cmaps", plain});
    ASSERT_EQ(plainFonts.status, pqcli::kExitOk) << plainFonts.err;
    ASSERT_EQ(plainCMaps.status, pqcli::kExitOk) << plainCMaps.err;

    // Each twin with classic tables under a 1.4 header, and with object
    // streams as qpdf writes it.
    for (const Twin& twin : kTwins)
        for (const bool objectStreams : {false, true}) {
            const std::string name = std::string(twin.name) + (objectStreams ? "_objstm" : "");
            SCOPED_TRACE(name);
            const std::string file = dir / (name + ".pdf");
            std::system((cd + "qpdf --allow-weak-crypto --encrypt '" + twin.userPassword + "' OWNER " + twin.options +
                         " -- --object-streams=" + (objectStreams ? "generate" : "disable") + " plain.pdf " +
                         Quote(file) + " >/dev/null 2>&1")
                            .c_str());
            ASSERT_TRUE(fs::exists(file));
            if (!objectStreams) {
                // qpdf raises the header to the version its encryption needs
                // (1.6, 1.7); the classic tables it writes stay, and are read
                // as the 1.4 file they otherwise are, by the classic reader too.
                std::string bytes = ReadFile(file);
                ASSERT_EQ(bytes.compare(0, 7, "%PDF-1."), 0);
                bytes[7] = '4';
                dir.Write(name + ".pdf", bytes);
            }

            std::vector<std::string> password;
            if (*twin.userPassword) {
                dir.Write("password", std::string(twin.userPassword) + "\n");
                password = {"--password-file", dir / "password"};
                const auto refused = Cli({"list", file});
                EXPECT_EQ(refused.status, pqcli::kExitEncrypted);
                EXPECT_NE(refused.err.find("このファイルを開くにはパスワードが必要です。"), std::string::npos)
                    << refused.err;
                // Scripts tell a missing password from damage by its code.
                const auto refusedJson = Cli({"check", "--format", "jsonl", file});
                EXPECT_NE(refusedJson.out.find("\"error\": {\"code\": \"password-needed\", \"message\": "
                                               "\"このファイルを開くにはパスワードが必要です。 (--password-file)\""),
                          std::string::npos)
                    << refusedJson.out;
                dir.Write("wrong", "Secret\n");
                const auto wrong =
                    Cli({"extract-font", "--password-file", dir / "wrong", "--all", dir.Path().string(), file});
                EXPECT_EQ(wrong.status, pqcli::kExitEncrypted);
                EXPECT_EQ(wrong.err, file + ": パスワードが正しくありません。\n");
                // info still tells the facts that need no key.
                const auto facts = Cli({"info", file});
                EXPECT_EQ(facts.status, pqcli::kExitEncrypted);
                // Without the key the objects inside object streams stay
                // unread, the catalog among them.
                if (objectStreams) {
                    EXPECT_NE(facts.err.find("このファイルを開くにはパスワードが必要です。"), std::string::npos)
                        << facts.err;
                    // Facts not known are null in every command's JSON.
                    for (const char* command : {"list", "check", "info"}) {
                        const auto unknown = Cli({command, "--format", "json", file});
                        EXPECT_NE(unknown.out.find("\"version\": null,\n    \"pages\": null,"), std::string::npos)
                            << command << unknown.out;
                    }
                } else
                    EXPECT_NE(facts.out.find("encrypted: yes\nmediabox:"), std::string::npos) << facts.out;
            }
            auto with = [&](std::vector<std::string> args) {
                args.insert(args.begin() + 1, password.begin(), password.end());
                return Cli(args);
            };
            const auto list = with({"list", "--format", "tsv", file});
            EXPECT_EQ(list.status, pqcli::kExitOk) << list.err;
            // Object streams number the objects anew: every other column stays.
            if (objectStreams)
                EXPECT_EQ(WithoutObjects(list.out), WithoutObjects(plainList.out));
            else
                EXPECT_EQ(list.out, plainList.out);

            const fs::path fonts = dir.Path() / (name + "-fonts");
            const fs::path cmaps = dir.Path() / (name + "-cmaps");
            fs::create_directories(fonts);
            fs::create_directories(cmaps);
            EXPECT_EQ(with({"extract-font", "--all", fonts.string(), file}).status, pqcli::kExitOk);
            EXPECT_EQ(with({"extract-cmap", "--all", cmaps.string(), file}).status, pqcli::kExitOk);
            EXPECT_TRUE(Folder(fonts) == Folder(dir.Path() / "plain-fonts"));
            EXPECT_TRUE(Folder(cmaps) == Folder(dir.Path() / "plain-cmaps"));

            const std::string upw = *twin.userPassword ? std::string("-upw ") + twin.userPassword + " " : "";
            const auto pdffonts = PdffontsObjects(file, upw);
            EXPECT_FALSE(pdffonts.empty());
            EXPECT_EQ(ListedObjects(list.out), pdffonts);

            const auto info = with({"info", file});
            EXPECT_NE(info.out.find(std::string("encrypted: yes\n") + twin.info + "\nmediabox:"), std::string::npos)
                << info.out;
            const auto json = with({"info", "--format", "json", file});
            EXPECT_NE(json.out.find("\"security\": {\"handler\": \"Standard\""), std::string::npos) << json.out;
            EXPECT_NE(json.out.find(std::string("\"emptypassword\": ") + (*twin.userPassword ? "false}" : "true}")),
                      std::string::npos)
                << json.out;

            // --strict keeps the classic refusal: of the encryption, or of the
            // object streams before it.
            EXPECT_EQ(with({"list", "--strict", file}).status,
                      objectStreams ? pqcli::kExitFailed : pqcli::kExitEncrypted);
        }
    EXPECT_FALSE(Folder(dir.Path() / "plain-fonts").empty() && Folder(dir.Path() / "plain-cmaps").empty());
}

TEST(EncryptedOptions, APasswordFileThatCannotBeReadIsAUsageError) {
    const auto r = Cli({"list", "--password-file", "/nonexistent/password", "x.pdf"});
    EXPECT_EQ(r.status, pqcli::kExitUsage);
    EXPECT_NE(r.err.find("cannot read the password file"), std::string::npos) << r.err;
    for (const char* command : {"info", "list", "extract-font", "extract-cmap"}) {
        const auto help = Cli({command, "--help"});
        EXPECT_NE(help.out.find("--password-file"), std::string::npos) << command;
        EXPECT_NE(help.out.find("--strict"), std::string::npos) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, EncryptedTwins, ::testing::ValuesIn(DebianProducers()), ProducerName);
