#pragma once
// The nameplate (NamPlt DOI with vendor, swRev, configRev, d, ldNs), the
// configuration revision that ties a configuration to a firmware version, the
// maker's own devices, and the identity of the connected device (IP, MAC and a
// generated IED name for unconfigured templates).
#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx::scl {

class Iec61850Config;

inline constexpr std::string_view VELT_VENDOR = "Vandrelix";
inline constexpr std::string_view MMSDIRECT_LN = "MMSRECGGIO1";
inline constexpr std::string_view MMSDIRECT_DATASET = "MMSDIRECT";

struct NameplateInfo {
    std::string vendor, swRev, configRev, d, ldNs;
};

struct LocalIedInfo {
    std::string name, desc, manufacturer, type;
};

using AttributeList = std::vector<std::pair<std::string, std::string>>;

struct ServiceChildInfo {
    std::string name;
    AttributeList attrs;
    std::string text;  // trimmed
};

struct ServiceInfo {
    std::string name;  // local element name
    AttributeList attrs;
    std::vector<ServiceChildInfo> children;
};

class NameplateService {
public:
    explicit NameplateService(Iec61850Config& config) : config_(config) {}

    std::string get_config_revision() const;
    bool has_config_revision() const { return !get_config_revision().empty(); }
    std::string get_local_vendor() const;
    bool is_velt_device() const;
    /// First LN0, then first LN, whose LN name equals the target.
    pugi::xml_node find_ln_by_name(std::string_view target_name) const;
    bool ensure_mmsdirect_dataset_for_velt();
    bool migrate_namplt_from_device_version(std::string_view device_version);
    bool has_template_ied_name() const;
    bool apply_download_device_identity(const std::string& ip_address, const std::string& mac_address);
    bool set_local_access_point_mac(const std::string& mac_address);
    NameplateInfo get_nameplate_info() const;
    LocalIedInfo get_local_ied_info() const;
    std::vector<ServiceInfo> get_supported_services_info() const;

private:
    Iec61850Config& config_;
};

}  // namespace kvx::scl
