#pragma once
// Helpers of the dataset, control block and external IED tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kvx/scl/dataset_manager.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/testing/shared_files.hpp"

namespace kvx::scl::test {

inline std::unique_ptr<Iec61850Config> load_fixture(const std::string& name) {
    return Iec61850Config::from_file(std::string(KVX_TEST_DATA_DIR) + "/scl/" + name);
}

using testing::shared_path;

inline std::string template_path(const std::string& relative) {
    return std::string(KVX_SOURCE_DIR) + "/templates/src/iec61850/" + relative;
}

/// The signal item with that LN name, DO path and DA path ("" for the DO).
inline const SignalItem* find_item(const SignalItemIndex& index, const std::string& ln_name,
                                   const std::string& do_name, const std::string& da_name = {}) {
    for (const SignalItem* item : index.items())
        if (item->lnName == ln_name && item->doName == do_name && item->daName == da_name &&
            (da_name.empty() ? (item->kind == SignalKind::do_ || item->kind == SignalKind::sdo)
                             : (item->kind == SignalKind::da || item->kind == SignalKind::bda)))
            return item;
    ADD_FAILURE() << "no signal item " << ln_name << " " << do_name << " " << da_name;
    return nullptr;
}

/// "LN.DO[.DA]/FC" of each member, in list order.
inline std::vector<std::string> members(const std::vector<FcdaRecord>& list) {
    std::vector<std::string> out;
    for (const FcdaRecord& f : list)
        out.push_back(f.prefix + f.lnClass + f.lnInst + "." + f.doName + (f.daName.empty() ? "" : "." + f.daName) +
                      "/" + f.fc);
    return out;
}

}  // namespace kvx::scl::test
