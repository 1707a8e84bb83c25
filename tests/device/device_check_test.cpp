/*
 * Checks the text forms made from a device's hex version and serial: dotted decimal versions, the
 * summary line joined from the items that are set, a MAC address, and the cut to three version
 * parts. Hex goes in through the setters of the result object, the getters give back the dotted
 * form, and the summary is built from that form. The checks compare strings and need no server.
 */
#include <gtest/gtest.h>

#include "kvx/core/translate.hpp"
#include "kvx/device/device_check_result.hpp"
#include "kvx/device/device_ftp_client.hpp"

namespace kvx {
namespace {

TEST(DeviceCheckResult, HexToIntWithPoint) {
    // Each pair of hex digits becomes one decimal number, so 0E is 14 and 0D is 13. Three parts
    // are filled up with xx, a single part such as FF is not, and a pair that is not hex stays as
    // text (0G).
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0E0D0203", "14.13.2.3"}, {"0E0D02", "14.13.2.xx"}, {"0E0G0203", "14.0G.2.3"},
        {"0E0D0", "14.13.0.xx"},   {"", ""},                  {"FF", "255"},
    };
    for (const auto& [hex, expected] : cases) EXPECT_EQ(DeviceCheckResult::hex_to_int_with_point(hex), expected) << hex;
    EXPECT_EQ(DeviceCheckResult::hex_to_int_with_point(std::nullopt), "");
}

TEST(DeviceCheckResult, SettersKeepTheNormalisedForm) {
    DeviceCheckResult r;
    r.set_hex_device_version("0E0D0203");
    r.set_hex_comm_unit("0E0D0200");
    EXPECT_EQ(r.norm_device_version(), "14.13.2.3");
    EXPECT_EQ(r.norm_comm_unit(), "14.13.2.0");
    // Empty and absent input both clear the value set before, so no old version lingers.
    r.set_hex_device_version("");
    EXPECT_FALSE(r.norm_device_version().has_value());
    r.set_hex_comm_unit(std::nullopt);
    EXPECT_FALSE(r.norm_comm_unit().has_value());
}

TEST(DeviceCheckResult, PrepareTextJoinsPresentItems) {
    // The labels below are English, so the language is fixed first.
    set_language("EN");
    DeviceCheckResult r;
    EXPECT_EQ(r.prepare_text(), "");
    r.set_hex_device_version("0E0D0203");
    r.set_hex_comm_unit("0E0D0200");
    r.ip_address = "192.168.0.10";
    const std::string gap(10, ' ');
    EXPECT_EQ(r.prepare_text(), "Device version: 14.13.2.3" + gap + "Communication unit version: 14.13.2.0" + gap +
                                    "IP address: 192.168.0.10");
    r.current_protocol_title = "IEC 104";
    EXPECT_NE(r.prepare_text().find(gap + "Active protocol: IEC 104" + gap), std::string::npos);
}

TEST(DeviceIdentityMac, VersionByteAndSerial) {
    EXPECT_EQ(make_device_identity_mac("0E0D0203", "1A2B"), "00-80-E1-0E-1A-2B");
    EXPECT_EQ(make_device_identity_mac("0e0d0203", "1a2b"), "00-80-E1-0E-1A-2B");
    EXPECT_EQ(make_device_identity_mac(std::nullopt, "0000"), "00-80-E1-00-00-00");
    EXPECT_EQ(make_device_identity_mac("0", ""), "00-80-E1-00-00-00");
    // The serial fills the last two bytes: 7 is padded to 0007, and 12345 keeps its last four
    // digits, 2345.
    EXPECT_EQ(make_device_identity_mac("0E0D0203", "7"), "00-80-E1-0E-00-07");
    EXPECT_EQ(make_device_identity_mac("0E0D0203", "12345"), "00-80-E1-0E-23-45");
}

TEST(VersionParts, FirstThreeDottedParts) {
    EXPECT_EQ(first_three_version_parts("14.13.2.3"), "14.13.2");
    EXPECT_EQ(first_three_version_parts("14.13.2.xx"), "14.13.2");
    EXPECT_EQ(first_three_version_parts("14.13"), "14.13");
}

}  // namespace
}  // namespace kvx
