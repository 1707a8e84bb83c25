/*
 * Checks reading and adding nameplate data in LN0, adding the MMSDIRECT DataSet for one maker's
 * devices, and applying an IP, MAC and derived IED name before a download. The tests build a small
 * SCL text with device(), load it, call the nameplate member of the configuration and then look at
 * the XML tree or the returned records. The editing calls return whether they changed something,
 * so several tests repeat a call and expect false.
 */
#include <gtest/gtest.h>

#include "kvx/scl/iec61850_config.hpp"
#include "scl_test_util.hpp"

namespace kvx::scl {
namespace {

using test::load;
using test::scl;

// Builds one IED named TEMPLATE with one access point. The first argument becomes the content of
// LN0; the second goes into the GGIO logical node, which is found as MMSRECGGIO1 from its prefix,
// class and inst. The ConnectedAP already holds an IP and the MAC 00-00-00-00-00-01, on which the
// address tests rely.
std::string device(const std::string& lln0_children, const std::string& vendor_extra = "") {
    return scl(
        "<Communication><SubNetwork><ConnectedAP iedName=\"TEMPLATE\" apName=\"AP1\"><Address>"
        "<P type=\"IP\">1.1.1.1</P><P type=\"MAC-Address\">00-00-00-00-00-01</P></Address></ConnectedAP>"
        "</SubNetwork></Communication>"
        "<IED name=\"TEMPLATE\" manufacturer=\"M\" type=\"T\" desc=\"D\"><Services><ConfDataSet max=\"4\" maxAttributes=\"30\"/>"
        "<GOOSE max=\"2\">x</GOOSE></Services><AccessPoint name=\"AP1\"><Server><LDevice inst=\"LD0\">"
        "<LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"LLN0_T\">" + lln0_children + "</LN0>"
        "<LN prefix=\"MMSREC\" lnClass=\"GGIO\" inst=\"1\" lnType=\"G\">" + vendor_extra + "</LN>"
        "</LDevice></Server></AccessPoint></IED>"
        "<DataTypeTemplates><LNodeType id=\"LLN0_T\" lnClass=\"LLN0\"><DO name=\"Mod\" type=\"X\"/>"
        "<DO name=\"NamPlt\" type=\"LPL\"/></LNodeType><LNodeType id=\"G\" lnClass=\"GGIO\"/></DataTypeTemplates>");
}

// Gives one "name=value" entry per DAI in document order, so a single comparison checks names,
// values and sequence. A DAI without a Val gives an empty value, because pugixml lets a null node
// be read.
std::vector<std::string> dai_values(const Iec61850Config& doc, pugi::xml_node doi) {
    std::vector<std::string> out;
    for (pugi::xml_node dai : doc.children(doi, "DAI"))
        out.push_back(std::string(dai.attribute("name").value()) + "=" + doc.child(dai, "Val").child_value());
    return out;
}

TEST(Nameplate, MigrationAddsNameplateOnce) {
    auto doc = load(device("<DOI name=\"Mod\"/><DataSet name=\"A\"/><Inputs/>"));
    EXPECT_FALSE(doc->nameplate.has_config_revision());
    // Without a device version there is nothing to derive a revision from, so the call must leave
    // the document alone and the next one can still migrate.
    EXPECT_FALSE(doc->nameplate.migrate_namplt_from_device_version(""));
    EXPECT_TRUE(doc->nameplate.migrate_namplt_from_device_version("2.3.1.15"));
    pugi::xml_node ln0 = doc->find_first(doc->root(), "LN0");
    std::string order;
    for (pugi::xml_node c = ln0.first_child(); c; c = c.next_sibling())
        order += std::string(c.name()) + ":" + c.attribute("name").value() + " ";
    // The input had DOI Mod ahead of DataSet A. After the migration the DataSet comes first, and
    // NamPlt stands after the existing DOI and before Inputs, as the SCL schema orders them.
    EXPECT_EQ(order, "DataSet:A DOI:Mod DOI:NamPlt Inputs: ");
    // Index 1 is NamPlt because the order checked above puts it right after Mod.
    pugi::xml_node namplt = doc->find_all(ln0, "DOI")[1];
    EXPECT_STREQ(namplt.first_attribute().name(), "desc");
    EXPECT_STREQ(namplt.first_attribute().value(), "Logical Node name plate");
    EXPECT_EQ(dai_values(*doc, namplt), (std::vector<std::string>{"vendor=Vandrelix", "swRev=1.0.0", "configRev=2.3.1",
                                                                 "d=VELT upd", "ldNs=IEC 61850-7-4:2007B"}));
    EXPECT_EQ(doc->nameplate.get_config_revision(), "2.3.1");
    // Once a revision is present, a newer device version does not overwrite it.
    EXPECT_FALSE(doc->nameplate.migrate_namplt_from_device_version("2.4.0"));
    EXPECT_EQ(doc->nameplate.get_config_revision(), "2.3.1");
    NameplateInfo info = doc->nameplate.get_nameplate_info();
    EXPECT_EQ(info.vendor, "Vandrelix");
    EXPECT_EQ(info.ldNs, "IEC 61850-7-4:2007B");
}

// A NamPlt that exists but lacks configRev blocks the migration, so a nameplate written elsewhere
// is not completed or replaced. The second document shows that blanks around a stored revision are
// dropped on reading.
TEST(Nameplate, ExistingNameplateWithoutRevisionIsNotTouched) {
    auto doc = load(device("<DOI name=\"NamPlt\"><DAI name=\"vendor\"><Val>x</Val></DAI></DOI>"));
    EXPECT_FALSE(doc->nameplate.migrate_namplt_from_device_version("2.3.1.15"));
    EXPECT_FALSE(doc->nameplate.has_config_revision());
    auto blanks = load(device("<DOI name=\"NamPlt\"><DAI name=\"configRev\"><Val>  2.3.1 </Val></DAI></DOI>"));
    EXPECT_EQ(blanks->nameplate.get_config_revision(), "2.3.1");
}

TEST(Nameplate, MakersDevicesGetTheMmsdirectDatasetOnce) {
    // Lower case and a trailing blank on purpose: the vendor is matched without regard to either.
    const std::string vendor = "<DOI name=\"NamPlt\"><DAI name=\"vendor\"><Val>vandrelix </Val></DAI></DOI>";
    auto doc = load(device(vendor, "<DOI name=\"Ind\"/><DataSet name=\"First\"/>"));
    EXPECT_TRUE(doc->nameplate.is_velt_device());
    EXPECT_TRUE(doc->nameplate.ensure_mmsdirect_dataset_for_velt());
    pugi::xml_node ln = doc->nameplate.find_ln_by_name("MMSRECGGIO1");
    std::string order;
    for (pugi::xml_node c = ln.first_child(); c; c = c.next_sibling())
        order += std::string(c.name()) + ":" + c.attribute("name").value() + " ";
    // The new DataSet goes ahead of First, and both now precede DOI Ind, which came first in the
    // input.
    EXPECT_EQ(order, "DataSet:MMSDIRECT DataSet:First DOI:Ind ");
    EXPECT_FALSE(doc->nameplate.ensure_mmsdirect_dataset_for_velt());
    // An existing name that differs only in case counts as present, so no second DataSet is added.
    auto other_case = load(device(vendor, "<DataSet name=\"MmsDirect\"/>"));
    EXPECT_FALSE(other_case->nameplate.ensure_mmsdirect_dataset_for_velt());
    auto foreign = load(device("<DOI name=\"NamPlt\"><DAI name=\"vendor\"><Val>Other</Val></DAI></DOI>"));
    EXPECT_FALSE(foreign->nameplate.ensure_mmsdirect_dataset_for_velt());
}

// An empty IP or MAC means that this part is left as it is. The name is DEV plus the last two
// octets of the MAC: 00-80-E1-01-1A-2B gives DEV1A2B. The result is true if either an address or
// the name changed.
TEST(Nameplate, DownloadIdentity) {
    struct Case {
        std::string ip, mac;
        bool changed;
        std::string name;
    };
    std::vector<Case> cases = {
        {"", "00-80-E1-01-1A-2B", true, "DEV1A2B"},
        {"", "", false, "TEMPLATE"},
        {"", "1-2", true, "TEMPLATE"},               // MAC written, too short for a name
        {"", "00-00-00-00-00-01", true, "DEV0001"},  // MAC already there, the name still follows it
        {"10.0.0.5", "", true, "TEMPLATE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mac + "|" + c.ip);
        auto doc = load(device(""));
        EXPECT_EQ(doc->nameplate.apply_download_device_identity(c.ip, c.mac), c.changed);
        EXPECT_EQ(doc->get_ied_name(), c.name);
        // A rename must also reach the iedName of the ConnectedAP, or the address would no longer
        // belong to the IED.
        if (c.name != "TEMPLATE") {
            EXPECT_STREQ(doc->find_first(doc->root(), "ConnectedAP").attribute("iedName").value(), c.name.c_str());
        }
    }
}

TEST(Nameplate, LocalMac) {
    auto doc = load(device(""));
    // The document already holds this MAC, so writing it again reports no change; an empty MAC is
    // refused in the same way.
    EXPECT_FALSE(doc->nameplate.set_local_access_point_mac("00-00-00-00-00-01"));
    EXPECT_FALSE(doc->nameplate.set_local_access_point_mac(""));
    EXPECT_TRUE(doc->nameplate.set_local_access_point_mac("00-00-00-00-00-02"));
    EXPECT_EQ(doc->access_points.get_access_points()[0].address.at("MAC-Address"), "00-00-00-00-00-02");
}

TEST(Nameplate, InfoRecords) {
    auto doc = load(device(""));
    LocalIedInfo ied = doc->nameplate.get_local_ied_info();
    EXPECT_EQ(ied.manufacturer, "M");
    EXPECT_EQ(ied.type, "T");
    auto services = doc->nameplate.get_supported_services_info();
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services[0].name, "ConfDataSet");
    // Attributes are listed in document order, so the comparison depends on their sequence too.
    EXPECT_EQ(services[0].attrs, (AttributeList{{"max", "4"}, {"maxAttributes", "30"}}));
    EXPECT_TRUE(doc->nameplate.has_template_ied_name());
    // A document without an IED gives an empty list instead of an error.
    EXPECT_TRUE(load(scl("<Header/>"))->nameplate.get_supported_services_info().empty());
}

}  // namespace
}  // namespace kvx::scl
