/*
 * Finds the report and GOOSE control block IDs that contain the local IED's name and rewrites them
 * along with a rename of that IED. The first function only computes a list of proposed changes;
 * the second renames the IED and then writes the listed values. The list has to be built first,
 * because it searches for the name the IED still carries.
 */
#include "kvx/scl/ied_rename.hpp"

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

std::vector<IdRenaming> ids_naming_local_ied(const Iec61850Config& config, const std::string& new_name) {
    std::vector<IdRenaming> out;
    const pugi::xml_node ied = config.get_local_ied();
    const std::string old_name = ied.attribute("name").value();
    if (old_name.empty() || new_name.empty() || old_name == new_name) return out;
    const auto collect = [&](pugi::xml_node block, const char* attribute) {
        const std::string value = block.attribute(attribute).value();
        if (value.find(old_name) == std::string::npos) return;
        std::string renamed;
        // Resumes behind each match, so a new name that contains the old one is not replaced
        // again: from IED1 to IED10, "IED1/IED1" becomes "IED10/IED10".
        for (std::size_t from = 0;;) {
            const std::size_t at = value.find(old_name, from);
            if (at == std::string::npos) {
                renamed.append(value, from);
                break;
            }
            renamed.append(value, from, at - from).append(new_name);
            from = at + old_name.size();
        }
        out.push_back({block, attribute, value, renamed});
    };
    // In document order, reports and GOOSE as they come.
    config.for_each(ied, "LDevice", [&](pugi::xml_node ld) {
        for (pugi::xml_node ln : ld.children()) {
            if (!config.is(ln, "LN0") && !config.is(ln, "LN")) continue;
            for (pugi::xml_node block : ln.children()) {
                if (config.is(block, "ReportControl")) collect(block, "rptID");
                else if (config.is(block, "GSEControl")) collect(block, "appID");
            }
        }
    });
    return out;
}

void rename_local_ied_with_ids(Iec61850Config& config, const std::string& new_name) {
    const std::vector<IdRenaming> ids = ids_naming_local_ied(config, new_name);
    // The rename's own step takes the IDs in: one step for the user.
    auto step = config.history.step("rename IED");
    config.rename_local_ied(new_name);
    // Reading the name back shows whether the rename took effect; if it did not, the IDs keep the
    // old name too.
    if (config.get_ied_name() == new_name)
        for (const IdRenaming& id : ids) config.edits.set_attribute(id.block, id.attribute, id.new_value);
    step.commit();
}

}  // namespace kvx::scl
