// Every editing operation of the SCL document, undone, gives back the saved
// bytes of before it; redone, the saved bytes of after it. Saving between the
// steps (the save normalises the live document) keeps the history usable.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <algorithm>
#include <sstream>
#include <string>

#include "kvx/core/atomic_file.hpp"
#include "kvx/scl/iid_import_service.hpp"
#include "kvx/scl/signal_item_index.hpp"
#include "scl2_test_util.hpp"

namespace kvx::scl {
namespace {

// The starting document of most tests here. The rename is committed and then cleared from the
// history, so a test begins with nothing to undo and the first command brings the index to 1.
std::unique_ptr<Iec61850Config> device_template() {
    auto config = Iec61850Config::from_file(test::template_path("02030100/INIT.CID"));
    auto step = config->history.step("test set-up");
    config->rename_local_ied("F21A");
    step.commit();
    config->history.clear();
    return config;
}

// Finds a record by name at the fourth level (IED, LD, LN, leaf), a shape that the dataset, report
// and GOOSE trees share. Leaf must be named by the caller because it cannot be deduced. The record
// is returned by value, since the callers pass a temporary tree.
template <class Leaf, class Tree>
Leaf leaf_named(const Tree& tree, const std::string& name) {
    for (const auto& ied : tree)
        for (const auto& ld : ied.children)
            for (const auto& ln : ld.children)
                for (const Leaf& leaf : ln.children)
                    if (leaf.name == name) return leaf;
    // FAIL() would need a void function, so the failure is recorded and an empty record is
    // returned; Leaf must therefore be default-constructible.
    ADD_FAILURE() << "no record " << name;
    return {};
}

// Returns a copy, which outlives the temporary tree passed in. at() throws on an empty level,
// which fails the test instead of reading out of range.
template <class Tree>
auto first_ln(const Tree& tree) {
    return tree.at(0).children.at(0).children.at(0);
}

// These three helpers read a fresh tree on each call, so the record shows the document as it is
// now. It is a snapshot and does not follow later edits.
DatasetRecord dataset(Iec61850Config& c, const std::string& name) {
    return leaf_named<DatasetRecord>(c.dataset.get_dataset_tree(), name);
}
ReportRecord report(Iec61850Config& c, const std::string& name) {
    return leaf_named<ReportRecord>(c.report.get_report_control_tree(), name);
}
GooseRecord goose(Iec61850Config& c, const std::string& name) {
    return leaf_named<GooseRecord>(c.goose.get_goose_control_tree(), name);
}

// A publisher made from the same device template, written to a file.
std::filesystem::path publisher_file() {
    // The rename keeps the publisher apart from the F21A of device_template(), as both come from
    // the same template. The path is fixed, so each call overwrites the file of the call before.
    auto pub = Iec61850Config::from_file(test::template_path("02030100/INIT.CID"));
    pub->rename_local_ied("PUB7");
    const auto path = std::filesystem::temp_directory_path() / "kvx_undo_publisher.cid";
    write_file_atomic(path, pub->prepare_to_save());
    return path;
}

// Pairs a local GGIO input with a trip signal of PUB7. The publisher must have been imported into
// `c` before.
void pair_first_input(Iec61850Config& c) {
    // The tree is kept in a variable because the lookup below returns a pointer to an item, which
    // must still be valid when create_ext_ref uses it.
    const auto tree = c.signal_tree.get_signal_tree();
    const SignalItemIndex index(tree);
    ExternalNode ext;
    ext.kind = ExternalNodeKind::da;
    ext.iedName = "PUB7";
    ext.ldInst = "PROT";
    ext.lnClass = "PTRC";
    ext.lnInst = "1";
    ext.doName = "Tr";
    ext.daName = "general";
    // The address repeats the parts set in the fields above, so a change to one needs the same
    // change in the other.
    ext.path = ExternalReferencesManager::external_address("PUB7", "PROT", "", "PTRC", "1", "Tr", "general");
    const SignalItem* input = test::find_item(index, "GSBIGGIO1", "Ind1", "subVal");
    // A failed ASSERT leaves only this helper and not its caller. It is also why the function
    // returns void.
    ASSERT_TRUE(c.extref.create_ext_ref(input, &ext));
}

// `name` labels the failure trace and is the key by which the walk test finds a row. `step` must
// equal the undo name the command gives itself, so several rows may share one. `prepare` may be
// empty.
struct Case {
    const char* name;
    const char* step;  // the history's name for it
    std::function<void(Iec61850Config&)> prepare;  // done and kept before the step
    std::function<void(Iec61850Config&)> edit;
};

// Each row must make exactly one history step and change the saved result. Whatever a command
// needs beforehand belongs in `prepare`, as work done in `edit` would count as part of the step.
const Case CASES[] = {
    {"rename IED", "rename IED", {}, [](Iec61850Config& c) { c.rename_local_ied("F21B"); }},
    {"rename access point", "rename access point", {}, [](Iec61850Config& c) { c.access_points.rename_local_access_point("S2"); }},
    {"set IP address", "change IP address", {}, [](Iec61850Config& c) { c.access_points.set_local_access_point_ip("10.0.0.7"); }},
    {"add dataset", "add dataset", {},
     [](Iec61850Config& c) { c.dataset.create_dataset(first_ln(c.dataset.get_dataset_tree()), "DS_NEW"); }},
    {"rename dataset used by reports", "rename dataset", {},
     [](Iec61850Config& c) {
         DatasetRecord ds = dataset(c, "DS_STATUS");
         c.dataset.rename_dataset(ds, "DS_STATE");
     }},
    {"delete dataset", "delete dataset", {}, [](Iec61850Config& c) { c.dataset.delete_dataset(dataset(c, "DS_MEAS")); }},
    {"change dataset members", "change dataset members", {},
     [](Iec61850Config& c) {
         DatasetRecord ds = dataset(c, "DS_TRIP");
         // The first member goes and a variant of the new first one is appended: members A, B, C
         // become B, C, B with daName "q". The count stays the same, so undo must restore contents
         // and order. DS_TRIP needs at least two members for front() to be valid.
         ds.fcda.erase(ds.fcda.begin());
         FcdaRecord extra = ds.fcda.front();
         extra.daName = "q";
         ds.fcda.push_back(extra);
         c.dataset.sync_dataset_fcda(ds);
     }},
    {"add report control", "add report control", {},
     [](Iec61850Config& c) { c.report.create_report_control(first_ln(c.report.get_report_control_tree()), "rcbNew"); }},
    {"rename report control", "rename report control", {},
     [](Iec61850Config& c) {
         ReportRecord r = report(c, "urcbMeas");
         c.report.rename_report_control(r, "urcbM");
     }},
    {"delete report control", "delete report control", {},
     [](Iec61850Config& c) { c.report.delete_report_control(report(c, "brcbEvents")); }},
    {"change report attribute", "change report control", {},
     [](Iec61850Config& c) {
         ReportRecord r = report(c, "brcbStatus");
         c.report.set_report_control_attr(r, "intgPd", "");
     }},
    {"change report option", "change report control", {},
     [](Iec61850Config& c) {
         // This edits the OptFields child and not the control itself, yet it shares its step name
         // with the attribute row above.
         ReportRecord r = report(c, "brcbStatus");
         c.report.set_report_child_attr(r, "OptFields", "dataRef", "true");
     }},
    {"add GOOSE control with its address", "add GOOSE control", {},
     [](Iec61850Config& c) { c.goose.create_goose_control(first_ln(c.goose.get_goose_control_tree()), "gcbNew"); }},
    {"rename GOOSE control and its address", "rename GOOSE control", {},
     [](Iec61850Config& c) {
         GooseRecord g = goose(c, "gcbTrip");
         c.goose.rename_goose_control(g, "gcbT2");
     }},
    {"delete GOOSE control and its address", "delete GOOSE control", {},
     [](Iec61850Config& c) { c.goose.delete_goose_control(goose(c, "gcbTrip")); }},
    {"change GOOSE attribute", "change GOOSE control", {},
     [](Iec61850Config& c) {
         GooseRecord g = goose(c, "gcbTrip");
         c.goose.set_goose_control_attr(g, "confRev", "7");
     }},
    {"change GOOSE timing", "change GOOSE address", {},
     [](Iec61850Config& c) { c.goose.set_connected_ap_gse_setting("PROT", "gcbTrip", "MinTime", "8"); }},
    {"change GOOSE MAC", "change GOOSE address", {},
     [](Iec61850Config& c) { c.goose.set_connected_ap_gse_setting("PROT", "gcbTrip", "MAC-Address", "01-0C-CD-01-00-99"); }},
    {"nameplate from the device version", "update nameplate",
     [](Iec61850Config& c) {
         // A nameplate is only ever added: take the template's away first.
         for (pugi::xml_node doi : c.find_all(c.root(), "DOI"))
             if (std::string_view(doi.attribute("name").value()) == "NamPlt") c.edits.detach(doi);
     },
     [](Iec61850Config& c) { EXPECT_TRUE(c.nameplate.migrate_namplt_from_device_version("2.3.1.0")); }},
    {"device identity after a download", "apply device identity", {},
     [](Iec61850Config& c) { c.nameplate.apply_download_device_identity("192.168.3.4", "00-11-22-33-44-55"); }},
    {"add IED from a file", "add IED", {},
     [](Iec61850Config& c) { EXPECT_TRUE(c.import_external_ied_from_file(publisher_file()).imported()); }},
    {"pair signals", "pair signals", [](Iec61850Config& c) { c.import_external_ied_from_file(publisher_file()); },
     pair_first_input},
    {"unpair signals", "unpair signals",
     [](Iec61850Config& c) {
         // The import comes first because the pairing refers to PUB7.
         c.import_external_ied_from_file(publisher_file());
         pair_first_input(c);
     },
     [](Iec61850Config& c) { c.extref.delete_ext_ref(c.extref.get_existing_ext_refs().at(0)); }},
    {"remove IED", "remove IED",
     [](Iec61850Config& c) {
         // The IED is removed while a pairing with it exists, so undo has to restore whatever the
         // command changes on both sides.
         c.import_external_ied_from_file(publisher_file());
         pair_first_input(c);
     },
     [](Iec61850Config& c) { c.extref.delete_external_ied("PUB7"); }},
    {"import IID", "import IID", {},
     [](Iec61850Config& c) {
         // A second document from the same template, so it differs from the target only in the two
         // edits below: DS_TRIP loses its last member and gcbTrip gets confRev 3.
         auto other = device_template();
         DatasetRecord ds = dataset(*other, "DS_TRIP");
         ds.fcda.pop_back();
         other->dataset.sync_dataset_fcda(ds);
         GooseRecord g = goose(*other, "gcbTrip");
         other->goose.set_goose_control_attr(g, "confRev", "3");
         // Going through bytes gives the import a freshly parsed document, as if it had been read
         // from a file.
         auto iid = Iec61850Config::from_bytes(other->prepare_iid());
         EXPECT_TRUE(IidImportService(c).import_iid_settings(*iid).ok);
     }},
};

TEST(SclUndo, EveryOperationUndoesAndRedoesToTheSavedBytes) {
    // The saved bytes and the tree they were saved from: an operation may
    // change only the document (a DataSet without members is not written).
    const auto saved = [](Iec61850Config& config) {
        // The save must come before the print. It normalises the live document, so printing first
        // would show a state that the next call no longer has.
        std::string bytes = config.prepare_to_save();
        std::ostringstream tree;
        config.root().print(tree);
        return bytes + "\n" + tree.str();
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        auto config = device_template();
        if (c.prepare) {
            // One outer step gathers all preparing commands, however many there are, and the
            // commit keeps their changes.
            auto setup = config->history.step("set-up");
            c.prepare(*config);
            setup.commit();
        }
        const std::string before = saved(*config);
        // Read after the first save, so anything that save does to the history is not counted as
        // the edit's step.
        const std::size_t steps = config->history.index();
        c.edit(*config);
        ASSERT_EQ(config->history.index(), steps + 1) << "one step per command";
        EXPECT_EQ(config->history.undo_name(), c.step);
        const std::string after = saved(*config);
        // Without this check an edit that does nothing would pass all the comparisons below.
        ASSERT_NE(after, before) << "the operation changed nothing";
        // The second round starts from what redo built, which shows that a redone step can be
        // undone again.
        for (int round = 0; round < 2; ++round) {
            config->history.undo();
            EXPECT_EQ(saved(*config), before);
            ASSERT_TRUE(config->history.can_redo()) << "a save of an unchanged document keeps the redo step";
            config->history.redo();
            EXPECT_EQ(saved(*config), after);
        }
    }
}

TEST(SclUndo, UndoWalksBackSeveralCommandsWithSavesBetween) {
    auto config = device_template();
    // saved[i] holds the bytes after i commands, with the untouched document at 0. The history
    // index must therefore equal saved.size() - 1 after each command.
    std::vector<std::string> saved{config->prepare_to_save()};
    // Only rows without `prepare` fit here, since the loop runs `edit` alone. The order matters
    // too: the timing of gcbTrip must be changed before that control is deleted. The names must
    // match rows of CASES exactly.
    const std::vector<std::string> walk{"rename IED", "set IP address", "add dataset", "rename dataset used by reports",
                                        "change dataset members", "add report control", "change report option",
                                        "change GOOSE timing", "add GOOSE control with its address",
                                        "delete GOOSE control and its address", "add IED from a file", "import IID"};
    for (const std::string& name : walk) {
        const Case& c = *std::find_if(std::begin(CASES), std::end(CASES), [&](const Case& k) { return k.name == name; });
        c.edit(*config);
        saved.push_back(config->prepare_to_save());
        ASSERT_EQ(config->history.index(), saved.size() - 1) << c.name;
    }
    // With 12 commands there are 13 saved states: i runs from 12 down to 1, and undoing command i
    // must give the bytes of state i - 1.
    for (std::size_t i = saved.size() - 1; i > 0; --i) {
        ASSERT_TRUE(config->history.can_undo());
        config->history.undo();
        EXPECT_EQ(config->prepare_to_save(), saved[i - 1]) << "after undoing step " << i;
    }
    EXPECT_FALSE(config->history.can_undo());
    while (config->history.can_redo()) config->history.redo();
    // The redo steps run without saves between them, so this also covers replaying the whole
    // history in one go.
    EXPECT_EQ(config->prepare_to_save(), saved.back());
}

TEST(SclUndo, AFailedCommandLeavesTheDocumentAsItWas) {
    auto config = device_template();
    const std::string before = config->prepare_to_save();
    const auto missing = std::filesystem::temp_directory_path() / "kvx_undo_missing.cid";
    // A file left by an earlier run would let the import succeed.
    std::filesystem::remove(missing);
    EXPECT_ANY_THROW(config->import_external_ied_from_file(missing));
    EXPECT_EQ(config->prepare_to_save(), before);
    // The failed command must not leave an empty or half-made step behind.
    EXPECT_FALSE(config->history.can_undo());
}

TEST(SclUndo, AFirstSaveThatNormalisesKeepsNoStepOfItsOwn) {
    // Loaded directly, because device_template() clears its history and would hide a step that the
    // load or first save left there.
    auto config = Iec61850Config::from_file(std::string(KVX_TEST_DATA_DIR) + "/scl/prefixed.scd");
    const std::string first = config->prepare_to_save();
    EXPECT_FALSE(config->history.can_undo());
    // Normalising must be stable: a second save finds nothing more to change.
    EXPECT_EQ(config->prepare_to_save(), first);
}

}  // namespace
}  // namespace kvx::scl
