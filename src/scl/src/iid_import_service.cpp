/*
 * Copies datasets, report and GOOSE control blocks and inputs from another configuration's local
 * IED into the matching logical nodes of the current one. The target's signal tree is read at the
 * start, giving the resolver's keys for dataset members and the set of internal addresses for
 * ExtRefs. Within a node the datasets go in before the control blocks, because a block that names
 * a dataset is accepted only if the target node has it. Members, blocks and ExtRefs that do not
 * fit are counted and described in the returned report.
 */
#include "kvx/scl/iid_import_service.hpp"

#include <utility>
#include <vector>

#include "kvx/scl/dataset_manager.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/reference_builder.hpp"
#include "kvx/scl/scl_edit.hpp"
#include "kvx/scl/scl_ordering.hpp"
#include "kvx/scl/scl_xml.hpp"
#include "kvx/scl/tree_navigator.hpp"

namespace kvx::scl {

namespace {

// Uses the same seven fields in the same order as the resolver's constructor, so that both sides
// can be compared in one set. A missing attribute reads as empty text, so an FCDA without daName
// meets the keys stored with an empty daName.
std::string fcda_element_key(pugi::xml_node f) {
    return fcda_key(f.attribute("ldInst").value(), f.attribute("prefix").value(), f.attribute("lnClass").value(),
                    f.attribute("lnInst").value(), f.attribute("doName").value(), f.attribute("daName").value(),
                    f.attribute("fc").value());
}

// Calls fn for an item before its children, depth first. The recursion passes the same callable on
// by reference, so what it captures gathers results over the whole tree.
template <class Fn>
void walk_items(const std::vector<SignalItem>& items, Fn&& fn) {
    for (const SignalItem& item : items) {
        fn(item);
        walk_items(item.children, fn);
    }
}

bool is_attribute_item(const SignalItem& item) { return item.kind == SignalKind::da || item.kind == SignalKind::bda; }

/// "{'name': 'value', ...}" of the attributes of an element.
std::string attribute_map_text(pugi::xml_node e) {
    std::string out = "{";
    bool first = true;
    for (pugi::xml_attribute a : e.attributes()) {
        if (!first) out += ", ";
        first = false;
        out += "'" + std::string(a.name()) + "': '" + a.value() + "'";
    }
    return out + "}";
}

pugi::xml_node child_named(const Iec61850Config& doc, pugi::xml_node parent, std::string_view tag,
                           std::string_view name) {
    for (pugi::xml_node c : doc.children(parent, tag))
        if (name == c.attribute("name").value()) return c;
    return {};
}

// One row per control block type. The two pointers to members select the counters in the report,
// so a single loop handles reports and GOOSE and still counts them separately.
struct ControlKind {
    const char* tag;
    const char* label;
    int SclImportReport::*imported;
    int SclImportReport::*skipped;
};

constexpr ControlKind CONTROL_KINDS[] = {
    {"ReportControl", "Report", &SclImportReport::imported_reports, &SclImportReport::skipped_reports},
    {"GSEControl", "GSE", &SclImportReport::imported_gse, &SclImportReport::skipped_gse}};

}  // namespace

StrictSignalReferenceResolver::StrictSignalReferenceResolver(const Iec61850Config& target) {
    walk_items(target.signal_tree.get_signal_tree(), [&](const SignalItem& item) {
        if (is_attribute_item(item)) {
            keys_.insert(fcda_key(item.ldInst, item.prefix, item.lnClass, item.lnInst, item.doName, item.daName, item.fc));
            // The same attribute also gives a key with an empty daName, so a source FCDA that
            // names only the data object and FC resolves too.
            keys_.insert(fcda_key(item.ldInst, item.prefix, item.lnClass, item.lnInst, item.doName, {}, item.fc));
        } else if (item.kind == SignalKind::do_ || item.kind == SignalKind::sdo) {
            // One DO-level key per FC found among the DA and BDA descendants.
            walk_items(item.children, [&](const SignalItem& d) {
                if (is_attribute_item(d) && !d.fc.empty())
                    keys_.insert(fcda_key(item.ldInst, item.prefix, item.lnClass, item.lnInst, item.doName, {}, d.fc));
            });
        }
    });
}

bool StrictSignalReferenceResolver::resolves(pugi::xml_node source_fcda) const {
    return keys_.count(fcda_element_key(source_fcda)) > 0;
}

SclImportReport IidImportService::import_iid_settings(const std::filesystem::path& file_path) {
    const auto source = Iec61850Config::from_file(file_path);
    return import_iid_settings(*source);
}

SclImportReport IidImportService::import_iid_settings(const Iec61850Config& source) {
    SclImportReport report;
    const pugi::xml_node source_ied = source.get_local_ied();
    const pugi::xml_node target_ied = target_.get_local_ied();
    // Both error exits come before the history step is opened and before the first edit, so the
    // target stays as it was.
    if (!source_ied) {
        report.error("IED", "IID file does not contain IED");
        return report;
    }
    if (!target_ied) {
        report.error("IED", "Current configuration does not contain local IED");
        return report;
    }
    const std::string source_name = source_ied.attribute("name").value();
    const std::string target_name = target_ied.attribute("name").value();

    auto step = target_.history.step("import IID");
    const StrictSignalReferenceResolver resolver(target_);
    // These addresses are built under the target IED's name, so a source intAddr has to be
    // rewritten to that name before it is looked up here.
    std::unordered_set<std::string> internal_addresses;
    walk_items(target_.signal_tree.get_signal_tree(), [&](const SignalItem& item) {
        if (is_attribute_item(item) && !item.ldInst.empty() && !item.lnClass.empty() && !item.doName.empty())
            internal_addresses.insert(
                SclReferenceBuilder::make_extref_path(target_name, item.ldInst, item.lnName, item.doName, item.daName));
    });

    std::vector<pugi::xml_node> source_lns = source.find_all(source_ied, "LN0");
    for (pugi::xml_node ln : source.find_all(source_ied, "LN")) source_lns.push_back(ln);

    for (pugi::xml_node src_ln : source_lns) {
        // A logical node outside an LDevice has no inst to match by. It is passed over without an
        // entry in the report, as are nodes whose LDevice or LN the target lacks.
        const pugi::xml_node src_ld = nearest_ancestor(src_ln, "LDevice");
        if (!src_ld) continue;
        const std::string_view ld_inst = src_ld.attribute("inst").value();
        // Only the local IED's own LDevices receive settings.
        const pugi::xml_node target_ld = target_ied.find_node(
            [&](pugi::xml_node n) { return target_.is(n, "LDevice") && ld_inst == n.attribute("inst").value(); });
        if (!target_ld) continue;
        pugi::xml_node node =
            target_.find_ln_in_ldevice(target_ld, src_ln.attribute("prefix").value(), src_ln.attribute("lnClass").value(),
                                       src_ln.attribute("inst").value());
        if (!node) continue;

        // Datasets: the resolvable members replace those of the same-named dataset.
        for (pugi::xml_node src_ds : source.children(src_ln, "DataSet")) {
            const std::string name = src_ds.attribute("name").value();
            if (name.empty()) continue;
            std::vector<pugi::xml_node> resolved;
            for (pugi::xml_node f : source.children(src_ds, "FCDA")) {
                if (resolver.resolves(f)) {
                    resolved.push_back(f);
                } else {
                    ++report.skipped_fcda;
                    report.warning("DataSet", "FCDA skipped: " + attribute_map_text(f));
                }
            }
            // A source dataset without a single resolvable member leaves an existing target
            // dataset of that name as it is, instead of emptying it.
            if (resolved.empty()) continue;
            pugi::xml_node target_ds = child_named(target_, node, "DataSet", name);
            if (!target_ds) {
                target_ds = insert_element_at(target_, node, DatasetManager::dataset_insert_position(node), "DataSet");
                target_ds.append_attribute("name") = name.c_str();
                SclOrdering::sort_ln_children(target_.edits, node);
            }
            // The DataSet element is kept and only its FCDA children are exchanged, so old members
            // that the source does not list are gone afterwards.
            for (pugi::xml_node old : target_.children(target_ds, "FCDA")) target_.edits.detach(old);
            for (pugi::xml_node f : resolved) append_adopted_copy(source, f, target_, target_ds);
            ++report.imported_datasets;
        }

        // Report and GOOSE control blocks whose dataset exists in the node.
        for (const ControlKind& kind : CONTROL_KINDS)
            for (pugi::xml_node cb : source.children(src_ln, kind.tag)) {
                const std::string name = cb.attribute("name").value();
                const std::string dat_set = cb.attribute("datSet").value();
                // The lookup is in the target node, so a dataset imported just above counts as
                // well as one that was already there. A block with an empty datSet passes this
                // check.
                if (!dat_set.empty() && !child_named(target_, node, "DataSet", dat_set)) {
                    ++(report.*kind.skipped);
                    report.warning(kind.tag, std::string(kind.label) + " '" + name + "' skipped: DataSet '" + dat_set +
                                                 "' not found");
                    continue;
                }
                if (name.empty()) continue;
                // A same-named block is replaced as a whole, not merged; blocks with other names
                // stay.
                if (pugi::xml_node old = child_named(target_, node, kind.tag, name)) target_.edits.detach(old);
                append_adopted_copy(source, cb, target_, node);
                SclOrdering::sort_ln_children(target_.edits, node);
                ++(report.*kind.imported);
            }

        // Inputs: ExtRefs whose internal address names an attribute of the target.
        for (pugi::xml_node src_inputs : source.children(src_ln, "Inputs")) {
            std::vector<std::pair<pugi::xml_node, std::string>> kept;  // ExtRef and its rewritten intAddr
            for (pugi::xml_node ext : source.children(src_inputs, "ExtRef")) {
                std::string int_addr = ext.attribute("intAddr").value();
                // The dollar sign is part of the test so that only the full IED name matches: with
                // source P1 and target Q7, P1$LD0 becomes Q7$LD0, while P10$LD0 is left alone.
                if (!int_addr.empty() && int_addr.starts_with(source_name + "$"))
                    int_addr = target_name + int_addr.substr(source_name.size());
                if (!int_addr.empty() && !internal_addresses.count(int_addr)) {
                    ++report.skipped_extrefs;
                    report.warning("Inputs", "ExtRef skipped: intAddr '" + int_addr + "' not found in target model");
                    continue;
                }
                kept.emplace_back(ext, std::move(int_addr));
            }
            // The node's existing Inputs are detached only when at least one ExtRef is kept.
            // ExtRefs without an intAddr are kept too, since there is no address to check.
            if (kept.empty()) continue;
            for (pugi::xml_node old : target_.children(node, "Inputs")) target_.edits.detach(old);
            pugi::xml_node inputs = target_.append_child(node, "Inputs");
            for (const auto& [ext, int_addr] : kept) {
                pugi::xml_node copy = append_adopted_copy(source, ext, target_, inputs);
                // The copy may still carry the source IED's name in intAddr, so the rewritten
                // address is set on the copy and the source document stays unchanged.
                if (!int_addr.empty()) copy.attribute("intAddr").set_value(int_addr.c_str());
            }
            SclOrdering::sort_ln_children(target_.edits, node);
            ++report.imported_inputs;
        }
    }
    step.commit();
    return report;
}

}  // namespace kvx::scl
