/*
 * Creates, reads, renames and deletes GSEControl blocks under LN0, together with the GSE elements
 * that hold their network addresses under Communication. The two halves are linked only by value:
 * a GSE belongs to a block when its ldInst and cbName equal the LDevice inst and the block's name.
 * Creating, renaming and deleting a block therefore touch both places inside one history step,
 * which counts only once commit() is reached. A GooseRecord is a text copy of the attributes plus
 * the live element, so methods that edit a block refresh the caller's record after the commit. The
 * goose_checks functions only judge text and change nothing.
 */
#include "kvx/scl/goose_manager.hpp"

#include <cstdio>

#include "control_tree_impl.hpp"
#include "kvx/scl/field_checks.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/reference_builder.hpp"
#include "kvx/scl/scl_error.hpp"
#include "kvx/scl/scl_edit.hpp"
#include "kvx/scl/scl_ordering.hpp"
#include "kvx/scl/scl_xml.hpp"
#include "kvx/scl/services_limits.hpp"
#include "kvx/scl/tree_navigator.hpp"
#include "kvx/scl/value_helper.hpp"

namespace kvx::scl {

namespace {

/// Fills in a GSE created within the open step.
void append_time(const Iec61850Config& config, pugi::xml_node gse, std::string_view tag, const char* text) {
    // The tag goes through _q so that it carries the root's namespace prefix; without it,
    // config.child would not find the element again in a prefixed file. Unit s with multiplier m
    // makes the text a number of milliseconds.
    pugi::xml_node t = gse.append_child(config._q(tag).c_str());
    t.append_attribute("multiplier") = "m";
    t.append_attribute("unit") = "s";
    t.text().set(text);
}

}  // namespace

// Maps an attribute name to the member that mirrors it, or null for other names. read_goose
// dereferences the result unchecked, so each key in its list must have a branch here.
std::string* GooseRecord::field(std::string_view key) {
    if (key == "appID") return &appID;
    if (key == "datSet") return &datSet;
    if (key == "confRev") return &confRev;
    if (key == "desc") return &desc;
    if (key == "name") return &name;
    return nullptr;
}

GooseManager::GooseManager(Iec61850Config& config) : config_(config), rng_(std::random_device{}()) {}

// Draws one number and derives both address parts from it, so the last two MAC bytes repeat the
// APPID. For example 300 is 012C in hex, which gives APPID "012C" and MAC "01-0C-CD-01-01-2C". The
// largest draw, 16382, is 3FFE, so four digits and the terminator fit the five-byte buffer
// exactly.
std::pair<std::string, std::string> GooseManager::next_default_appid_mac() {
    const unsigned value = std::uniform_int_distribution<unsigned>(1, 16382)(rng_);
    char appid[5];
    std::snprintf(appid, sizeof appid, "%04X", value);
    const std::string a(appid);
    return {a, "01-0C-CD-01-" + a.substr(0, 2) + "-" + a.substr(2, 2)};
}

GooseRecord GooseManager::read_goose(pugi::xml_node gc) const {
    GooseRecord r;
    r.element = gc;
    // pugixml returns an empty string for an absent attribute, so the record cannot tell a missing
    // datSet or desc from an empty one.
    for (const char* key : {"name", "appID", "datSet", "confRev", "desc"}) *r.field(key) = gc.attribute(key).value();
    return r;
}

GooseTree GooseManager::get_goose_control_tree() const {
    return build_control_tree<GooseRecord>(config_, LnSelection::ln0_only, [&](pugi::xml_node ln) {
        std::vector<GooseRecord> out;
        for (pugi::xml_node gc : config_.children(ln, "GSEControl")) out.push_back(read_goose(gc));
        return out;
    });
}

void GooseManager::normalize_goose_attribute_order(pugi::xml_node gse_control) {
    reorder_attributes(config_, gse_control, {"appID", "confRev", "datSet", "desc", "name"});
}

std::optional<GooseRecord> GooseManager::create_goose_control(const LnTreeNode<GooseRecord>& ln_item,
                                                              const std::string& name) {
    return create_goose_control(ln_item.element, name);
}

// A null node or empty name returns nullopt before a step is opened, so the history is untouched.
// If the IED has no ConnectedAP, create_connected_ap_gse throws and commit() is not reached.
std::optional<GooseRecord> GooseManager::create_goose_control(pugi::xml_node ln, const std::string& name) {
    if (!ln || name.empty()) return std::nullopt;
    const std::string ied_name = config_.navigator.get_ied_name_for_element(ln);
    const pugi::xml_node ld = config_.navigator.get_parent_ldevice(ln);
    const std::string ld_inst = ld.attribute("inst").value();
    auto step = config_.history.step("add GOOSE control");
    pugi::xml_node gc = config_.append_child(ln, "GSEControl");
    // Attributes are added in the same order normalize_goose_attribute_order asks for, so no
    // reordering is needed afterwards. With IED BAY1, inst LD0 and name GC1, the appID is
    // "BAY1LD0/LLN0.GC1".
    gc.append_attribute("appID") = (ied_name + ld_inst + "/LLN0." + name).c_str();
    gc.append_attribute("confRev") = "1";
    // No datSet until a dataset is chosen: the schema allows no empty one.
    gc.append_attribute("desc") = "";
    gc.append_attribute("name") = name.c_str();
    // The new block was inserted without regard to its sibling elements, so the children of the LN
    // are sorted now. The handle gc is read again below, which relies on the sort keeping the node
    // itself.
    SclOrdering::sort_ln_children(config_.edits, ln);
    create_connected_ap_gse(name, ld_inst);
    step.commit();
    return read_goose(gc);
}

// Renames the block, any mention of the old name in its appID, and the linked GSE entries. The old
// name is taken from the element rather than the record, because the record may be out of date and
// the GSE lookup needs the value in the document.
void GooseManager::rename_goose_control(GooseRecord& goose_item, const std::string& new_name) {
    if (!goose_item.element || new_name.empty()) return;
    const std::string old_name = goose_item.element.attribute("name").value();
    auto step = config_.history.step("rename GOOSE control");
    config_.edits.set_attribute(goose_item.element, "name", new_name);
    std::string app_id = goose_item.element.attribute("appID").value();
    if (!old_name.empty() && app_id.find(old_name) != std::string::npos) {
        std::string replaced;
        // Replaces every occurrence of the old name, wherever it stands. Renaming GC1 to Trip
        // turns "BAY1LD0/LLN0.GC1" into "BAY1LD0/LLN0.Trip". The search runs over the unchanged
        // app_id and resumes after each hit, so a new name that contains the old one cannot loop.
        // On the last pass hit is npos and substr clips the huge length, copying the tail.
        for (std::size_t pos = 0;;) {
            const std::size_t hit = app_id.find(old_name, pos);
            replaced += app_id.substr(pos, hit - pos);
            if (hit == std::string::npos) break;
            replaced += new_name;
            pos = hit + old_name.size();
        }
        config_.edits.set_attribute(goose_item.element, "appID", replaced);
    }
    normalize_goose_attribute_order(goose_item.element);
    // The GSE still carries the old cbName at this point, so it must be looked up by old_name.
    rename_connected_ap_gse(ld_inst_of(goose_item), old_name, new_name);
    step.commit();
    goose_item.appID = goose_item.element.attribute("appID").value();
    goose_item.name = new_name;
}

// Takes the block out and then its GSE entries, in one step.
void GooseManager::delete_goose_control(const GooseRecord& goose_item) {
    pugi::xml_node ln = goose_item.element.parent();
    if (!goose_item.element || !ln) return;
    const std::string name = goose_item.element.attribute("name").value();
    // The LDevice is found by going up from the element, so this must be read before detach cuts
    // the element off from its ancestors.
    const std::string ld_inst = ld_inst_of(goose_item);
    auto step = config_.history.step("delete GOOSE control");
    config_.edits.detach(goose_item.element);
    SclOrdering::sort_ln_children(config_.edits, ln);
    delete_connected_ap_gse(ld_inst, name);
    step.commit();
}

// Writes one attribute and mirrors it in the record if field knows the key. Only the GSEControl
// changes here: a new name has to go through rename_goose_control, which also updates the GSE's
// cbName.
void GooseManager::set_goose_control_attr(GooseRecord& goose_item, const std::string& key, const std::string& value) {
    if (!goose_item.element) return;
    auto step = config_.history.step("change GOOSE control");
    config_.edits.set_or_remove_attribute(goose_item.element, key, value);
    normalize_goose_attribute_order(goose_item.element);
    step.commit();
    if (std::string* f = goose_item.field(key)) *f = value;
}

// -------------------------------------------------------------------- GSE

std::vector<pugi::xml_node> GooseManager::local_connected_aps() const {
    std::vector<pugi::xml_node> out;
    const std::string ied_name = config_.get_ied_name();
    // Without this return an empty IED name would match each ConnectedAP that lacks an iedName,
    // since both read as "".
    if (ied_name.empty()) return out;
    pugi::xml_node communication = config_.child(config_.root(), "Communication");
    // Falls back to a search of the whole tree when Communication is not directly under the root.
    // If that finds nothing either, the loops run over a null node and the result is empty.
    if (!communication) communication = config_.find_first(config_.root(), "Communication");
    for (pugi::xml_node subnetwork : config_.children(communication, "SubNetwork"))
        for (pugi::xml_node cap : config_.children(subnetwork, "ConnectedAP"))
            if (ied_name == cap.attribute("iedName").value()) out.push_back(cap);
    return out;
}

// Collects the GSEs of one block across all ConnectedAPs of the local IED; rename and delete treat
// them all, while find_connected_ap_gse takes the first. An empty cb_name is refused because it
// would match GSEs that have no cbName. An empty ld_inst is allowed and matches a GSE without
// ldInst.
std::vector<pugi::xml_node> GooseManager::local_gse(const std::string& ld_inst, const std::string& cb_name) const {
    std::vector<pugi::xml_node> out;
    if (cb_name.empty()) return out;
    for (pugi::xml_node cap : local_connected_aps())
        for (pugi::xml_node gse : config_.children(cap, "GSE"))
            if (cb_name == gse.attribute("cbName").value() && ld_inst == gse.attribute("ldInst").value())
                out.push_back(gse);
    return out;
}

std::string GooseManager::ld_inst_of(const GooseRecord& goose_item) const {
    return config_.navigator.get_parent_ldevice(goose_item.element).attribute("inst").value();
}

pugi::xml_node GooseManager::find_connected_ap_gse(const std::string& ld_inst, const std::string& cb_name) const {
    const std::vector<pugi::xml_node> found = local_gse(ld_inst, cb_name);
    return found.empty() ? pugi::xml_node() : found.front();
}

// Opens no step of its own, so the caller must hold one and commit it. The GSE goes into the first
// ConnectedAP of the local IED, even if there are several.
pugi::xml_node GooseManager::create_connected_ap_gse(const std::string& cb_name, const std::string& ld_inst) {
    if (cb_name.empty()) return {};
    const std::vector<pugi::xml_node> caps = local_connected_aps();
    if (caps.empty())
        throw SclEditError("IED " + config_.get_ied_name() +
                           " has no ConnectedAP in Communication: its GOOSE address (GSE) has no place");
    // The schema's order in a ConnectedAP: Text, Private, Address, GSE, SMV,
    // PhysConn. A new GSE follows the last one, else precedes SMV and PhysConn.
    const pugi::xml_node cap = caps.front();
    // With children Address, GSE, PhysConn the new element goes after the GSE. With Address,
    // PhysConn there is no last_gse, so it goes before PhysConn.
    pugi::xml_node last_gse, first_after;
    for (pugi::xml_node c = cap.first_child(); c; c = c.next_sibling()) {
        if (config_.is(c, "GSE")) last_gse = c;
        else if (!first_after && (config_.is(c, "SMV") || config_.is(c, "PhysConn"))) first_after = c;
    }
    pugi::xml_node gse = last_gse ? config_.edits.insert_element_after(cap, config_._q("GSE"), last_gse)
                                  : config_.insert_child_before(cap, "GSE", first_after);
    // From here the contents are written with plain pugixml calls, which suits only an element
    // that is new in this step. Elements that existed before are changed through config_.edits, as
    // set_connected_ap_gse_setting does.
    gse.append_attribute("cbName") = cb_name.c_str();
    gse.append_attribute("ldInst") = ld_inst.c_str();
    const auto [appid, mac] = next_default_appid_mac();
    pugi::xml_node address = gse.append_child(config_._q("Address").c_str());
    const std::pair<const char*, std::string> params[] = {
        {"MAC-Address", mac}, {"APPID", appid}, {"VLAN-PRIORITY", "4"}, {"VLAN-ID", "000"}};
    for (const auto& [type, value] : params) {
        pugi::xml_node p = address.append_child(config_._q("P").c_str());
        p.append_attribute("type") = type;
        p.text().set(value.c_str());
    }
    append_time(config_, gse, "MinTime", "4");
    append_time(config_, gse, "MaxTime", "3000");
    return gse;
}

void GooseManager::rename_connected_ap_gse(const std::string& ld_inst, const std::string& old_name,
                                           const std::string& new_name) {
    if (old_name.empty() || new_name.empty()) return;
    for (pugi::xml_node gse : local_gse(ld_inst, old_name)) {
        config_.edits.set_attribute(gse, "cbName", new_name);
        // A desc that merely repeated the old block name follows the rename; a text written by
        // hand is kept.
        if (old_name == gse.attribute("desc").value()) config_.edits.set_attribute(gse, "desc", new_name);
    }
}

void GooseManager::delete_connected_ap_gse(const std::string& ld_inst, const std::string& cb_name) {
    // local_gse returns a finished list of handles, so detaching nodes does not disturb the
    // iteration.
    for (pugi::xml_node gse : local_gse(ld_inst, cb_name)) config_.edits.detach(gse);
}

// Returns the address entries in the order of the address map, followed by the two times. When
// there is no GSE, the same kind of list comes back with six known keys and blank values, so a
// caller still has rows to show.
GseSettings GooseManager::get_connected_ap_gse_settings(const std::string& ld_inst, const std::string& cb_name) const {
    pugi::xml_node gse = find_connected_ap_gse(ld_inst, cb_name);
    if (!gse)
        return {{"MAC-Address", ""}, {"APPID", ""}, {"VLAN-PRIORITY", ""}, {"VLAN-ID", ""}, {"MinTime", ""}, {"MaxTime", ""}};
    GseSettings out;
    for (const auto& [type, value] : SclValueHelper::address_map(config_.child(gse, "Address")))
        out.emplace_back(type, value);
    out.emplace_back("MinTime", config_.values.get_child_text(gse, "MinTime"));
    out.emplace_back("MaxTime", config_.values.get_child_text(gse, "MaxTime"));
    return out;
}

// MinTime and MaxTime are child elements of the GSE, while other keys are entries of its Address,
// hence the two branches. If the block has no GSE, nothing happens and no step is opened;
// create_missing_connected_ap_gse has to be called first.
void GooseManager::set_connected_ap_gse_setting(const std::string& ld_inst, const std::string& cb_name,
                                                const std::string& key, const std::string& value) {
    pugi::xml_node gse = find_connected_ap_gse(ld_inst, cb_name);
    if (!gse) return;
    auto step = config_.history.step("change GOOSE address");
    if (key == "MinTime" || key == "MaxTime") {
        pugi::xml_node t = config_.child(gse, key);
        if (!t) {
            // A missing time is added through config_.append_child instead of append_time, because
            // this GSE existed before the step.
            t = config_.append_child(gse, key);
            t.append_attribute("multiplier") = "m";
            t.append_attribute("unit") = "s";
        }
        config_.edits.set_text(t, value);
    } else {
        config_.values.set_address_value(gse, key, value);
    }
    step.commit();
}

// Returns the existing GSE if there is one, without opening a step, so repeated calls add nothing
// to the history. The lookup uses the record's name, so the record must be current. Throws like
// create_connected_ap_gse when there is no ConnectedAP.
pugi::xml_node GooseManager::create_missing_connected_ap_gse(const GooseRecord& goose_item) {
    if (goose_item.name.empty() || !goose_item.element || !goose_item.element.parent()) return {};
    const std::string ld_inst = ld_inst_of(goose_item);
    if (pugi::xml_node existing = find_connected_ap_gse(ld_inst, goose_item.name)) return existing;
    auto step = config_.history.step("add GOOSE address");
    pugi::xml_node gse = create_connected_ap_gse(goose_item.name, ld_inst);
    step.commit();
    return gse;
}

GooseLimits GooseManager::get_goose_service_limits() const {
    return {limit_attribute(services_child(config_, "GOOSE"), "max")};
}

int GooseManager::count_goose_controls() const { return count_in_local_ied(config_, "GSEControl"); }

// A max of zero or less means no limit. With max 16, fifteen existing blocks allow one more and
// sixteen do not. The limits are returned as well, so the caller can report the number.
std::pair<bool, GooseLimits> GooseManager::can_create_goose_control() const {
    const GooseLimits limits = get_goose_service_limits();
    return {limits.max <= 0 || count_goose_controls() < limits.max, limits};
}

// ---------------------------------------------------------- field checks

namespace goose_checks {

ValidationResult validate_goose_name(std::string_view value) {
    return validate_control_name(value, "GSEControl name");
}

// Judges a trimmed copy, so " 7 " passes, but the caller's text keeps its blanks.
ValidationResult validate_conf_rev(std::string_view value) {
    const std::string v = trim_copy(value);
    if (v.empty()) return ValidationResult::invalid("confRev обов'язковий");
    if (!is_decimal_digits(v)) return ValidationResult::invalid("confRev: ціле число >= 0");
    return ValidationResult::valid();
}

ValidationResult validate_appid_text(std::string_view value) {
    const std::string v = trim_copy(value);
    if (v.empty()) return ValidationResult::invalid("GOOSE ID appID не може бути порожнім");
    std::size_t chars = 0;
    // Counts UTF-8 characters, not bytes, by skipping continuation bytes of the form 10xxxxxx. A
    // Cyrillic letter takes two bytes but counts once, so 129 of them pass although they fill 258
    // bytes.
    for (unsigned char c : v)
        if ((c & 0xC0) != 0x80) ++chars;
    if (chars > 129) return ValidationResult::invalid("GOOSE ID appID: максимум 129 символів");
    return ValidationResult::valid();
}

}  // namespace goose_checks

}  // namespace kvx::scl
