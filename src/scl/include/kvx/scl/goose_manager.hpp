#pragma once
// GOOSE control blocks of the local IED and their GSE communication
// addresses. A GSEControl (in an LN0) and its GSE (in the local ConnectedAP,
// linked by cbName and ldInst) are created, renamed and deleted together.
#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kvx/scl/control_tree.hpp"
#include "kvx/scl/validation_result.hpp"

namespace kvx::scl {

class Iec61850Config;

struct GooseRecord {
    std::string name;
    std::string appID;
    std::string datSet;
    std::string confRev;
    std::string desc;
    pugi::xml_node element;

    std::string* field(std::string_view key);
};

using GooseTree = std::vector<IedTreeNode<GooseRecord>>;

/// GSE settings by key: the Address P values by type, then MinTime, MaxTime.
using GseSettings = std::vector<std::pair<std::string, std::string>>;

struct GooseLimits {
    int max = 0;  // 0: no limit
};

class GooseManager {
public:
    explicit GooseManager(Iec61850Config& config);

    /// Fixes the sequence of default APPIDs (tests).
    void seed_random(std::uint32_t seed) { rng_.seed(seed); }
    /// A random APPID in 0001..3FFE and the multicast MAC built from it.
    std::pair<std::string, std::string> next_default_appid_mac();

    GooseTree get_goose_control_tree() const;
    GooseRecord read_goose(pugi::xml_node gse_control) const;
    std::optional<GooseRecord> create_goose_control(const LnTreeNode<GooseRecord>& ln_item, const std::string& name);
    std::optional<GooseRecord> create_goose_control(pugi::xml_node ln_element, const std::string& name);
    void rename_goose_control(GooseRecord& goose_item, const std::string& new_name);
    void delete_goose_control(const GooseRecord& goose_item);
    void set_goose_control_attr(GooseRecord& goose_item, const std::string& key, const std::string& value);
    /// appID, confRev, datSet, desc, name first, the others after them.
    void normalize_goose_attribute_order(pugi::xml_node gse_control);

    // GSE addresses of the local IED: those in its own ConnectedAPs (iedName
    // equal to its name) whose ldInst and cbName name the control block.
    // Other IEDs of a substation file may use the same names; their
    // addresses are never looked at.
    pugi::xml_node find_connected_ap_gse(const std::string& ld_inst, const std::string& cb_name) const;
    /// A new GSE with the default address in the local IED's first
    /// ConnectedAP, after its GSEs (before SMV and PhysConn). Throws
    /// SclEditError when the local IED has no ConnectedAP.
    pugi::xml_node create_connected_ap_gse(const std::string& cb_name, const std::string& ld_inst);
    void rename_connected_ap_gse(const std::string& ld_inst, const std::string& old_name, const std::string& new_name);
    void delete_connected_ap_gse(const std::string& ld_inst, const std::string& cb_name);
    GseSettings get_connected_ap_gse_settings(const std::string& ld_inst, const std::string& cb_name) const;
    void set_connected_ap_gse_setting(const std::string& ld_inst, const std::string& cb_name, const std::string& key,
                                      const std::string& value);
    pugi::xml_node create_missing_connected_ap_gse(const GooseRecord& goose_item);
    /// inst of the LDevice that holds the control block.
    std::string ld_inst_of(const GooseRecord& goose_item) const;

    GooseLimits get_goose_service_limits() const;
    int count_goose_controls() const;
    std::pair<bool, GooseLimits> can_create_goose_control() const;

private:
    std::vector<pugi::xml_node> local_connected_aps() const;
    std::vector<pugi::xml_node> local_gse(const std::string& ld_inst, const std::string& cb_name) const;

    Iec61850Config& config_;
    std::mt19937 rng_;
};

/// Field checks of a GOOSE control block. Each trims its input. The checks of
/// its address (GSE) are those of field_checks.hpp, shared with the access
/// points editor.
namespace goose_checks {
ValidationResult validate_goose_name(std::string_view value);
ValidationResult validate_conf_rev(std::string_view value);
ValidationResult validate_appid_text(std::string_view value);
}  // namespace goose_checks

}  // namespace kvx::scl
