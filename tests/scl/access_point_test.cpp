/*
 * Checks how the access points of an SCL file are read, edited, laid out for saving and validated.
 * The editing tests load a small document, call its access_points member and read the result back
 * from the same document, so they see what would be saved. The IED in the document decides which
 * ConnectedAP elements are local; those of another IED have to come through unchanged. The field
 * checks at the end need no document: they are free functions that return a ValidationResult.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "kvx/scl/iec61850_config.hpp"
#include "scl_test_util.hpp"

namespace kvx::scl {
namespace {

using namespace access_point_checks;
using test::load;
using test::scl;

// The tests index the three access points in this order: 0 belongs to OTHER, 1 and 2 to DEV1, the
// one IED here and so the local one. AP1 lacks IP-GATEWAY, has a P type the device layout drops,
// and its GSE lists the P elements in another order than the layout does. AP2 has no Address.
const std::string COMM =
    "<Communication><SubNetwork name=\"N1\">"
    "<ConnectedAP iedName=\"OTHER\" apName=\"X\"/>"
    "<ConnectedAP iedName=\"DEV1\" apName=\"AP1\"><Address><P type=\"IP\">192.168.1.10</P>"
    "<P type=\"IP-SUBNET\">255.255.255.0</P><P type=\"OSI-AP-Invoke\">5</P></Address>"
    "<GSE cbName=\"g1\" ldInst=\"LD0\" desc=\"d\"><Address><P type=\"VLAN-ID\">001</P><P type=\"APPID\">0001</P>"
    "<P type=\"MAC-Address\">01-0C-CD-01-00-01</P><P type=\"VLAN-PRIORITY\">4</P></Address>"
    "<MinTime>4</MinTime><MaxTime>3000</MaxTime></GSE></ConnectedAP>"
    "<ConnectedAP iedName=\"DEV1\" apName=\"AP2\"/>"
    "</SubNetwork></Communication><IED name=\"DEV1\"/>";

// Gives the P elements of the owner's direct Address child as TYPE=value in document order, so one
// comparison covers presence, order and value. A P without text appears as "TYPE=".
std::vector<std::string> p_list(const Iec61850Config& doc, pugi::xml_node owner) {
    std::vector<std::string> out;
    for (pugi::xml_node p : doc.children(doc.child(owner, "Address"), "P"))
        out.push_back(std::string(p.attribute("type").value()) + "=" + p.child_value());
    return out;
}

TEST(AccessPoints, RecordsRenameAndIp) {
    auto doc = load(scl(COMM));
    auto aps = doc->access_points.get_access_points();
    // The fixed indexes below need all three records, so a wrong count stops the test.
    ASSERT_EQ(aps.size(), 3u);
    EXPECT_EQ(aps[1].subnetwork, "N1");
    EXPECT_EQ(aps[1].address.at("IP"), "192.168.1.10");
    ASSERT_EQ(aps[1].gse.size(), 1u);
    EXPECT_EQ(aps[1].gse[0].cbName, "g1");
    EXPECT_EQ(aps[1].gse[0].MaxTime, "3000");
    EXPECT_EQ(aps[1].gse[0].address.at("APPID"), "0001");
    // The access point of OTHER has no Address, which the record shows as a null element.
    EXPECT_FALSE(aps[0].address_element);

    doc->access_points.rename_local_access_point("S1");
    // Read again after the rename, so that the checks see the document and not the records taken
    // before it.
    aps = doc->access_points.get_access_points();
    EXPECT_EQ(aps[1].apName, "S1");
    EXPECT_EQ(aps[2].apName, "AP2");  // only the first of the local IED
    doc->access_points.set_local_access_point_ip("10.1.1.1");
    EXPECT_EQ(doc->access_points.get_access_points()[1].address.at("IP"), "10.1.1.1");
}

TEST(AccessPoints, NormalisedLayoutsBeforeSave) {
    // The device's file: every P of the layouts, with or without a value.
    auto doc = load(scl(COMM));
    doc->access_points.normalize_communication_before_save();
    auto aps = doc->find_all(doc->root(), "ConnectedAP");
    // The whole list is rebuilt in the layout's order: OSI-AP-Invoke goes, the missing IP-GATEWAY
    // comes out equal to the IP, and the other missing types are added empty.
    EXPECT_EQ(p_list(*doc, aps[1]),
              (std::vector<std::string>{"IP=192.168.1.10", "IP-SUBNET=255.255.255.0", "IP-GATEWAY=192.168.1.10",
                                        "MAC-Address=", "OSI-PSEL=", "OSI-SSEL=", "OSI-TSEL=", "OSI-AP-Title=",
                                        "OSI-AE-Qualifier="}));
    EXPECT_EQ(p_list(*doc, aps[2]).size(), 9u);  // an Address is created where there was none
    // The GSE has a layout of its own. The file gives VLAN-ID, APPID, MAC-Address, VLAN-PRIORITY;
    // the four values stay and the order changes.
    EXPECT_EQ(p_list(*doc, doc->find_first(doc->root(), "GSE")),
              (std::vector<std::string>{"MAC-Address=01-0C-CD-01-00-01", "APPID=0001", "VLAN-PRIORITY=4", "VLAN-ID=001"}));
    // Another IED's access point is its own: no Address is made for it.
    EXPECT_FALSE(doc->child(aps[0], "Address"));

    // A file for other tools: only the P that have a value, and no Address
    // where none is left.
    auto exchange = load(scl(COMM));
    // Starts from a fresh document, because the first one already holds the empty P elements and
    // the Address made for AP2.
    exchange->access_points.normalize_communication_before_save(SaveForm::exchange);
    aps = exchange->find_all(exchange->root(), "ConnectedAP");
    EXPECT_EQ(p_list(*exchange, aps[1]),
              (std::vector<std::string>{"IP=192.168.1.10", "IP-SUBNET=255.255.255.0", "IP-GATEWAY=192.168.1.10"}));
    // AP2 has no value to write, so the exchange form leaves it without the Address that the
    // device form creates.
    EXPECT_FALSE(exchange->child(aps[2], "Address"));
    EXPECT_FALSE(exchange->child(aps[0], "Address"));
}

TEST(AccessPoints, OtherIedsAddressesKeepEveryParameter) {
    // Another IED's access point and GSE: P types the device layout does not
    // know, in their order, a missing IP-GATEWAY, an SMV. All stay.
    const std::string other =
        "<ConnectedAP iedName=\"OTHER\" apName=\"X\"><Address><P type=\"OSI-AP-Invoke\">1</P>"
        "<P type=\"IP\">10.0.0.2</P><P type=\"RG1-K-FACTOR\">12</P><P type=\"OSI-PSEL\"></P></Address>"
        "<GSE ldInst=\"L\" cbName=\"g\"><Address><P type=\"IP\">10.0.0.9</P><P type=\"APPID\">0001</P></Address></GSE>"
        "<SMV ldInst=\"L\" cbName=\"s\"><Address><P type=\"APPID\">4001</P></Address></SMV></ConnectedAP>";
    auto doc = load(scl("<Communication><SubNetwork name=\"N\">" + other +
                        "<ConnectedAP iedName=\"DEV1\" apName=\"AP1\"><Address><P type=\"OSI-AP-Invoke\">1</P>"
                        "<P type=\"IP\">10.0.0.1</P></Address></ConnectedAP></SubNetwork></Communication><IED name=\"DEV1\"/>"));
    // Prints the element with its subtree as raw text, so that a change in attributes, order or
    // empty P elements shows up in a plain string comparison.
    const auto written = [](pugi::xml_node n) {
        std::ostringstream out;
        n.print(out, "", pugi::format_raw);
        return out.str();
    };
    // Taken before the first normalisation; find_first gives the ConnectedAP of OTHER, which
    // stands first in the SubNetwork.
    const std::string before = written(doc->find_first(doc->root(), "ConnectedAP"));
    // Both forms run on the same document, so the exchange pass starts from what the device pass
    // left. The empty OSI-PSEL of OTHER has to survive even the exchange form, which drops empty P
    // elements from the local access point.
    for (SaveForm form : {SaveForm::device, SaveForm::exchange}) {
        doc->access_points.normalize_communication_before_save(form);
        auto aps = doc->find_all(doc->root(), "ConnectedAP");
        EXPECT_EQ(written(aps[0]), before);
        // The source lists OSI-AP-Invoke first, so IP in front shows that the local Address was
        // rebuilt.
        EXPECT_EQ(p_list(*doc, aps[1]).front(), "IP=10.0.0.1");  // the local one follows the layout
    }
}

// One row of the validator table. The validator runs while the table is being built, and the row
// keeps its result beside the expected one.
struct CheckCase {
    const char* label;
    ValidationResult result;
    bool ok;
    // Independent of ok: a gateway that cannot be checked is accepted with a warning, so both
    // flags are true in that row.
    bool warning;
    std::string message;
};

TEST(AccessPoints, FieldChecks) {
    std::vector<CheckCase> cases = {
        {"ap name empty", validate_access_point_name(" "), false, false, "AccessPoint name не може бути порожнім"},
        {"ap name bad", validate_access_point_name("AP-1"), false, false, "AccessPoint name: тільки літери, цифри та _"},
        {"ap name ok", validate_access_point_name("AP_1"), true, false, ""},
        {"ip required", validate_ipv4(""), false, false, "IPv4 адреса обов'язкова"},
        {"ip optional", validate_ipv4("", false), true, false, ""},
        {"ip leading zero", validate_ipv4("192.168.01.1"), false, false, "Невірна IPv4 адреса"},
        {"ip 256", validate_ipv4("1.2.3.256"), false, false, "Невірна IPv4 адреса"},
        {"ip five parts", validate_ipv4("1.2.3.4.5"), false, false, "Невірна IPv4 адреса"},
        {"ip ok", validate_ipv4(" 10.0.0.1 "), true, false, ""},
        {"mask /24", validate_subnet_mask("255.255.255.0"), true, false, ""},
        {"mask /32", validate_subnet_mask("255.255.255.255"), true, false, ""},
        {"mask holes", validate_subnet_mask("255.0.255.0"), false, false, "Невірна subnet mask"},
        {"mask zero", validate_subnet_mask("0.0.0.0"), false, false, "Маска не може бути 0.0.0.0"},
        {"mask empty", validate_subnet_mask(""), false, false, "Невірна subnet mask"},
        {"gw inside", validate_gateway("192.168.1.10", "255.255.255.0", "192.168.1.1"), true, false, ""},
        {"gw outside", validate_gateway("192.168.1.10", "255.255.255.0", "192.168.2.1"), false, false,
         "Gateway має бути в тій самій підмережі, що IP"},
        {"gw empty", validate_gateway("192.168.1.10", "255.255.255.0", ""), true, false, ""},
        {"gw bad mask", validate_gateway("192.168.1.10", "255.0.255.0", "8.8.8.8"), true, true,
         "Не вдалося перевірити gateway без коректних IP/mask"},
        {"gw malformed", validate_gateway("192.168.1.10", "255.255.255.0", "1.2.3"), false, false, "Невірна IPv4 адреса"},
        {"ap title ok", validate_osi_ap_title("1,1,9999,1"), true, false, ""},
        {"ap title empty", validate_osi_ap_title(""), false, false, "OSI AP Title обов'язковий"},
        {"ap title letters", validate_osi_ap_title("1,a"), false, false, "OSI AP Title: тільки цифри та коми"},
        {"ap title double comma", validate_osi_ap_title("1,,2"), false, false, "OSI AP Title: некоректне розділення комами"},
        {"ap title leading comma", validate_osi_ap_title(",1"), false, false, "OSI AP Title: некоректне розділення комами"},
        {"ae empty", validate_osi_ae_qualifier(""), false, false, "OSI AE Qualifier обов'язковий"},
        {"ae long", validate_osi_ae_qualifier("123456"), false, false, "OSI AE Qualifier: тільки цифри, максимум 5 символів"},
        {"ae ok", validate_osi_ae_qualifier("12"), true, false, ""},
        {"tsel ok", validate_osi_selector("0001", 8, "OSI TSEL"), true, false, ""},
        {"tsel long", validate_osi_selector("000000001", 8, "OSI TSEL"), false, false, "OSI TSEL: максимум 8 hex символів"},
        {"psel empty", validate_osi_selector("", 16, "OSI PSEL"), false, false, "OSI PSEL обов'язковий"},
        {"ssel hex", validate_osi_selector("00g1", 16, "OSI SSEL"), false, false, "OSI SSEL: тільки hex 0-9/A-F"},
    };
    for (const auto& c : cases) {
        // Adds the row's label to a failure, since the three expectations are the same lines for
        // each row.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.result.ok, c.ok);
        EXPECT_EQ(c.result.warning, c.warning);
        EXPECT_EQ(c.result.message, c.message);
    }
}

}  // namespace
}  // namespace kvx::scl
