/*
 * Builds a reduced copy of a live configuration in a tree of its own. The constructor makes the
 * root, the include methods append sections in the order they are called, and build_config gives
 * the tree away to a new configuration. The includes therefore have to come first, and to_bytes,
 * which goes through build_config, uses up the processor too. The live configuration is held by
 * reference and must outlive it.
 */
#include "kvx/scl/scl_document_processor.hpp"

#include <vector>

#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/scl_save_processor.hpp"

namespace kvx::scl {

SclDocumentProcessor::SclDocumentProcessor(const Iec61850Config& live)
    : live_(live), tree_(std::make_unique<pugi::xml_document>()) {
    root_ = tree_->append_child(live.root().name());
    // The root's attributes carry the namespace declarations the copied
    // sections rely on; the save writes the canonical root in their place.
    for (pugi::xml_attribute a = live.root().first_attribute(); a; a = a.next_attribute()) root_.append_copy(a);
    names_.scan(root_);
    local_ied_ = live.get_local_ied();
    ied_name_ = local_ied_.attribute("name").value();
}

// An element of the same local name in a foreign namespace does not match. The answer rests on the
// last names_ scan, which is why the methods rescan after appending a copy and before testing its
// nodes.
bool SclDocumentProcessor::is(pugi::xml_node node, std::string_view tag) {
    return node.type() == pugi::node_element && local_name(node) == tag && names_.element_ns(node) == names_.document_ns();
}

SclDocumentProcessor& SclDocumentProcessor::include_header() {
    if (pugi::xml_node h = live_.child(live_.root(), "Header")) root_.append_copy(h);
    return *this;
}

SclDocumentProcessor& SclDocumentProcessor::include_local_communication() {
    pugi::xml_node comm = live_.child(live_.root(), "Communication");
    if (!comm || ied_name_.empty()) return *this;
    pugi::xml_node copy = root_.append_copy(comm);
    names_.scan(root_);
    // Nodes are gathered first and removed after the walk, since removing one while standing on it
    // would lose the way to its next sibling.
    std::vector<pugi::xml_node> drop;
    for (pugi::xml_node sub = copy.first_child(); sub; sub = sub.next_sibling()) {
        if (!is(sub, "SubNetwork")) continue;
        // A SubNetwork left without ConnectedAP (its BitRate or Text alone)
        // has nothing of the local IED and goes too.
        bool keeps_access_point = false;
        for (pugi::xml_node c = sub.first_child(); c; c = c.next_sibling()) {
            if (!is(c, "ConnectedAP")) continue;
            if (ied_name_ != c.attribute("iedName").value()) drop.push_back(c);
            else keeps_access_point = true;
        }
        // Pushed after its own ConnectedAP entries, so these are removed while their parent still
        // exists; the reverse order would touch freed nodes.
        if (!keeps_access_point) drop.push_back(sub);
    }
    for (pugi::xml_node n : drop) n.parent().remove_child(n);
    bool has_element = false;
    for (pugi::xml_node c = copy.first_child(); c && !has_element; c = c.next_sibling())
        has_element = c.type() == pugi::node_element;
    if (!has_element) root_.remove_child(copy);
    return *this;
}

SclDocumentProcessor& SclDocumentProcessor::include_local_ied(bool keep_inputs) {
    if (!local_ied_) return *this;
    pugi::xml_node copy = root_.append_copy(local_ied_);
    if (keep_inputs) return *this;
    names_.scan(root_);
    std::vector<pugi::xml_node> inputs;
    walk_tree(copy, [&](pugi::xml_node n) {
        if (!is(n, "Inputs")) return Walk::into;
        inputs.push_back(n);
        // Inputs are not searched further, so no listed node lies inside another that has been
        // removed before it.
        return Walk::over;
    });
    for (pugi::xml_node n : inputs) n.parent().remove_child(n);
    return *this;
}

SclDocumentProcessor& SclDocumentProcessor::include_datatype_templates() {
    if (pugi::xml_node dtt = live_.child(live_.root(), "DataTypeTemplates")) root_.append_copy(dtt);
    return *this;
}

std::unique_ptr<Iec61850Config> SclDocumentProcessor::build_config() {
    // Moving leaves tree_ null, and root_ then refers to a tree this object no longer owns.
    return std::make_unique<Iec61850Config>(live_, std::move(tree_));
}

std::string SclDocumentProcessor::to_bytes() {
    std::unique_ptr<Iec61850Config> copy = build_config();
    return SclSaveProcessor(*copy, SaveForm::exchange).to_bytes();
}

}  // namespace kvx::scl
