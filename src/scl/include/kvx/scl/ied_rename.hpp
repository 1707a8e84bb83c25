#pragma once
// The report IDs (rptID of a ReportControl) and GOOSE IDs (appID of a
// GSEControl) of the local IED that contain the IED's name: a device made from
// the template publishes IDs beginning with "TEMPLATE" until they follow the
// name the IED is given.
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace kvx::scl {

class Iec61850Config;

/// An ID that names the local IED, and what it becomes under a new name
/// (every occurrence of the old name replaced).
struct IdRenaming {
    pugi::xml_node block;
    std::string attribute;
    std::string old_value;
    std::string new_value;
};

/// The IDs of the local IED's report and GOOSE control blocks that contain
/// its name, in document order, for a rename to `new_name`.
std::vector<IdRenaming> ids_naming_local_ied(const Iec61850Config& config, const std::string& new_name);

/// Renames the local IED (as Iec61850Config::rename_local_ied) and the IDs
/// above with it, as one step.
void rename_local_ied_with_ids(Iec61850Config& config, const std::string& new_name);

}  // namespace kvx::scl
