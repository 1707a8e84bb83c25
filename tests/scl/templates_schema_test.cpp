// Our own IEC 61850 templates, saved with `velt-kvx-cli scl save`, validate
// against the IEC 61850-6 edition 2 schema.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/schema_validator.hpp"
#include "kvx/testing/shared_files.hpp"

namespace kvx::scl {
namespace {

namespace fs = std::filesystem;

// The list is sorted because directory iteration has no fixed order, and the index in it later
// names the work files. A missing folder gives an empty list, which makes the test skip instead of
// fail.
std::vector<fs::path> template_files() {
    std::vector<fs::path> files;
    fs::path dir = fs::path(KVX_SOURCE_DIR) / "templates" / "src" / "iec61850";
    if (!fs::exists(dir)) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string ext = e.path().extension().string();
        // The cast matters: std::tolower is undefined for negative values, which a plain char can
        // hold.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (e.is_regular_file() && (ext == ".cid" || ext == ".icd")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SclTemplates, SavedTemplatesValidateAgainstTheEdition2Schema) {
    auto files = template_files();
    if (files.empty()) GTEST_SKIP() << "no IEC 61850 templates in this tree";
    KVX_REQUIRE_SHARED("schemas/XSDEd2/SCL.xsd");
    const SclSchema schema(testing::shared_path("schemas/XSDEd2/SCL.xsd"));
    // The process id keeps runs at the same time out of each other's folder.
    fs::path work = fs::temp_directory_path() / ("kvx_scl_templates_" + std::to_string(::getpid()));
    fs::create_directories(work);
    const std::string cli = (fs::path(KVX_BIN_DIR) / "velt-kvx-cli").string();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].string());
        // A template carries the IED name TEMPLATE, which may not be saved:
        // name it as a download from a device would.
        auto doc = Iec61850Config::from_file(files[i]);
        doc->nameplate.apply_download_device_identity("", "00-80-E1-01-1A-2B");
        // The index keeps templates with the same file name in different folders apart.
        fs::path named = work / ("named_" + std::to_string(i) + files[i].extension().string());
        write_file_atomic(named, doc->prepare_to_save());
        for (const char* form : {"full", "iid-standard"}) {
            SCOPED_TRACE(form);
            fs::path out = work / ("saved_" + std::to_string(i) + "_" + form + ".xml");
            // The quotes keep paths with blanks whole when the shell splits the command.
            std::string cmd = "\"" + cli + "\" scl save \"" + named.string() + "\" \"" + out.string() + "\" --form " + form;
            // A failed save ends the test, since there would be no output to validate.
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            const SchemaValidation result = schema.validate_file(out);
            // A schema error is only recorded, so the other form and the remaining templates are
            // still checked.
            EXPECT_EQ(result.verdict, SchemaVerdict::valid) << validation_block(out, schema.entry_file(), result);
        }
    }
    fs::remove_all(work);
}

}  // namespace
}  // namespace kvx::scl
