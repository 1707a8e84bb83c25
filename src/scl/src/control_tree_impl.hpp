/*
 * Walks the local IED down through its LDevices and logical nodes, copies each level into tree
 * nodes from the inside out, and lets the caller's function supply the leaves.
 */
#pragma once
// Template body of build_control_tree, for the managers that build trees.
#include "kvx/scl/control_tree.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/reference_builder.hpp"

namespace kvx::scl {

template <class Leaf>
std::vector<IedTreeNode<Leaf>> build_control_tree(
    const Iec61850Config& config, LnSelection selection,
    const std::function<std::vector<Leaf>(pugi::xml_node ln)>& leaves) {
    std::vector<IedTreeNode<Leaf>> out;
    pugi::xml_node ied = config.get_local_ied();
    // The result is empty without a local IED and otherwise holds exactly one IED node.
    if (!ied) return out;
    IedTreeNode<Leaf> ied_node;
    ied_node.name = ied.attribute("name").value();
    ied_node.element = ied;
    config.for_each(ied, "LDevice", [&](pugi::xml_node ld) {
        LdTreeNode<Leaf> ld_node;
        ld_node.name = ld.attribute("inst").value();
        ld_node.element = ld;
        for (pugi::xml_node ln : config.iter_ln_nodes(ld)) {
            // An LDevice whose logical nodes are all skipped here still enters the tree, with no
            // children.
            if (selection == LnSelection::ln0_only && !config.is(ln, "LN0")) continue;
            LnTreeNode<Leaf> ln_node;
            ln_node.name = SclReferenceBuilder::ln_display_name(ln);
            ln_node.element = ln;
            ln_node.children = leaves(ln);
            ld_node.children.push_back(std::move(ln_node));
        }
        ied_node.children.push_back(std::move(ld_node));
    });
    out.push_back(std::move(ied_node));
    return out;
}

}  // namespace kvx::scl
