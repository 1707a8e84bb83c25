/*
 * Lists the datasets a control block on a logical node can use, and for GSE control also those
 * sitting on other nodes.
 */
#include "kvx/scl/dataset_choices.hpp"

#include "kvx/scl/field_checks.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/nameplate_service.hpp"

namespace kvx::scl {

DatasetChoices dataset_choices(const Iec61850Config& config, pugi::xml_node ln, ControlBlockKind kind) {
    DatasetChoices out;
    if (!ln) return out;
    // Names are trimmed and upper-cased only for this test; the lists receive the text as written.
    const auto usable = [](pugi::xml_node ds) {
        const std::string name = trim_copy(ds.attribute("name").value());
        return !name.empty() && upper_ascii(name) != MMSDIRECT_DATASET;
    };
    const bool allowed = kind == ControlBlockKind::report_control || config.is(ln, "LN0");
    if (allowed)
        for (pugi::xml_node ds : config.children(ln, "DataSet"))
            if (usable(ds)) out.offered.emplace_back(ds.attribute("name").value());
    if (kind != ControlBlockKind::gse_control) return out;
    const pugi::xml_node ld = config.navigator.get_parent_ldevice(ln);
    // Searching for LN leaves out LN0, whose datasets are already in offered when ln is the LN0.
    // An entry reads like "Q0CSWI1/ds1".
    for (pugi::xml_node other : config.find_all(ld, "LN")) {
        const std::string ln_name = std::string(other.attribute("prefix").value()) +
                                    other.attribute("lnClass").value() + other.attribute("inst").value();
        for (pugi::xml_node ds : config.children(other, "DataSet"))
            if (usable(ds)) out.elsewhere.push_back(ln_name + "/" + ds.attribute("name").value());
    }
    return out;
}

}  // namespace kvx::scl
