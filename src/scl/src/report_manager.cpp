/*
 * Reads report control blocks out of the SCL tree into plain records and writes changes back. A
 * record holds copies of the attribute values next to handles to the live elements, so an edit
 * goes to the tree inside a history step and, after the commit, to the record as well. Creation
 * reads its record back from the tree instead. Limits come from the services section, and the
 * validators at the end check input text without touching the tree.
 */
#include "kvx/scl/report_manager.hpp"

#include <algorithm>

#include "control_tree_impl.hpp"
#include "kvx/scl/field_checks.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/scl_edit.hpp"
#include "kvx/scl/scl_ordering.hpp"
#include "kvx/scl/scl_xml.hpp"
#include "kvx/scl/services_limits.hpp"

namespace kvx::scl {

namespace {

// Namespace declarations are left out because they are not settings of the block. A null element
// has no attributes to walk and gives an empty list.
AttributeList attribute_list(pugi::xml_node element) {
    AttributeList out;
    for (pugi::xml_attribute a : element.attributes())
        if (!is_namespace_declaration(a.name())) out.emplace_back(a.name(), a.value());
    return out;
}

// Keeps the record's list in step with an attribute edit: an empty value takes the key out, a
// known key is changed where it stands, and a new key goes to the end.
void set_in_list(AttributeList& list, const std::string& key, const std::string& value) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == key; });
    if (value.empty()) {
        if (it != list.end()) list.erase(it);
    } else if (it != list.end()) {
        it->second = value;
    } else {
        list.emplace_back(key, value);
    }
}

/// Where a new block goes: after the last ReportControl, or at the first
/// Inputs, GSEControl, SampledValueControl or DOI, else at the end.
std::size_t report_insert_position(pugi::xml_node ln) {
    std::size_t index = 0, insert_at = static_cast<std::size_t>(-1);
    for (pugi::xml_node c = ln.first_child(); c; c = c.next_sibling()) {
        // The position counts elements, so text and comments between them must not shift it.
        if (c.type() != pugi::node_element) continue;
        const std::string_view local = local_name(c);
        if (local == "Inputs" || local == "GSEControl" || local == "SampledValueControl" || local == "DOI")
            return index;
        ++index;
        if (local == "ReportControl") insert_at = index;
    }
    // Since index was already raised, insert_at points just behind the last ReportControl.
    // Children DataSet, ReportControl, LogControl give 2; DataSet, LogControl hold no
    // ReportControl and give 2 as the end.
    return insert_at == static_cast<std::size_t>(-1) ? index : insert_at;
}

}  // namespace

// Maps an attribute name to the member that mirrors it, or null for an attribute the record does
// not hold. The comparison is case-sensitive.
std::string* ReportRecord::field(std::string_view key) {
    if (key == "datSet") return &datSet;
    if (key == "desc") return &desc;
    if (key == "confRev") return &confRev;
    if (key == "rptID") return &rptID;
    if (key == "intgPd") return &intgPd;
    if (key == "buffered") return &buffered;
    if (key == "bufTime") return &bufTime;
    if (key == "indexed") return &indexed;
    if (key == "name") return &name;
    return nullptr;
}

AttributeList* ReportRecord::child_map(std::string_view child_tag) {
    if (child_tag == "TrgOps") return &trgOps;
    if (child_tag == "OptFields") return &optFields;
    if (child_tag == "RptEnabled") return &rptEnabled;
    return nullptr;
}

// Takes a snapshot of the block: later changes to the tree do not reach the strings and lists in
// it.
ReportRecord ReportManager::read_report(pugi::xml_node rc) const {
    ReportRecord r;
    r.element = rc;
    r.name = rc.attribute("name").value();
    // The result of field() is dereferenced unchecked, so a key added to this list must also be
    // known to field(). An absent attribute and an empty one both end up as an empty string.
    for (const char* key : {"datSet", "desc", "confRev", "rptID", "intgPd", "buffered", "bufTime", "indexed"})
        *r.field(key) = rc.attribute(key).value();
    // A child the block lacks leaves its handle null and its list empty; set_report_child_attr
    // creates the element when it is first needed.
    r.trgOps_element = config_.child(rc, "TrgOps");
    r.optFields_element = config_.child(rc, "OptFields");
    r.rptEnabled_element = config_.child(rc, "RptEnabled");
    r.trgOps = attribute_list(r.trgOps_element);
    r.optFields = attribute_list(r.optFields_element);
    r.rptEnabled = attribute_list(r.rptEnabled_element);
    return r;
}

ReportTree ReportManager::get_report_control_tree() const {
    return build_control_tree<ReportRecord>(config_, LnSelection::all_ln, [&](pugi::xml_node ln) {
        std::vector<ReportRecord> out;
        for (pugi::xml_node rc : config_.children(ln, "ReportControl")) out.push_back(read_report(rc));
        return out;
    });
}

std::optional<ReportRecord> ReportManager::create_report_control(const LnTreeNode<ReportRecord>& ln_item,
                                                                 const std::string& name) {
    return create_report_control(ln_item.element, name);
}

std::optional<ReportRecord> ReportManager::create_report_control(pugi::xml_node ln, const std::string& name) {
    // Refused before the step is opened, so a refusal leaves the tree and the history as they
    // were.
    if (!ln || name.empty()) return std::nullopt;
    auto step = config_.history.step("add report control");
    // The position is worked out on the children as they stand before the new element is added.
    pugi::xml_node rc = insert_element_at(config_, ln, report_insert_position(ln), "ReportControl");
    // No datSet until a dataset is chosen: the schema allows no empty one.
    const std::pair<const char*, const char*> attrs[] = {{"name", name.c_str()},   {"confRev", "1"},
                                                         {"rptID", name.c_str()},  {"bufTime", "100"},
                                                         {"intgPd", "5000"},       {"buffered", "false"}};
    // The name also serves as the first rptID; a later rename leaves that rptID alone.
    for (const auto& [k, v] : attrs) rc.append_attribute(k) = v;
    config_.append_child(rc, "TrgOps").append_attribute("period") = "true";
    pugi::xml_node opt = config_.append_child(rc, "OptFields");
    opt.append_attribute("dataSet") = "true";
    opt.append_attribute("entryID") = "true";
    opt.append_attribute("timeStamp") = "true";
    config_.append_child(rc, "RptEnabled").append_attribute("max") = "2";
    SclOrdering::sort_ln_children(config_.edits, ln);
    step.commit();
    // Read from the tree, so the record carries the defaults written above and the handles of the
    // new children.
    return read_report(rc);
}

void ReportManager::rename_report_control(ReportRecord& report_item, const std::string& new_name) {
    if (!report_item.element || new_name.empty()) return;
    auto step = config_.history.step("rename report control");
    config_.edits.set_attribute(report_item.element, "name", new_name);
    step.commit();
    // The record follows after the commit, so it changes together with the tree.
    report_item.name = new_name;
}

void ReportManager::delete_report_control(const ReportRecord& report_item) {
    // The LN is taken before the detach, because a detached element no longer leads to its parent
    // and the sort below needs it.
    pugi::xml_node ln = report_item.element.parent();
    if (!report_item.element || !ln) return;
    auto step = config_.history.step("delete report control");
    config_.edits.detach(report_item.element);
    SclOrdering::sort_ln_children(config_.edits, ln);
    step.commit();
}

void ReportManager::set_report_control_attr(ReportRecord& report_item, const std::string& key,
                                            const std::string& value) {
    if (!report_item.element) return;
    auto step = config_.history.step("change report control");
    // Must be asked before the edit, since afterwards the attribute exists and a first choice of
    // dataset looks like a change of one.
    const bool new_dataset = key == "datSet" && !report_item.element.attribute("datSet");
    config_.edits.set_or_remove_attribute(report_item.element, key, value);
    // A dataset chosen for a new block takes its usual place after the name.
    if (new_dataset && !value.empty()) reorder_attributes(config_, report_item.element, {"name", "datSet"});
    step.commit();
    // An attribute the record has no member for is still written to the element; there is just
    // nothing to update here.
    if (std::string* f = report_item.field(key)) *f = value;
}

void ReportManager::set_report_child_attr(ReportRecord& report_item, const std::string& child_tag,
                                          const std::string& key, const std::string& value) {
    // A tag other than the three child elements has no list, and the call ends without a change.
    AttributeList* map = report_item.child_map(child_tag);
    if (!report_item.element || !map) return;
    auto step = config_.history.step("change report control");
    pugi::xml_node child = config_.child(report_item.element, child_tag);
    if (!child) child = config_.append_child(report_item.element, child_tag);
    config_.edits.set_or_remove_attribute(child, key, value);
    step.commit();
    set_in_list(*map, key, value);
    // The handle in the record may have been null until now, when the child was created above, so
    // it is stored again.
    if (child_tag == "TrgOps") report_item.trgOps_element = child;
    else if (child_tag == "OptFields") report_item.optFields_element = child;
    else report_item.rptEnabled_element = child;
}

ReportLimits ReportManager::get_conf_report_control_limits() const {
    return {limit_attribute(services_child(config_, "ConfReportControl"), "max")};
}

int ReportManager::count_report_controls() const { return count_in_local_ied(config_, "ReportControl"); }

std::pair<bool, ReportLimits> ReportManager::can_create_report_control() const {
    const ReportLimits limits = get_conf_report_control_limits();
    // A limit of 0 or less means no bound. With a max of 5, four existing blocks allow another one
    // and five do not.
    return {limits.max <= 0 || count_report_controls() < limits.max, limits};
}

namespace report_checks {

ValidationResult validate_report_name(std::string_view value) {
    return validate_control_name(value, "ReportControl name");
}

// Checks the form of the number and not its size. Blanks around it are ignored, and an empty value
// passes unless the field is required.
ValidationResult validate_unsigned_int(std::string_view value, const std::string& label, bool required) {
    const std::string v = trim_copy(value);
    if (v.empty()) return required ? ValidationResult::invalid(label + " обов'язкове") : ValidationResult::valid();
    if (!is_decimal_digits(v)) return ValidationResult::invalid(label + ": тільки ціле число >= 0");
    return ValidationResult::valid();
}

ValidationResult validate_required_unsigned_int(std::string_view value, const std::string& label) {
    return validate_unsigned_int(value, label, true);
}

ValidationResult validate_rpt_enabled_max(std::string_view value) {
    ValidationResult r = validate_unsigned_int(value, "RptEnabled max");
    if (!r.ok) return r;
    const std::string v = trim_copy(value);
    // Looks at the digits instead of converting them, so a very long number cannot overflow: "0"
    // and "000" are refused, "010" passes. An empty value is accepted as not given.
    if (!v.empty() && v.find_first_not_of('0') == std::string::npos)
        return ValidationResult::invalid("RptEnabled max має бути >= 1");
    return r;
}

}  // namespace report_checks

}  // namespace kvx::scl
