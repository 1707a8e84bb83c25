#pragma once
// Report control blocks of the local IED: listing, creation with the fixed
// defaults, rename, delete, attribute edits, the limit from the IED's
// services, and the field checks of the report controls editor.
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kvx/scl/control_tree.hpp"
#include "kvx/scl/validation_result.hpp"

namespace kvx::scl {

class Iec61850Config;

/// Attribute name -> value of one of the three child elements, in order.
using AttributeList = std::vector<std::pair<std::string, std::string>>;

struct ReportRecord {
    std::string name;
    pugi::xml_node element;
    std::string datSet;
    std::string desc;
    std::string confRev;
    std::string rptID;
    std::string intgPd;
    std::string buffered;
    std::string bufTime;
    std::string indexed;
    AttributeList trgOps;
    AttributeList optFields;
    AttributeList rptEnabled;
    pugi::xml_node trgOps_element;
    pugi::xml_node optFields_element;
    pugi::xml_node rptEnabled_element;

    /// The record field of a block attribute (datSet, desc, ...); null for others.
    std::string* field(std::string_view key);
    AttributeList* child_map(std::string_view child_tag);
};

struct ReportLimits {
    int max = 0;  // 0: no limit
};

using ReportTree = std::vector<IedTreeNode<ReportRecord>>;

class ReportManager {
public:
    explicit ReportManager(Iec61850Config& config) : config_(config) {}

    ReportTree get_report_control_tree() const;
    ReportRecord read_report(pugi::xml_node report_control) const;
    std::optional<ReportRecord> create_report_control(const LnTreeNode<ReportRecord>& ln_item, const std::string& name);
    std::optional<ReportRecord> create_report_control(pugi::xml_node ln_element, const std::string& name);
    void rename_report_control(ReportRecord& report_item, const std::string& new_name);
    void delete_report_control(const ReportRecord& report_item);
    void set_report_control_attr(ReportRecord& report_item, const std::string& key, const std::string& value);
    void set_report_child_attr(ReportRecord& report_item, const std::string& child_tag, const std::string& key,
                               const std::string& value);

    ReportLimits get_conf_report_control_limits() const;
    int count_report_controls() const;
    std::pair<bool, ReportLimits> can_create_report_control() const;

private:
    Iec61850Config& config_;
};

/// Field checks of the report controls view. Each trims its input.
namespace report_checks {
ValidationResult validate_report_name(std::string_view value);
ValidationResult validate_unsigned_int(std::string_view value, const std::string& label, bool required = false);
ValidationResult validate_required_unsigned_int(std::string_view value, const std::string& label);
ValidationResult validate_rpt_enabled_max(std::string_view value);
}  // namespace report_checks

}  // namespace kvx::scl
