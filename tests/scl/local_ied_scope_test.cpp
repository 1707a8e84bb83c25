// Edits of the local IED stay inside the local IED: substation files hold
// other devices built from the same template, with the same LDevice insts,
// control block and dataset names, and their addresses and blocks are not ours
// to change.
#include <gtest/gtest.h>

#include <sstream>

#include "kvx/scl/iid_import_service.hpp"
#include "kvx/scl/scl_error.hpp"
#include "scl2_test_util.hpp"

namespace kvx::scl {
namespace {

using Strings = std::vector<std::string>;

std::string template_text(const std::string& ied_name) {
    auto config = Iec61850Config::from_file(test::template_path("02030100/INIT.CID"));
    config->rename_local_ied(ied_name);
    std::ostringstream out;
    config->root().print(out);
    return out.str();
}

/// Two devices made from our template with the same control names: DEVB, a
/// stranger, comes second among the IEDs but first in the SubNetwork, and its
/// gcbTrip address has its own MAC. `local_ap` false leaves DEVA without a
/// ConnectedAP.
std::unique_ptr<Iec61850Config> two_devices(bool local_ap = true) {
    pugi::xml_document a, b;
    const std::string text_a = template_text("DEVA"), text_b = template_text("DEVB");
    a.load_string(text_a.c_str());
    b.load_string(text_b.c_str());
    pugi::xml_node root = a.document_element();
    pugi::xml_node ap_a = root.child("Communication").child("SubNetwork").child("ConnectedAP");
    pugi::xml_node ap_b = b.document_element().child("Communication").child("SubNetwork").child("ConnectedAP");
    ap_b.find_child_by_attribute("GSE", "cbName", "gcbTrip")
        .child("Address")
        .find_child_by_attribute("P", "type", "MAC-Address")
        .text()
        .set("01-0C-CD-01-0B-0B");
    ap_a.parent().insert_copy_before(ap_b, ap_a);
    ap_a.append_child("PhysConn").append_attribute("type") = "Connection";
    if (!local_ap) ap_a.parent().remove_child(ap_a);
    root.insert_copy_after(b.document_element().child("IED"), root.child("IED"));
    std::ostringstream out;
    a.save(out);
    return Iec61850Config::from_bytes(out.str());
}

pugi::xml_node connected_ap(const Iec61850Config& c, const char* ied) {
    return c.root().child("Communication").child("SubNetwork").find_child_by_attribute("ConnectedAP", "iedName", ied);
}

Strings gse_names(pugi::xml_node ap) {
    Strings out;
    for (pugi::xml_node g : ap.children("GSE")) out.push_back(std::string(g.attribute("ldInst").value()) + "/" + g.attribute("cbName").value());
    return out;
}

Strings child_names(pugi::xml_node e) {
    Strings out;
    for (pugi::xml_node c : e.children()) out.push_back(c.name());
    return out;
}

std::string serialize(pugi::xml_node n) {
    std::ostringstream out;
    n.print(out);
    return out.str();
}

std::string setting(const GseSettings& s, const std::string& key) {
    for (const auto& [k, v] : s)
        if (k == key) return v;
    return "<missing>";
}

GooseRecord local_gcb_trip(Iec61850Config& c) {
    const GooseTree tree = c.goose.get_goose_control_tree();
    for (const auto& ld : tree.at(0).children)
        for (const auto& ln : ld.children)
            for (const GooseRecord& g : ln.children)
                if (g.name == "gcbTrip") return g;
    ADD_FAILURE() << "no local gcbTrip";
    return {};
}

TEST(LocalIedScope, GooseAddressesOfAnotherDeviceAreNeverTouched) {
    auto c = two_devices();
    const std::string stranger = serialize(connected_ap(*c, "DEVB"));
    ASSERT_EQ(gse_names(connected_ap(*c, "DEVB")), (Strings{"PROT/gcbTrip"}));

    GooseRecord trip = local_gcb_trip(*c);
    const GseSettings settings = c->goose.get_connected_ap_gse_settings("PROT", "gcbTrip");
    EXPECT_NE(setting(settings, "MAC-Address"), "01-0C-CD-01-0B-0B");
    EXPECT_EQ(c->goose.find_connected_ap_gse("PROT", "gcbTrip").parent(), connected_ap(*c, "DEVA"));
    // Same name in another LDevice is another block.
    EXPECT_FALSE(c->goose.find_connected_ap_gse("LD0", "gcbTrip"));

    c->goose.set_connected_ap_gse_setting("PROT", "gcbTrip", "VLAN-ID", "123");
    c->goose.set_connected_ap_gse_setting("PROT", "gcbTrip", "MaxTime", "2000");
    EXPECT_EQ(setting(c->goose.get_connected_ap_gse_settings("PROT", "gcbTrip"), "VLAN-ID"), "123");
    c->goose.rename_goose_control(trip, "gcbOpen");
    EXPECT_EQ(gse_names(connected_ap(*c, "DEVA")), (Strings{"PROT/gcbOpen"}));
    c->goose.delete_goose_control(trip);
    EXPECT_TRUE(gse_names(connected_ap(*c, "DEVA")).empty());

    // A new block's address goes into the local ConnectedAP, before PhysConn.
    pugi::xml_node ln0 = c->get_local_ied().find_child_by_attribute("AccessPoint", "name", "S1")
                             .child("Server").find_child_by_attribute("LDevice", "inst", "PROT").child("LN0");
    ASSERT_TRUE(ln0);
    ASSERT_TRUE(c->goose.create_goose_control(ln0, "gcbTrip"));
    EXPECT_EQ(child_names(connected_ap(*c, "DEVA")), (Strings{"Address", "GSE", "PhysConn"}));
    EXPECT_EQ(serialize(connected_ap(*c, "DEVB")), stranger);
}

TEST(LocalIedScope, ALocalIedWithoutConnectedApGetsAClearError) {
    auto c = two_devices(false);
    const std::string before = serialize(c->root());
    pugi::xml_node ln0 = c->find_first(c->get_local_ied(), "LN0");
    try {
        c->goose.create_goose_control(ln0, "gcbNew");
        FAIL() << "a GSE was made without a local ConnectedAP";
    } catch (const SclEditError& e) {
        EXPECT_NE(std::string(e.what()).find("DEVA"), std::string::npos) << e.what();
    }
    EXPECT_EQ(serialize(c->root()), before);
}

TEST(LocalIedScope, DatasetReferencesStayInTheDatasetsLogicalNode) {
    auto c = two_devices();
    // A block of another LN of the local IED that names a dataset of the same name.
    pugi::xml_node ied = c->get_local_ied();
    pugi::xml_node ds = c->find_first(ied, "DataSet");
    const std::string name = ds.attribute("name").value();
    pugi::xml_node other_ln;
    for (pugi::xml_node ln : c->find_all(ied, "LN"))
        if (ln != ds.parent()) { other_ln = ln; break; }
    ASSERT_TRUE(other_ln);
    pugi::xml_node foreign_rc = other_ln.append_child("ReportControl");
    foreign_rc.append_attribute("name") = "rcbElsewhere";
    foreign_rc.append_attribute("datSet") = name.c_str();

    Strings in_ln;
    for (pugi::xml_node cb : ds.parent().children())
        if (name == cb.attribute("datSet").value()) in_ln.push_back(cb.attribute("name").value());
    ASSERT_FALSE(in_ln.empty());
    Strings found;
    for (const DatasetReference& r : c->dataset.find_dataset_references(ds)) found.push_back(r.name);
    EXPECT_EQ(found, in_ln);

    DatasetRecord record{name, ds, {}};
    c->dataset.rename_dataset(record, "DS_NEW");
    EXPECT_EQ(std::string(foreign_rc.attribute("datSet").value()), name);
    pugi::xml_node stranger = c->root().find_child_by_attribute("IED", "name", "DEVB");
    c->for_each(stranger, "GSEControl", [&](pugi::xml_node gc) { EXPECT_STRNE(gc.attribute("datSet").value(), "DS_NEW"); });
    for (pugi::xml_node cb : ds.parent().children())
        if (!std::string(cb.attribute("datSet").value()).empty()) EXPECT_STREQ(cb.attribute("datSet").value(), "DS_NEW");
}

TEST(LocalIedScope, IidImportWritesOnlyIntoTheLocalIed) {
    // The local IED is the root's first IED; a stranger kept in a Private
    // section ahead of it comes first in plain document order, with the same
    // LDevice insts and logical nodes.
    auto c = two_devices();
    pugi::xml_node root = c->root();
    pugi::xml_node stranger = root.find_child_by_attribute("IED", "name", "DEVB");
    pugi::xml_node holder = root.insert_child_before("Private", root.first_child());
    holder.append_attribute("type") = "archive";
    holder.append_move(stranger);
    ASSERT_STREQ(c->get_local_ied().attribute("name").value(), "DEVA");
    const std::string stranger_before = serialize(stranger);

    auto source = Iec61850Config::from_file(test::template_path("02030100/INIT.CID"));
    source->rename_local_ied("DEVA");
    std::ostringstream iid;
    source->root().print(iid);
    auto parsed = Iec61850Config::from_bytes(iid.str());
    SclImportReport report = IidImportService(*c).import_iid_settings(*parsed);
    EXPECT_TRUE(report.ok);
    EXPECT_GT(report.imported_datasets, 0);
    EXPECT_GT(report.imported_gse, 0);
    EXPECT_EQ(serialize(stranger), stranger_before);
}

}  // namespace
}  // namespace kvx::scl
