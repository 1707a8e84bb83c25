/*
 * Reads the server's model and then its current values as a flat list of leaves. read_model has to
 * run first: it stores the logical devices, nodes, data objects and node types that read_values
 * walks. Values are fetched per functional constraint when that option is set, falling back to one
 * read per data object. Refused reads and missing types become leaves with a reason, so the walk
 * goes on.
 */
#include "kvx/mms/mms_value_reader.hpp"

#include <algorithm>
#include <map>

#include "kvx/mms/mms_error.hpp"

namespace kvx::mms {

namespace {

bool matches_ld(const std::string& domain, const std::string& wanted) {
    // An empty filter takes each domain. Otherwise the name has to be equal or end with the
    // filter, so "LD0" also selects "IED1LD0", and several domains can match.
    return wanted.empty() || domain == wanted || (domain.size() > wanted.size() && domain.ends_with(wanted));
}

// The pointer refers into the given type and is valid only while that type lives unchanged. A type
// that is not a structure gives null, as does an unknown name.
const MmsTypeSpec* component(const MmsTypeSpec& type, const std::string& name) {
    if (type.kind != MmsDataKind::structure) return nullptr;
    for (const MmsTypeComponent& c : type.components)
        if (c.name == name) return &c.type;
    return nullptr;
}

MmsLeaf refused_leaf(const std::string& ref, const std::string& why) {
    MmsLeaf leaf;
    leaf.ref = ref;
    leaf.status = LeafStatus::invalid;
    leaf.problem = why;
    return leaf;
}

}  // namespace

const MmsTypeSpec* OnlineLogicalNode::type_of(const std::string& fc, const std::string& data_object) const {
    const MmsTypeSpec* fc_type = component(type, fc);
    // Two steps down the node's type: first the constraint, then the data object inside it. Either
    // one missing gives null.
    return fc_type ? component(*fc_type, data_object) : nullptr;
}

std::size_t OnlineModel::data_objects() const {
    std::size_t n = 0;
    for (const OnlineLogicalDevice& ld : devices)
        for (const OnlineLogicalNode& ln : ld.nodes) n += ln.data_objects.size();
    return n;
}

bool is_control_block(const std::string& ln, const std::string& fc, const std::string& data_object) {
    static const char* const CONTROL_FCS[] = {"RP", "BR", "GO", "LG", "MS", "US"};
    // These constraints are skipped whole, while under SP only SGCB of LLN0 is.
    for (const char* c : CONTROL_FCS)
        if (fc == c) return true;
    return ln == "LLN0" && fc == "SP" && data_object == "SGCB";
}

MmsValueReader::MmsValueReader(MmsConnection& mms, ValueReadOptions options)
    : mms_(mms), options_(std::move(options)) {}

const OnlineModel& MmsValueReader::read_model() {
    // Drops the previous model first, so it is gone even if a later request throws.
    model_ = {};
    std::vector<std::string> domains = mms_.get_name_list(ObjectClass::domain);
    for (const std::string& domain : domains) {
        if (!matches_ld(domain, options_.ld)) continue;
        OnlineLogicalDevice ld;
        ld.domain = domain;
        std::vector<std::string> names = mms_.get_name_list(ObjectClass::named_variable, domain);
        // The logical nodes in name order, then each one's data objects per FC.
        std::map<std::string, std::size_t> node_at;
        for (const std::string& name : names) {
            const auto first = name.find('$');
            if (first == std::string::npos) {
                // Maps the name to an index rather than a pointer, because the vector may move its
                // elements as it grows.
                node_at.emplace(name, ld.nodes.size());
                ld.nodes.push_back({name, false, {}, {}, {}});
                continue;
            }
            const auto second = name.find('$', first + 1);
            // Keeps names with exactly two "$". "LLN0$ST" and "LLN0$ST$Mod$stVal" are passed over,
            // while "LLN0$ST$Mod" is a data object.
            if (second == std::string::npos || name.find('$', second + 1) != std::string::npos) continue;
            auto node = node_at.find(name.substr(0, first));
            // A data object counts only if its node's name came earlier in the list.
            if (node == node_at.end()) continue;
            // In "LLN0$ST$Mod" the separators are at 4 and 7, which gives "ST" and "Mod".
            OnlineDataObject object{name.substr(first + 1, second - first - 1), name.substr(second + 1)};
            if (is_control_block(node->first, object.fc, object.name)) continue;
            ld.nodes[node->second].data_objects.push_back(std::move(object));
        }
        for (OnlineLogicalNode& node : ld.nodes) {
            try {
                node.type = mms_.get_variable_access_attributes({domain, node.name}).type;
                node.described = true;
            } catch (const MmsServiceError& e) {
                node.problem = e.what();
            }
        }
        model_.devices.push_back(std::move(ld));
    }
    // Reached with an empty list or a filter that matches nothing; the message names the domains
    // the server does have.
    if (model_.devices.empty()) {
        std::string listed;
        for (const std::string& d : domains) listed += (listed.empty() ? "" : ", ") + d;
        throw MmsError(options_.ld.empty() ? std::string("The server has no logical device")
                                           : "The server has no logical device " + options_.ld +
                                                 " (it has: " + listed + ")");
    }
    return model_;
}

std::vector<MmsLeaf> MmsValueReader::read_values() {
    std::vector<MmsLeaf> leaves;
    for (const OnlineLogicalDevice& ld : model_.devices)
        for (const OnlineLogicalNode& node : ld.nodes) read_node(ld.domain, node, leaves);
    return leaves;
}

void MmsValueReader::read_node(const std::string& domain, const OnlineLogicalNode& node, std::vector<MmsLeaf>& out) {
    if (!node.described) {
        // One leaf stands for the whole node, since without a type none of its values can be
        // split. A node with no data objects adds nothing.
        if (!node.data_objects.empty())
            out.push_back(refused_leaf(domain + "/" + node.name, "the server did not give its type: " + node.problem));
        return;
    }
    for (std::size_t i = 0; i < node.data_objects.size();) {
        const std::string& fc = node.data_objects[i].fc;
        // Finds the run of neighbours with the same constraint, [i, end). This relies on the names
        // coming grouped by constraint.
        std::size_t end = i;
        while (end < node.data_objects.size() && node.data_objects[end].fc == fc) ++end;
        // The order of the tests matters: the request is sent only if the option is on and the
        // constraint was not refused before. A false result has added nothing to out, so the
        // single reads below cannot duplicate leaves.
        const bool whole = options_.whole_constraints &&
                           std::find(refused_constraints_.begin(), refused_constraints_.end(), fc) ==
                               refused_constraints_.end() &&
                           read_whole_constraint(domain, node, fc, out);
        if (!whole)
            for (std::size_t k = i; k < end; ++k) read_data_object(domain, node, node.data_objects[k], out);
        i = end;
    }
}

bool MmsValueReader::read_whole_constraint(const std::string& domain, const OnlineLogicalNode& node,
                                           const std::string& fc, std::vector<MmsLeaf>& out) {
    const MmsTypeSpec* fc_type = component(node.type, fc);
    // A gap in this node's type says nothing about the server's support, so the constraint is not
    // marked as refused.
    if (!fc_type) return false;
    std::vector<AccessResult> results;
    try {
        results = mms_.read_list({{domain, node.name + "$" + fc}});
    } catch (const MmsServiceError&) {
        results.clear();
    }
    if (results.size() != 1 || !results.front().success) {
        // Remembered for the nodes that follow too: one refusal of "ST" means later nodes read
        // "ST" object by object. read_model does not clear the list.
        refused_constraints_.push_back(fc);
        return false;
    }
    // Only the data objects the walk reads: the control blocks under SP stay out.
    const MmsData& value = results.front().value;
    if (value.kind != MmsDataKind::structure || value.items.size() != fc_type->components.size()) {
        // A shape that differs from the type cannot be paired by position, so it goes on
        // undivided, and a misfit becomes one invalid leaf. Returning true stops the single reads.
        append_leaves(domain + "/" + node.name + "$" + fc, *fc_type, results.front(), out);
        return true;
    }
    for (std::size_t i = 0; i < fc_type->components.size(); ++i) {
        const MmsTypeComponent& c = fc_type->components[i];
        if (is_control_block(node.name, fc, c.name)) continue;
        // Each part is wrapped as its own result. This needs a default AccessResult to count as
        // success, or append_leaves would write an error leaf.
        AccessResult part;
        part.value = value.items[i];
        append_leaves(domain + "/" + node.name + "$" + fc + "$" + c.name, c.type, part, out);
    }
    return true;
}

void MmsValueReader::read_data_object(const std::string& domain, const OnlineLogicalNode& node,
                                      const OnlineDataObject& object, std::vector<MmsLeaf>& out) {
    const std::string item = node.name + "$" + object.fc + "$" + object.name;
    const std::string ref = domain + "/" + item;
    std::vector<AccessResult> results;
    try {
        results = mms_.read_list({{domain, item}});
    } catch (const MmsServiceError& e) {
        out.push_back(refused_leaf(ref, e.what()));
        return;
    }
    if (results.empty()) {
        out.push_back(no_result_leaf(ref));
        return;
    }
    // With several results there is no telling which belongs to the variable, so none is used.
    if (results.size() > 1) {
        out.push_back(refused_leaf(ref, std::to_string(results.size()) + " results for one variable"));
        return;
    }
    const MmsTypeSpec* type = node.type_of(object.fc, object.name);
    if (!type) {
        out.push_back(refused_leaf(ref, "the type of the logical node does not describe it"));
        return;
    }
    // A failed access is handled there and gives a leaf with the access error.
    append_leaves(ref, *type, results.front(), out);
}

}  // namespace kvx::mms
