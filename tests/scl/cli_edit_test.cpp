// `velt-kvx-cli scl edit` on a real substation file: the edits reach the local
// IED only, a failing operation is named and nothing is written. Also the
// import of one chosen IED of a file with several.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "kvx/testing/shared_files.hpp"

namespace kvx::scl {
namespace {

namespace fs = std::filesystem;

// Both paths are relative to the shared test files; shared_path() makes them absolute, and
// KVX_REQUIRE_SHARED comes before their use in each test.
const char* SUBSTATION = "scl-samples/robidev__iec61850_open_server__scd__open_substation.scd";
// Three IEDs; IED1 and IED2 publish GOOSE.
const char* THREE_IEDS = "scl-samples/openscd__open-scd__packages__plugins__test__testfiles__valid2007B4withSubstationXY.scd";

// Gives each test a scratch folder and runs the real program through the shell. Each run
// overwrites stdout.txt and stderr.txt, so a test has to read them before it starts the next
// command.
class SclEditCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Tests within one process reuse the name one after another, which works because
        // TearDown removes the folder.
        work_ = fs::temp_directory_path() / ("kvx_scl_edit_" + std::to_string(::getpid()));
        fs::create_directories(work_);
    }
    void TearDown() override { fs::remove_all(work_); }

    // The two paths are quoted here, but ops goes to the shell as it stands and is split into
    // words there. A path inside ops has to bring its own quotes.
    int run(const std::string& in, const fs::path& out, const std::string& ops) const {
        return cli("scl edit \"" + in + "\" \"" + out.string() + "\" " + ops);
    }
    /// Runs `velt-kvx-cli ARGS`, its output kept in stdout.txt and stderr.txt.
    int cli(const std::string& args) const {
        const std::string program = (fs::path(KVX_BIN_DIR) / "velt-kvx-cli").string();
        const std::string cmd = "\"" + program + "\" " + args + " >\"" + (work_ / "stdout.txt").string() + "\" 2>\"" +
                                (work_ / "stderr.txt").string() + "\"";
        // std::system returns a wait status, not an exit code. Anything but a normal exit becomes
        // -1, which cannot be confused with a real code of 0 to 255.
        const int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string stderr_text() const { return text_of(work_ / "stderr.txt"); }
    // Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
    // empty string, so a missing output shows up as a failed comparison.
    static std::string text_of(const fs::path& path) {
        std::FILE* f = std::fopen(path.string().c_str(), "rb");
        std::string text;
        if (!f) return text;
        char buf[512];
        // Appends exactly n bytes, because the buffer has no terminator and the last read is
        // usually shorter than 512. A read of 0 ends the loop.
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
    // Both devices use the same control block name, so each lookup starts from the device's own
    // ConnectedAP and not from the SubNetwork.
    pugi::xml_node local = subnet.find_child_by_attribute("ConnectedAP", "iedName", "IED1_XCBR");
    pugi::xml_node other = subnet.find_child_by_attribute("ConnectedAP", "iedName", "IED2_PTOC");
    pugi::xml_node trip = local.find_child_by_attribute("GSE", "cbName", "gcbTrip");
    ASSERT_TRUE(trip);
    // The VLAN-ID was set under the old name gcbEvents; finding it under gcbTrip shows that the
    // rename kept the address.
    EXPECT_STREQ(trip.child("Address").find_child_by_attribute("P", "type", "VLAN-ID").child_value(), "123");
    // gcbMore is added after the save in the list, so its presence shows that later operations
    // reach the file too.
    EXPECT_TRUE(local.find_child_by_attribute("GSE", "cbName", "gcbMore"));
    pugi::xml_node theirs = other.find_child_by_attribute("GSE", "cbName", "gcbEvents");
    ASSERT_TRUE(theirs);
    // The other device's block has the name that the edit addressed, which is what would go wrong
    // if the search were not limited to the local IED.
    EXPECT_STRNE(theirs.child("Address").find_child_by_attribute("P", "type", "VLAN-ID").child_value(), "123");
    EXPECT_FALSE(other.find_child_by_attribute("GSE", "cbName", "gcbMore"));
    pugi::xml_node ied2 = doc.document_element().find_child_by_attribute("IED", "name", "IED2_PTOC");
    // Depth-first search for the first GSEControl below the IED, wherever its logical device and
    // LLN0 sit.
    pugi::xml_node gc2 = ied2.find_node([](pugi::xml_node n) { return std::string_view(n.name()) == "GSEControl"; });
    EXPECT_STREQ(gc2.attribute("name").value(), "gcbEvents");
    // The local dataset Events became Trips. The other IED has a dataset of the same name, and its
    // reference must not follow.
    EXPECT_STREQ(gc2.attribute("datSet").value(), "Events");
}

TEST_F(SclEditCli, AFailingOperationIsNamedAndNothingIsWritten) {
    KVX_REQUIRE_SHARED(SUBSTATION);
    struct Case {
        std::string ops, message;
    };
    // The number in a message counts operations from 1, not words. In the first row ied.rename
    // takes one argument and succeeds, so dataset.delete is operation 2; that row also shows that
    // an earlier success is not written when a later step fails.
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
        // All rows can share this name because no row may create the file; one that did would make
        // the following rows fail as well.
        const fs::path out = work_ / "never.scd";
        EXPECT_NE(run(testing::shared_path(SUBSTATION).string(), out, c.ops), 0);
        EXPECT_NE(stderr_text().find(c.message), std::string::npos) << stderr_text();
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(SclEditCli, ImportsTheIedItIsAskedFor) {
    KVX_REQUIRE_SHARED(SUBSTATION, THREE_IEDS);
    // Quoted here because the path is put into operation lists, which run() passes on unquoted.
    const std::string three = "\"" + testing::shared_path(THREE_IEDS).string() + "\"";
    ASSERT_EQ(cli("scl goose-publishers " + three), 0) << stderr_text();
    // One tab-separated line for each publishing IED. IED3 is absent, and the refused imports
    // below show that it cannot be imported either.
    EXPECT_EQ(text_of(work_ / "stdout.txt"),
              "IED1\tDummyManufactorer\tDummyIED\t1\nIED2\tDummyManufactorer\tDummyIED\t1\n");

    const fs::path edited = work_ / "edited.scd";
    // The same import is done twice, once as an edit operation and once by its own command, to
    // compare the two results.
    ASSERT_EQ(run(testing::shared_path(SUBSTATION).string(), edited, "ied.import " + three + " IED2 save"), 0)
        << stderr_text();
    const fs::path imported = work_ / "imported.scd";
    ASSERT_EQ(cli("scl import-ied \"" + testing::shared_path(SUBSTATION).string() + "\" " + three + " \"" +
                  imported.string() + "\" --ied IED2"),
              0)
        << stderr_text();
    // Has to be read before the next run replaces it. The command prints the name of the IED it
    // took in.
    EXPECT_EQ(text_of(work_ / "stdout.txt"), "IED2\n");
    for (const fs::path& out : {edited, imported}) {
        SCOPED_TRACE(out.string());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(out.string().c_str()));
        EXPECT_TRUE(doc.document_element().find_child_by_attribute("IED", "name", "IED2"));
        // The name is matched whole, so the substation's own IED1_XCBR does not count as IED1. A
        // hit would mean that an IED nobody asked for came along.
        EXPECT_FALSE(doc.document_element().find_child_by_attribute("IED", "name", "IED1"));
        pugi::xml_node cap = doc.document_element().child("Communication").child("SubNetwork")
                                 .find_child_by_attribute("ConnectedAP", "iedName", "IED2");
        // The communication part has to arrive with the IED: its address and its GSE are checked
        // in the target's SubNetwork.
        EXPECT_STREQ(cap.child("Address").find_child_by_attribute("P", "type", "IP").child_value(), "192.168.0.112");
        EXPECT_STREQ(cap.child("GSE").attribute("cbName").value(), "GCB");
    }
    // Both routes must give the same bytes, not just equivalent XML.
    EXPECT_EQ(text_of(edited), text_of(imported));

    struct Case {
        std::string ops, message;
    };
    // Three separate refusals: a name the source file does not have, an IED with nothing to
    // import, and a name the target already uses. The last row imports from the target file itself
    // to get that clash.
    const std::vector<Case> refused = {
        {"ied.import " + three + " NOPE", "operation 1 'ied.import': no IED 'NOPE' in"},
        {"ied.import " + three + " IED3", "operation 1 'ied.import': nothing to import"},
        {"ied.import \"" + testing::shared_path(SUBSTATION).string() + "\" IED2_PTOC",
         "operation 1 'ied.import': IED 'IED2_PTOC' already exists"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.ops);
        const fs::path out = work_ / "never.scd";
        EXPECT_NE(run(testing::shared_path(SUBSTATION).string(), out, c.ops), 0);
        EXPECT_NE(stderr_text().find(c.message), std::string::npos) << stderr_text();
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
}  // namespace kvx::scl
