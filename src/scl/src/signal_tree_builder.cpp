/*
 * Builds the tree of the local IED from the top down: LDevice, LN and DO items are made here, and
 * the expander supplies what lies below each DO. Every item is completed, children included,
 * before it is moved into its parent's list. The result is a single IED root, or an empty list
 * when there is no local IED.
 */
#include "kvx/scl/signal_tree_builder.hpp"

#include "kvx/scl/iec61850_config.hpp"
#include "signal_expansion.hpp"

namespace kvx::scl {

std::vector<SignalItem> SignalTreeBuilder::get_signal_tree() const {
    const TypeIndex& index = config_.types.type_index();
    pugi::xml_node ied = config_.get_local_ied();
    if (!ied) return {};
    // One expansion state serves the whole tree, so the item count runs on across all logical
    // nodes. Once it reaches the maximum, later DOs are still listed but get no children.
    TypeExpansion expansion;
    SignalExpander expander(config_, index, expansion);

    SignalItem ied_item;
    ied_item.kind = SignalKind::ied;
    ied_item.name = ied.attribute("name").value();
    ied_item.element = ied;
    config_.for_each(ied, "LDevice", [&](pugi::xml_node ld) {
        SignalItem ld_item;
        ld_item.kind = SignalKind::ldevice;
        ld_item.name = ld.attribute("inst").value();
        ld_item.element = ld;
        for (pugi::xml_node ln : config_.iter_ln_nodes(ld)) {
            LnIdentity id = TypeResolver::ln_identity(ln);
            SignalItem ln_item;
            ln_item.kind = SignalKind::ln;
            // Copied rather than moved, because id.lnName is needed again for the lnName field
            // below.
            ln_item.name = id.lnName;
            ln_item.element = ln;
            ln_item.desc = ln.attribute("desc").value();
            ln_item.ldInst = ld_item.name;
            ln_item.lnClass = std::move(id.lnClass);
            ln_item.prefix = std::move(id.prefix);
            ln_item.lnInst = std::move(id.lnInst);
            ln_item.lnName = std::move(id.lnName);
            auto type_it = index.lntype.find(std::string_view(ln.attribute("lnType").value()));
            // An LN whose lnType is not in the index stays in the tree without children.
            if (type_it != index.lntype.end()) {
                for (pugi::xml_node d = type_it->second.first_child(); d; d = d.next_sibling()) {
                    if (!config_.is(d, "DO")) continue;
                    SignalItem do_item;
                    do_item.kind = SignalKind::do_;
                    do_item.name = d.attribute("name").value();
                    do_item.element = d;
                    do_item.desc = d.attribute("desc").value();
                    // The expander fills in the LN identity only below the DO, so the DO takes its
                    // own copy here.
                    do_item.ldInst = ln_item.ldInst;
                    do_item.lnClass = ln_item.lnClass;
                    do_item.prefix = ln_item.prefix;
                    do_item.lnInst = ln_item.lnInst;
                    do_item.lnName = ln_item.lnName;
                    do_item.doName = do_item.name;
                    do_item.type = d.attribute("type").value();
                    auto do_type = index.dotype.find(std::string_view(do_item.type));
                    // The LN item is passed as context, so its identity fields must be complete
                    // before this loop starts. A DO of unknown type is kept, without children.
                    if (do_type != index.dotype.end())
                        do_item.children = expander.do_type_children(do_type->second, &ln_item, do_item.doName);
                    ln_item.children.push_back(std::move(do_item));
                }
            }
            ld_item.children.push_back(std::move(ln_item));
        }
        ied_item.children.push_back(std::move(ld_item));
    });
    std::vector<SignalItem> tree;
    tree.push_back(std::move(ied_item));
    return tree;
}

}  // namespace kvx::scl
