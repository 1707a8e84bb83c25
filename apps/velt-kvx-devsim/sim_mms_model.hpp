#pragma once
// The MMS view of the active CID that the simulated device serves: one domain
// per logical device (IED name + LD inst), its named variables in the order
// of MMS names (every LN, LN$FC, and each data object and attribute under
// its FC) with the type of each LN, its named variable lists (the datasets) with their members, and
// the values of its GOOSE control blocks taken from the GSEControl and the
// GSE addressing of the Communication section.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kvx/mms/mms_data.hpp"
#include "kvx/mms/mms_pdu.hpp"

namespace kvx::sim {

struct SimMmsDomain {
    std::string name;
    std::vector<std::string> variables;       // sorted as MMS names sort
    std::vector<std::string> variable_lists;  // sorted
    std::map<std::string, std::vector<mms::ObjectName>> datasets;
    std::map<std::string, mms::MmsData> gocbs;  // "LLN0$GO$name" -> the block's value
    std::map<std::string, mms::MmsTypeSpec> ln_types;  // LN name -> its type, by FC
};

struct SimMmsModel {
    std::string ied_name;
    std::vector<SimMmsDomain> domains;  // in LDevice order
    const SimMmsDomain* find(const std::string& domain) const;
};

/// Throws when the file cannot be read or parsed.
SimMmsModel load_sim_mms_model(const std::filesystem::path& cid);

/// The MMS type of a GOOSE control block (IEC 61850-8-1), component names in order.
const mms::MmsTypeSpec& gocb_type();

}  // namespace kvx::sim
