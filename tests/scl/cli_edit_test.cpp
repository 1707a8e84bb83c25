// `velt-kvx-cli scl edit` on a real substation file: the edits reach the local
// IED only, a failing operation is named and nothing is written.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "kvx/testing/shared_files.hpp"

namespace kvx::scl {
namespace {

namespace fs = std::filesystem;

const char* SUBSTATION = "scl-samples/robidev__iec61850_open_server__scd__open_substation.scd";

class SclEditCli : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() / ("kvx_scl_edit_" + std::to_string(::getpid()));
        fs::create_directories(work_);
    }
    void TearDown() override { fs::remove_all(work_); }

    int run(const std::string& in, const fs::path& out, const std::string& ops) const {
        const std::string cli = (fs::path(KVX_BIN_DIR) / "velt-kvx-cli").string();
        const std::string cmd = "\"" + cli + "\" scl edit \"" + in + "\" \"" + out.string() + "\" " + ops + " 2>\"" +
                                (work_ / "stderr.txt").string() + "\"";
        const int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string stderr_text() const {
        std::FILE* f = std::fopen((work_ / "stderr.txt").string().c_str(), "rb");
        std::string text;
        if (!f) return text;
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
        return text;
    }

    fs::path work_;
};

TEST_F(SclEditCli, EditsOfTheLocalIedLeaveTheOtherDevicesAlone) {
    KVX_REQUIRE_SHARED(SUBSTATION);
    const fs::path out = work_ / "out.scd";
    // Both IED1_XCBR (local) and IED2_PTOC publish gcbEvents from GenericIO
    // with a dataset named Events.
    ASSERT_EQ(run(testing::shared_path(SUBSTATION).string(), out,
                  "goose.set GenericIO/LLN0 gcbEvents VLAN-ID 123 "
                  "goose.rename GenericIO/LLN0 gcbEvents gcbTrip "
                  "save "
                  "dataset.rename GenericIO/LLN0 Events Trips "
                  "goose.add GenericIO/LLN0 gcbMore"),
              0)
        << stderr_text();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(out.string().c_str()));
    pugi::xml_node subnet = doc.document_element().child("Communication").child("SubNetwork");
    pugi::xml_node local = subnet.find_child_by_attribute("ConnectedAP", "iedName", "IED1_XCBR");
    pugi::xml_node other = subnet.find_child_by_attribute("ConnectedAP", "iedName", "IED2_PTOC");
    pugi::xml_node trip = local.find_child_by_attribute("GSE", "cbName", "gcbTrip");
    ASSERT_TRUE(trip);
    EXPECT_STREQ(trip.child("Address").find_child_by_attribute("P", "type", "VLAN-ID").child_value(), "123");
    EXPECT_TRUE(local.find_child_by_attribute("GSE", "cbName", "gcbMore"));
    pugi::xml_node theirs = other.find_child_by_attribute("GSE", "cbName", "gcbEvents");
    ASSERT_TRUE(theirs);
    EXPECT_STRNE(theirs.child("Address").find_child_by_attribute("P", "type", "VLAN-ID").child_value(), "123");
    EXPECT_FALSE(other.find_child_by_attribute("GSE", "cbName", "gcbMore"));
    pugi::xml_node ied2 = doc.document_element().find_child_by_attribute("IED", "name", "IED2_PTOC");
    pugi::xml_node gc2 = ied2.find_node([](pugi::xml_node n) { return std::string_view(n.name()) == "GSEControl"; });
    EXPECT_STREQ(gc2.attribute("name").value(), "gcbEvents");
    EXPECT_STREQ(gc2.attribute("datSet").value(), "Events");
}

TEST_F(SclEditCli, AFailingOperationIsNamedAndNothingIsWritten) {
    KVX_REQUIRE_SHARED(SUBSTATION);
    struct Case {
        std::string ops, message;
    };
    const std::vector<Case> cases = {
        {"ied.rename IED1_NEW dataset.delete GenericIO/LLN0 Nope", "operation 2 'dataset.delete': no DataSet 'Nope'"},
        {"ied.rename dev1", "operation 1 'ied.rename': IED name:"},
        {"goose.add Nowhere/LLN0 gcbX", "operation 1 'goose.add': no logical node Nowhere/LLN0"},
        {"ied.remove IED1_XCBR", "operation 1 'ied.remove': no external IED 'IED1_XCBR'"},
        {"dataset.add GenericIO/LLN0", "operation 1 'dataset.add' needs LD/LN NAME"},
        {"frobnicate", "operation 1 'frobnicate': unknown operation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ops);
        const fs::path out = work_ / "never.scd";
        EXPECT_NE(run(testing::shared_path(SUBSTATION).string(), out, c.ops), 0);
        EXPECT_NE(stderr_text().find(c.message), std::string::npos) << stderr_text();
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
}  // namespace kvx::scl
