#pragma once
// Builders of the two template packages (administrator tools): an IEC 104 package
// from a folder of ".104" files, an IEC 61850 package from a folder of device
// version folders. Archives are deterministic apart from the manifest's "created".
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace kvx {

/// The INFO attributes of a ".104" file (empty when missing).
struct Iec104TemplateInfo {
    std::string model, fwDevice, fwComm, cfgVersion, createdBy;
};

/// The nameplate values of a CID file (empty when missing).
struct NamPltInfo {
    std::string vendor, swRev, cfgVersion, model, ldNs;
};

void build_templates_package(const std::filesystem::path& source_dir, const std::filesystem::path& output_file);
void build_61850_templates_package(const std::filesystem::path& source_dir, const std::filesystem::path& output_file);

Iec104TemplateInfo extract_info_from_xml(std::string_view xml_bytes, const std::string& file_name);
NamPltInfo extract_namplt_from_cid(std::string_view cid_bytes, const std::string& file_name);

/// True for exactly eight hexadecimal digits.
bool is_version_dir(std::string_view name);
/// "0E0D0203" -> "14.13.2.3"; any other text unchanged.
std::string hex_version_to_dotted(std::string_view hex_ver);

/// (lower bound, upper bound) of the communication-unit version a version folder suits.
std::pair<std::optional<std::string>, std::optional<std::string>> get_comm_unit_limits(
    const std::string& version_dir, const std::set<std::string>& template_dir_set);

/// Local date and time in ISO 8601 without zone, microseconds only when not zero.
std::string package_created_stamp();

}  // namespace kvx
