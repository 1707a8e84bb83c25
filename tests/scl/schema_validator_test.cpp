// The SCL schema validator: verdicts and error lines of both editions, the
// window's report text, the folder rules, outside references never followed,
// and the same verdicts and error lines as xmllint on real files.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "kvx/scl/schema_validator.hpp"
#include "kvx/testing/shared_files.hpp"
#include "kvx/testing/temp_dir.hpp"

namespace kvx::scl {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(KVX_TEST_DATA_DIR) / "scl" / "validator";

fs::path schemas() { return testing::shared_path("schemas"); }

// Keeps the order and repeats of the errors, so two errors on one line give that line twice, as in
// {2, 2}.
std::vector<long> lines_of(const SchemaValidation& r) {
    std::vector<long> lines;
    for (const SchemaError& e : r.errors) lines.push_back(e.line);
    return lines;
}

TEST(SclSchemaValidator, VerdictsAndErrorLinesOfBothEditions) {
    KVX_REQUIRE_SHARED("schemas/XSDEd1/SCL.xsd", "schemas/XSDEd2/SCL.xsd");
    struct Case {
        const char* file;
        SclEdition edition;
        SchemaVerdict verdict;
        std::vector<long> lines;
    };
    const Case cases[] = {
        {"valid_ed2.cid", SclEdition::second, SchemaVerdict::valid, {}},
        {"valid_ed2.cid", SclEdition::first, SchemaVerdict::invalid, {2, 2}},
        {"invalid.icd", SclEdition::second, SchemaVerdict::invalid, {3, 4}},
        {"invalid.icd", SclEdition::first, SchemaVerdict::invalid, {2, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::string(edition_name(c.edition)));
        const SclSchema schema(schema_entry_file(schemas(), c.edition));
        const SchemaValidation r = schema.validate_file(kData / c.file);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(lines_of(r), c.lines);
    }
    const SclSchema ed2(schema_entry_file(schemas(), SclEdition::second));
    const SchemaValidation r = ed2.validate_file(kData / "invalid.icd");
    // ASSERT rather than EXPECT: the next check indexes errors[0], which must not run on an empty
    // list.
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[0].message,
              "Element '{http://www.iec.ch/61850/2003/SCL}Header': The attribute 'id' is required but missing.");
}

// A failed verdict is kept apart from an invalid one: the input never got as far as the schema
// rules, and the reason stands in `failure` instead of in the error list.
TEST(SclSchemaValidator, FailuresSayWhyNothingWasValidated) {
    KVX_REQUIRE_SHARED("schemas/XSDEd2/SCL.xsd");
    testing::TempDir dir("validator");
    const SclSchema schema(schema_entry_file(schemas(), SclEdition::second));
    struct Case {
        const char* name;
        std::string bytes;
        const char* failure;
    };
    const Case cases[] = {
        {"not well-formed", "<SCL>\n<Header></SCL>", "line 2: Opening and ending tag mismatch: Header line 2 and SCL"},
        {"empty", "", "line 1: Document is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SchemaValidation r = schema.validate_bytes(c.bytes, c.name);
        EXPECT_EQ(r.verdict, SchemaVerdict::failed);
        EXPECT_EQ(r.failure, c.failure);
    }
    // A missing input file is a failed result, not an exception. A missing schema is different:
    // the constructor throws, as the last check of this test shows.
    EXPECT_EQ(schema.validate_file(dir.path() / "missing.cid").verdict, SchemaVerdict::failed);
    // A file beyond the size limit is not read (a sparse file takes no room).
    const fs::path huge = dir.write("huge.scd", "");
    // One byte over the limit, so the check sits right at the boundary.
    fs::resize_file(huge, MAX_XML_TOOL_FILE_BYTES + 1);
    const SchemaValidation big = schema.validate_file(huge);
    EXPECT_EQ(big.verdict, SchemaVerdict::failed);
    EXPECT_NE(big.failure.find("more than the limit of 512 MiB"), std::string::npos) << big.failure;
    EXPECT_THROW(SclSchema(dir.path() / "XSDEd2" / "SCL.xsd"), std::runtime_error);
}

/// A listening socket on a loopback port chosen by the system.
struct Listener {
    // Initialised before the constructor body runs, which binds this descriptor. `port` stays 0
    // unless every step of the setup succeeds.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    Listener() {
        // Zeroing leaves sin_port at 0, which asks the system to pick a free port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The order matters: getsockname can name the chosen port only after bind has assigned it,
        // and it overwrites `a` with the real address. A failing step skips the later ones and
        // leaves `port` at 0 for the test to notice.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    // A connection waiting in the backlog makes a listening socket readable, so a caller is seen
    // without accept. Waits up to 200 ms for a late one; a timeout makes poll return 0, which
    // reads as not called.
    bool was_called() const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 200) > 0;
    }
};

TEST(SclSchemaValidator, OutsideReferencesAreReportedNeverFetched) {
    KVX_REQUIRE_SHARED("schemas/XSDEd2/SCL.xsd");
    testing::TempDir dir("validator_xxe");
    const fs::path secret = dir.write("secret.txt", "SECRET-MARKER");
    Listener server;
    // Without a listening port the URLs below would lead nowhere, and the silence checked at the
    // end would prove nothing.
    ASSERT_GT(server.port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/x";
    // Has no entity reference in its body, so in the cases built on it the DOCTYPE alone must
    // cause the report.
    const std::string plain =
        "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" version=\"2007\" revision=\"B\"><Header id=\"h\"/></SCL>";
    // Uses the entity inside the content, where expanding it would put the outside text into the
    // document.
    const std::string uses_xxe =
        "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" version=\"2007\" revision=\"B\">"
        "<Private type=\"x\">&xxe;</Private><Header id=\"h\"/></SCL>";
    struct Case {
        const char* name;
        std::string text;
        std::string reported;
    };
    // Covers the ways a document can point outside: an external DTD, a general entity over the
    // network or from disk, and a parameter entity. The last is used by %p; within the DOCTYPE
    // itself, so a parser that follows it would fetch before reaching the root element.
    const Case cases[] = {
        {"network DTD", "<!DOCTYPE SCL SYSTEM \"" + url + ".dtd\">" + plain, "the document type refers to '" + url + ".dtd'"},
        {"network entity", "<!DOCTYPE SCL [<!ENTITY xxe SYSTEM \"" + url + "\">]>" + uses_xxe,
         "the entity 'xxe' refers to '" + url + "'"},
        {"file entity", "<!DOCTYPE SCL [<!ENTITY xxe SYSTEM \"file://" + secret.string() + "\">]>" + uses_xxe,
         "the entity 'xxe' refers to 'file://" + secret.string() + "'"},
        {"parameter entity", "<!DOCTYPE SCL [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]>" + plain,
         "the entity 'p' refers to '" + url + "'"},
    };
    const SclSchema schema(schema_entry_file(schemas(), SclEdition::second));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SchemaValidation r = schema.validate_bytes(c.text, "hostile.scd");
        EXPECT_EQ(r.verdict, SchemaVerdict::failed);
        EXPECT_NE(r.failure.find(c.reported), std::string::npos) << r.failure;
        // The file case would show the secret's content here if the entity had been expanded into
        // the report.
        EXPECT_EQ(validation_block("hostile.scd", "x.xsd", r).find("SECRET-MARKER"), std::string::npos);
    }
    // One check after the loop covers all the network cases, since an earlier connection would
    // still be waiting in the backlog.
    EXPECT_FALSE(server.was_called());
}

TEST(SclSchemaValidator, ResultBlocksReadAsTheWindowShowsThem) {
    // The initialisers are verdict, errors, failure, in that order. Each verdict fills just its
    // own part: errors for invalid, the reason for failed, neither for valid.
    SchemaValidation valid{SchemaVerdict::valid, {}, {}};
    SchemaValidation invalid{SchemaVerdict::invalid, {{3, "first"}, {7, "second"}}, {}};
    SchemaValidation failed{SchemaVerdict::failed, {}, "line 1: Document is empty"};
    EXPECT_EQ(validation_block("/d/a.cid", "/s/SCL.xsd", valid), "XML : /d/a.cid\nXSD : /s/SCL.xsd\n\nVALID SCL FILE\n");
    EXPECT_EQ(validation_block("/d/a.cid", "/s/SCL.xsd", invalid),
              "XML : /d/a.cid\nXSD : /s/SCL.xsd\n\nVALIDATION ERRORS:\n\nLine 3: first\nLine 7: second");
    EXPECT_EQ(validation_block("/d/a.cid", "/s/SCL.xsd", failed),
              "XML : /d/a.cid\nXSD : /s/SCL.xsd\n\nПОМИЛКА ВАЛІДАЦІЇ: line 1: Document is empty");
}

TEST(SclSchemaValidator, FolderChecksTakeTheSclFilesOfTheFolderInPathOrder) {
    testing::TempDir dir("validator_folder");
    // Written out of order so that sorting shows. Extensions match in any letter case (b.ICD,
    // e.Sed), the last extension decides (d.cid.bak is left out), .xml does not count, and
    // sub/f.cid shows that subfolders are not searched.
    for (const char* name : {"b.ICD", "a.cid", "c.xml", "d.cid.bak", "e.Sed", "sub/f.cid"}) dir.write(name, "<x/>");
    const std::vector<fs::path> files = find_scl_files(dir.path());
    EXPECT_EQ(files, (std::vector<fs::path>{dir.path() / "a.cid", dir.path() / "b.ICD", dir.path() / "e.Sed"}));

    // Without schemas every file still gets its block, failing with the reason.
    std::string text;
    const fs::path no_schemas = dir.path() / "none";
    // The report arrives through the callback; appending the pieces makes the check independent of
    // how the text is split.
    report_folder_check(no_schemas, SclEdition::second, dir.path(), [&](const std::string& t) { text += t; });
    const std::string stars(25, '*');
    const std::string xsd = schema_entry_file(no_schemas, SclEdition::second).string();
    EXPECT_EQ(text, "\n\n\n" + stars + " Перевірка папки: " + dir.path().string() + " " + stars +
                        "\nВерсія: Edition 2\nЗнайдено файлів: 3\n\n"
                        "--- a.cid ---\nXML : " + files[0].string() + "\nXSD : " + xsd +
                        "\n\nПОМИЛКА ВАЛІДАЦІЇ: schema file not found: " + xsd + "\n\n"
                        "--- b.ICD ---\nXML : " + files[1].string() + "\nXSD : " + xsd +
                        "\n\nПОМИЛКА ВАЛІДАЦІЇ: schema file not found: " + xsd + "\n\n"
                        "--- e.Sed ---\nXML : " + files[2].string() + "\nXSD : " + xsd +
                        "\n\nПОМИЛКА ВАЛІДАЦІЇ: schema file not found: " + xsd + "\n\nПеревірка завершена.\n");

    text.clear();
    // This folder does not exist, and it gets the same message as one without SCL files.
    report_folder_check(no_schemas, SclEdition::first, dir.path() / "sub" / "none", [&](const std::string& t) { text += t; });
    EXPECT_NE(text.find("Версія: Edition 1\nУ вибраній папці не знайдено жодного SCL-файлу.\n"), std::string::npos) << text;

    // Set before the call, so the run is cancelled from the start: neither a file block nor the
    // closing line may appear.
    std::atomic<bool> cancel{true};
    text.clear();
    report_folder_check(no_schemas, SclEdition::first, dir.path(), [&](const std::string& t) { text += t; }, &cancel);
    EXPECT_EQ(text.find("--- a.cid ---"), std::string::npos);
    EXPECT_EQ(text.find("Перевірка завершена."), std::string::npos);
}

// One entry file is not enough; the folder counts as complete once both editions have theirs.
TEST(SclSchemaValidator, SchemaFoldersAreCompleteWithBothEntryFiles) {
    testing::TempDir dir("validator_root");
    EXPECT_FALSE(schema_root_complete(dir.path()));
    dir.write("XSDEd2/SCL.xsd", "<x/>");
    EXPECT_FALSE(schema_root_complete(dir.path()));
    dir.write("XSDEd1/SCL.xsd", "<x/>");
    EXPECT_TRUE(schema_root_complete(dir.path()));
    EXPECT_EQ(schema_entry_file("/r", SclEdition::first), fs::path("/r/XSDEd1/SCL.xsd"));
}

/// xmllint's verdict and its (line, message) pairs for one file.
struct LintResult {
    SchemaVerdict verdict;
    // The same type as the validator's errors, so the two lists compare directly.
    std::vector<SchemaError> errors;
};

LintResult xmllint(const fs::path& xsd, const fs::path& file) {
    // xmllint writes its messages to stderr, while popen reads stdout, hence 2>&1. The quotes keep
    // paths with spaces in one piece.
    const std::string cmd = "xmllint --noout --schema '" + xsd.string() + "' '" + file.string() + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = pclose(pipe);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // xmllint exits with 3 when the document breaks the schema. Other non-zero codes, and the -1
    // set for a process that did not exit normally, count as failed.
    LintResult r{code == 0 ? SchemaVerdict::valid : code == 3 ? SchemaVerdict::invalid : SchemaVerdict::failed, {}};
    const std::string prefix = file.string() + ":";
    const std::string marker = " Schemas validity error : ";
    std::size_t pos = 0;
    while (pos < out.size()) {
        std::size_t end = out.find('\n', pos);
        // A last line without a newline is still read; `pos` then passes the end and the loop
        // stops.
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t m = line.find(marker);
        // Drops lines that are not validity errors of this file, such as the closing "fails to
        // validate" summary.
        if (!line.starts_with(prefix) || m == std::string::npos) continue;
        // stol stops at the colon after the number. For /d/a.cid, "/d/a.cid:3: element Header:
        // Schemas validity error : text" gives {3, "text"}.
        r.errors.push_back({std::stol(line.substr(prefix.size())), line.substr(m + marker.size())});
    }
    return r;
}

TEST(SclSchemaValidator, SharedSamplesGiveTheVerdictsAndErrorLinesOfXmllint) {
    KVX_REQUIRE_SHARED("schemas/XSDEd1/SCL.xsd", "schemas/XSDEd2/SCL.xsd", "scl-samples");
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(testing::shared_path("scl-samples")))
        if (e.path().extension() != ".md") files.push_back(e.path());
    // Directory order is unspecified; sorting keeps runs and their traces comparable.
    std::sort(files.begin(), files.end());
    // With no samples the loops would pass without comparing anything.
    ASSERT_FALSE(files.empty());
    for (SclEdition edition : {SclEdition::first, SclEdition::second}) {
        // Built once per edition and used for every sample, so the comparison also shows that
        // results do not carry over from one file to the next.
        const SclSchema schema(schema_entry_file(schemas(), edition));
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.filename().string() + " " + std::string(edition_name(edition)));
            const SchemaValidation ours = schema.validate_file(file);
            // Takes the schema path from the object under test, so both tools read the same entry
            // file.
            const LintResult lint = xmllint(schema.entry_file(), file);
            EXPECT_EQ(ours.verdict, lint.verdict);
            // Compares line numbers, message texts and their order, not just the number of errors.
            EXPECT_EQ(ours.errors, lint.errors);
        }
    }
}

}  // namespace
}  // namespace kvx::scl
