#pragma once
// The Communication side of the document: every ConnectedAP with its Address
// and GSEs, the local access point's name and IP, and the fixed Address
// layouts every save writes for the local IED.
#include <pugixml.hpp>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/scl/save_form.hpp"
#include "kvx/scl/validation_result.hpp"
#include "kvx/scl/value_helper.hpp"

namespace kvx::scl {

class Iec61850Config;

inline constexpr std::array<std::string_view, 9> CONNECTED_AP_ADDRESS_ORDER = {
    "IP", "IP-SUBNET", "IP-GATEWAY", "MAC-Address", "OSI-PSEL", "OSI-SSEL", "OSI-TSEL", "OSI-AP-Title",
    "OSI-AE-Qualifier"};
inline constexpr std::array<std::string_view, 4> GSE_ADDRESS_ORDER = {"MAC-Address", "APPID", "VLAN-PRIORITY",
                                                                      "VLAN-ID"};

struct GseRecord {
    std::string subnetwork, apName, iedName;
    std::string cbName, desc, ldInst;
    pugi::xml_node element;          // GSE
    pugi::xml_node address_element;  // its Address, or null
    AddressMap address;
    std::string MinTime, MaxTime;
};

struct AccessPointRecord {
    std::string subnetwork, apName, iedName;
    pugi::xml_node element;          // ConnectedAP
    pugi::xml_node address_element;  // its Address, or null
    AddressMap address;
    std::vector<GseRecord> gse;
};

class AccessPointManager {
public:
    explicit AccessPointManager(Iec61850Config& config) : config_(config) {}

    /// One record per ConnectedAP directly under a SubNetwork, document order.
    std::vector<AccessPointRecord> get_access_points() const;
    /// apName of the first ConnectedAP of the local IED.
    void rename_local_access_point(const std::string& new_name);
    /// "IP" of the first ConnectedAP of the local IED.
    void set_local_access_point_ip(const std::string& ip_address);
    /// Rewrites the Address of every ConnectedAP of the local IED (IP-GATEWAY
    /// defaulting to IP) and of each of its GSEs into their fixed layouts:
    /// every P of the layout for the device's file, only those with a value
    /// for an exchange file (where an Address left without P is not written).
    /// Other IEDs' ConnectedAPs, GSEs and SMVs are theirs and stay as they are.
    void normalize_communication_before_save(SaveForm form = SaveForm::device);

    /// First ConnectedAP whose iedName is the local IED's, or null.
    pugi::xml_node local_connected_ap() const;

private:
    Iec61850Config& config_;
};

/// Field checks of the access points view. Each trims its input. The MAC
/// address and the GOOSE address fields are checked by field_checks.hpp
/// (GSE fields with ACCESS_POINT_GSE_RULES).
namespace access_point_checks {
ValidationResult validate_access_point_name(std::string_view value);
ValidationResult validate_ipv4(std::string_view value, bool required = true);
ValidationResult validate_subnet_mask(std::string_view value);
ValidationResult validate_gateway(std::string_view ip, std::string_view mask, std::string_view gateway);
ValidationResult validate_osi_ap_title(std::string_view value);
ValidationResult validate_osi_ae_qualifier(std::string_view value);
ValidationResult validate_osi_selector(std::string_view value, std::size_t max_len, std::string_view label);
}  // namespace access_point_checks

}  // namespace kvx::scl
