// The online reader and the command-line tool against the device simulator
// serving our template's INIT.CID over MMS: the record holds the CID's GOOSE
// controls, addresses and dataset members, as the file importer reads them
// from the same CID, and an online import validates like a file import.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <set>
#include <sstream>

#include "cli_run.hpp"
#include "kvx/core/atomic_file.hpp"
#include "kvx/mms/mms_connection.hpp"
#include "kvx/mms/mms_error.hpp"
#include "kvx/mms/mms_external_ied_reader.hpp"
#include "kvx/scl/external_file_importer.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "loopback_server.hpp"
#include "kvx/testing/shared_files.hpp"
#include "test_support.hpp"

namespace kvx::mms {
namespace {

namespace fs = std::filesystem;

const fs::path TEMPLATE_CID = fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030101/INIT.CID";

struct SimulatedIed {
    SimulatedIed() : dir("mms") {
        // The simulator gets a copy in a temporary directory, so the template in the source tree
        // is only read. The copy has to exist before the simulator starts on that directory.
        dir.write("INIT.CID", read_file_bytes(TEMPLATE_CID));
        sim = std::make_unique<test::Simulator>(dir.path());
    }
    // Members are destroyed in reverse order, so the simulator goes before the directory it serves
    // from. Swapping these two lines would remove the directory first.
    test::TempDir dir;
    std::unique_ptr<test::Simulator> sim;
};

// Collecting the address parameters in a map lets two controls compare equal whatever order their
// parameters are listed in.
std::map<std::string, std::string> address_map(const scl::RuntimeGooseControl& g) {
    std::map<std::string, std::string> m;
    for (const auto& [k, v] : g.dstAddress) m[k] = v;
    return m;
}

TEST(MmsDevsim, RecordMatchesTheFileImportOfTheSameCid) {
    SimulatedIed ied;
    MmsExternalIedReader reader("127.0.0.1", ied.sim->iec61850_port);
    scl::RuntimeExternalIed online = reader.read();
    auto file = scl::ExternalFileImporter::build_runtime_external_ied(*scl::Iec61850Config::from_file(TEMPLATE_CID));
    ASSERT_TRUE(file);
    EXPECT_EQ(online.name, file->name);

    // Counts the dataset members that were really compared, since the nested loops would also pass
    // over empty lists without a single check.
    std::size_t compared = 0;
    for (const scl::RuntimeLogicalDevice& fld : file->children) {
        // Logical devices are looked up by name, so their order may differ between the two
        // records. Controls and dataset members are compared by index below and must come in the
        // same order.
        auto old = std::find_if(online.children.begin(), online.children.end(),
                                [&](const scl::RuntimeLogicalDevice& l) { return l.name == fld.name; });
        ASSERT_NE(old, online.children.end()) << fld.name;
        // The online source is the IED name directly followed by the logical device name, with
        // nothing between them.
        EXPECT_EQ(old->source_ld, file->name + fld.name);
        // The sizes are asserted before the loop because it uses the file's index to reach into
        // the online list.
        ASSERT_EQ(old->gse_controls.size(), fld.gse_controls.size());
        for (std::size_t i = 0; i < fld.gse_controls.size(); ++i) {
            const scl::RuntimeGooseControl& f = fld.gse_controls[i];
            const scl::RuntimeGooseControl& o = old->gse_controls[i];
            SCOPED_TRACE(f.name);
            EXPECT_EQ(o.name, f.name);
            EXPECT_EQ(o.goID, f.goID);
            EXPECT_EQ(o.datSet, f.datSet);
            EXPECT_EQ(o.confRev, f.confRev);
            EXPECT_EQ(o.MinTime, f.MinTime);
            EXPECT_EQ(o.MaxTime, f.MaxTime);
            EXPECT_EQ(address_map(o), address_map(f));
            ASSERT_EQ(o.children.size(), f.children.size());
            for (std::size_t m = 0; m < f.children.size(); ++m) {
                const scl::RuntimeDatasetEntry& fe = f.children[m];
                const scl::RuntimeDatasetEntry& oe = o.children[m];
                SCOPED_TRACE(oe.raw);
                EXPECT_EQ(oe.ldInst, fe.ldInst);
                EXPECT_EQ(oe.prefix, fe.prefix);
                EXPECT_EQ(oe.lnClass, fe.lnClass);
                EXPECT_EQ(oe.lnInst, fe.lnInst);
                EXPECT_EQ(oe.doName, fe.doName);
                // A member that names a whole data object with FC ST has no attribute name in the
                // file, while the online read gives "stVal". In all other cases the two names must
                // be equal.
                EXPECT_EQ(oe.daName, fe.daName.empty() && fe.fc == "ST" ? "stVal" : fe.daName);
                EXPECT_EQ(oe.fc, fe.fc);
                // The online attributes are the file's, by name and FC.
                std::set<std::pair<std::string, std::string>> file_das, online_das;
                // Sets of name and FC pairs ignore the order of the attributes.
                for (const auto& c : fe.do_children) file_das.insert({c.name, c.fc});
                for (const auto& c : oe.do_children) online_das.insert({c.name, c.fc});
                EXPECT_EQ(online_das, file_das);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0u);
    // The loop above looks up the file's devices in the online record only. The fixed count also
    // catches a device that appears online alone.
    EXPECT_EQ(online.children.size(), 3u);  // LDs without GOOSE too
}

TEST(MmsDevsim, ServerAnswersMissingObjectsWithErrors) {
    SimulatedIed ied;
    MmsConnection mms;
    mms.connect("127.0.0.1", ied.sim->iec61850_port);
    std::vector<std::string> domains = mms.get_name_list(ObjectClass::domain);
    ASSERT_FALSE(domains.empty());
    // Item names join logical node, functional constraint and data object with "$". A real domain
    // is used here so that only the data set is missing.
    EXPECT_THROW(mms.get_named_variable_list_attributes({domains[0], "LLN0$NoSuchDataSet"}), MmsServiceError);
    EXPECT_THROW(mms.get_name_list(ObjectClass::named_variable, "NoSuchDomain"), MmsServiceError);
    // A read of a missing object returns a result marked as failed, whereas the two calls above
    // throw. Callers therefore have to look at success.
    EXPECT_FALSE(mms.read({domains[0], "LLN0$ST$NoSuchDO"}).success);
    EXPECT_EQ(mms.identify().model, "velt-kvx-devsim");
    mms.conclude();
}

// Returns the IED's GOOSE controls and data sets, then its GSE addresses, as one text that two
// files can be compared by. The name is placed between single quotes in the XPath, so it must not
// contain one itself. If nothing matches, the text is empty.
std::string gse_section(const fs::path& file, const std::string& ied) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(file.c_str()));
    std::string out;
    for (pugi::xpath_node n : doc.select_nodes(("//*[local-name()='IED'][@name='" + ied +
                                                "']//*[local-name()='LN0']/*[local-name()='GSEControl' or "
                                                "local-name()='DataSet']")
                                                   .c_str())) {
        // Raw format adds no indentation or line breaks, so the nesting depth of an element does
        // not affect the text.
        std::ostringstream s;
        n.node().print(s, "", pugi::format_raw);
        out += s.str() + "\n";
    }
    for (pugi::xpath_node n : doc.select_nodes(
             ("//*[local-name()='ConnectedAP'][@iedName='" + ied + "']/*[local-name()='GSE']").c_str())) {
        std::ostringstream s;
        n.node().print(s, "", pugi::format_raw);
        out += s.str() + "\n";
    }
    return out;
}

TEST(MmsDevsim, ImportOnlineValidatesLikeAFileImport) {
    KVX_REQUIRE_SHARED("schemas/XSDEd2");
    SimulatedIed ied;
    test::TempDir out("mms_import");
    // Another device of the same family, renamed: its templates hold types the
    // imported data objects can share.
    const fs::path target = out.path() / "target.cid";
    // The rename frees the name TEMPLATE. Without it the target would already hold an IED of that
    // name and the import would be refused, as the last step of this test shows.
    auto renamed = test::run_cli("scl edit " + test::quoted(TEMPLATE_CID) + " " + test::quoted(target) +
                                 " ied.rename LOCAL");
    ASSERT_EQ(renamed.code, 0) << renamed.output;
    const std::string port = std::to_string(ied.sim->iec61850_port);
    auto online = test::run_cli("scl import-online " + test::quoted(target) + " --ip 127.0.0.1 --port " + port + " " +
                                test::quoted(out.path() / "online.cid"));
    ASSERT_EQ(online.code, 0) << online.output;
    // On success the command prints just the name of the imported IED.
    EXPECT_EQ(online.output, "TEMPLATE\n");
    // The file import of the same CID into the same target is the reference that the online result
    // is held against.
    auto file = test::run_cli("scl import-ied " + test::quoted(target) + " " + test::quoted(TEMPLATE_CID) + " " +
                              test::quoted(out.path() / "file.cid"));
    ASSERT_EQ(file.code, 0) << file.output;
    // Both validate against the schema: every data object type has its CDC,
    // and the attributes the read reports typed (dirGeneral an enumeration,
    // Pos a double point) share the target's types, as the file's do.
    for (const char* name : {"online.cid", "file.cid"}) {
        SCOPED_TRACE(name);
        auto check = test::run_cli("scl validate " + test::quoted(out.path() / name) + " --schemas " +
                                   test::quoted(testing::shared_path("schemas")));
        EXPECT_EQ(check.code, 0) << check.output;
    }
    pugi::xml_document imported;
    ASSERT_TRUE(imported.load_file((out.path() / "online.cid").c_str()));
    for (const char* lnt : {"RT_TEMPLATE_PROT_PTRC1_LNT", "RT_TEMPLATE_PROT_XCBR1_LNT"}) {
        SCOPED_TRACE(lnt);
        const pugi::xml_node templates = imported.document_element().child("DataTypeTemplates");
        const pugi::xml_node type = templates.find_child_by_attribute("LNodeType", "id", lnt);
        ASSERT_TRUE(type);
        for (pugi::xml_node d : type.children("DO")) {
            // Each DO refers to its type by id, so a missing DOType is a dangling reference and
            // stops the test before its attributes are read.
            const pugi::xml_node dot = templates.find_child_by_attribute("DOType", "id", d.attribute("type").value());
            ASSERT_TRUE(dot) << d.attribute("type").value();
            EXPECT_STRNE(dot.attribute("cdc").value(), "") << dot.attribute("id").value();
            for (pugi::xml_node da : dot.children("DA")) {
                const std::string name = da.attribute("name").value();
                // Logical nodes differ in what they contain, so each type is checked only where
                // the attribute occurs.
                if (name == "dirGeneral") EXPECT_STREQ(da.attribute("bType").value(), "Enum");
                if (name == "stVal" && std::string_view(d.attribute("name").value()) == "Pos")
                    EXPECT_STREQ(da.attribute("bType").value(), "Dbpos");
            }
        }
    }
    // Two empty texts would compare equal below, so the online one is first shown to hold
    // something.
    EXPECT_EQ(gse_section(out.path() / "online.cid", "TEMPLATE").empty(), false);
    // The online read names DO-level ST members by their stVal; otherwise the
    // published datasets, controls and addresses are the file's.
    std::string online_gse = gse_section(out.path() / "online.cid", "TEMPLATE");
    std::string file_gse = gse_section(out.path() / "file.cid", "TEMPLATE");
    EXPECT_EQ(online_gse, file_gse);

    // online.cid already contains TEMPLATE from the first import, so importing it again must fail
    // with code 1 and leave no output file.
    auto again = test::run_cli("scl import-online " + test::quoted(out.path() / "online.cid") +
                               " --ip 127.0.0.1 --port " + port + " " + test::quoted(out.path() / "twice.cid"));
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.output.find("already exists"), std::string::npos) << again.output;
    EXPECT_FALSE(fs::exists(out.path() / "twice.cid"));
}

TEST(MmsDevsim, ReadOnlinePrintsTheRecordAsJson) {
    SimulatedIed ied;
    auto r = test::run_cli("scl read-online --ip 127.0.0.1 --port " + std::to_string(ied.sim->iec61850_port));
    // Asserted because the parser below throws on output that is not JSON, and the command's own
    // message would then be lost.
    ASSERT_EQ(r.code, 0) << r.output;
    auto j = nlohmann::json::parse(r.output);
    EXPECT_EQ(j.at("kind"), "mms_external_ied");
    EXPECT_EQ(j.at("name"), "TEMPLATE");
    EXPECT_EQ(j.at("children").size(), 3u);
    // The exit codes are kept apart: 1 when a valid request fails, as on a port where nobody
    // listens, and 2 when the arguments are wrong, as with port 70000, above the limit of 65535,
    // or a missing --ip.
    auto refused = test::run_cli("scl read-online --ip 127.0.0.1 --port " + std::to_string(test::closed_port()));
    EXPECT_EQ(refused.code, 1) << refused.output;
    EXPECT_NE(refused.output.find("IEC61850 MMS connection error: "), std::string::npos) << refused.output;
    EXPECT_EQ(test::run_cli("scl read-online --ip 127.0.0.1 --port 70000").code, 2);
    auto usage = test::run_cli("scl read-online");
    EXPECT_EQ(usage.code, 2);
    EXPECT_NE(usage.output.find("needs --ip"), std::string::npos) << usage.output;
}

}  // namespace
}  // namespace kvx::mms
