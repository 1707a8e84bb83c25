#pragma once
// The IED / LDevice / LN tree of the local IED that the datasets, report
// controls and GOOSE controls editors show, each with its own leaf records
// (datasets, report control blocks, GOOSE control blocks) under the LNs.
#include <pugixml.hpp>

#include <functional>
#include <string>
#include <vector>

namespace kvx::scl {

class Iec61850Config;

template <class Leaf>
struct LnTreeNode {
    std::string name;  // LN name: prefix + lnClass + inst
    pugi::xml_node element;
    std::vector<Leaf> children;
};

template <class Leaf>
struct LdTreeNode {
    std::string name;  // LDevice inst
    pugi::xml_node element;
    std::vector<LnTreeNode<Leaf>> children;
};

template <class Leaf>
struct IedTreeNode {
    std::string name;
    pugi::xml_node element;
    std::vector<LdTreeNode<Leaf>> children;
};

/// Which logical nodes of an LDevice the tree lists.
enum class LnSelection { all_ln, ln0_only };

/// One "ied" node for the local IED (none without IED): every LDevice below
/// it at any depth, in document order, each with its LN0 and (for all_ln) its
/// LNs; `leaves` gives the records under one LN.
template <class Leaf>
std::vector<IedTreeNode<Leaf>> build_control_tree(
    const Iec61850Config& config, LnSelection selection,
    const std::function<std::vector<Leaf>(pugi::xml_node ln)>& leaves);

}  // namespace kvx::scl


