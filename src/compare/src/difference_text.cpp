/*
 * Turns a difference tree into indented text or into JSON. Both forms walk the groups in order and
 * recurse through the children, so they keep the order in which the comparison put the nodes. The
 * text form builds each line with node_line, which chooses its wording by the kind of change,
 * while the JSON form decides member by member what is worth writing.
 */
#include "kvx/compare/difference_text.hpp"

namespace kvx::compare {

namespace {

char sign(Change change) {
    switch (change) {
        case Change::added: return '+';
        case Change::removed: return '-';
        case Change::changed: return '~';
        case Change::moved: return '>';
        case Change::renumbered: return '#';
    }
    return '~';
}

// Escapes quotes, backslashes and line breaks so that a value stays on its node's one line; a
// value of a"b is written as "a\"b". Other characters pass through unchanged.
std::string quoted(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// "NAME KEY" of an element, "NAME" of an attribute.
std::string subject_text(const DiffNode& node) {
    std::string out = node.name;
    if (!node.key.empty()) out += " " + node.key;
    return out;
}

// The depth counts levels below the group title: difference_text starts at 1, so a top node is
// indented by two blanks and its children by four.
void append_tree(std::string& out, const DiffNode& node, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += node_line(node);
    out += '\n';
    for (const DiffNodePtr& child : node.children) append_tree(out, *child, depth + 1);
}

nlohmann::ordered_json node_json(const DiffNode& node) {
    nlohmann::ordered_json j;
    j["change"] = change_name(node.change);
    switch (node.subject) {
        case Subject::element:
            j["element"] = node.name;
            if (!node.key.empty()) j["key"] = node.key;
            break;
        case Subject::attribute: j["attribute"] = node.name; break;
    }
    // An attribute always says its values; an element says its text where it
    // has one, or the addresses it was renumbered from and to.
    const bool value = node.subject == Subject::attribute;
    // An added attribute with an empty value still gets "new": "" but no "old", while an element
    // with no text gets neither. The side on which the node does not exist is never written.
    if (node.change != Change::added && (value || !node.old_value.empty())) j["old"] = node.old_value;
    if (node.change != Change::removed && (value || !node.new_value.empty())) j["new"] = node.new_value;
    // Positions are 1-based, so 0 means that there is none and the member is left out.
    if (node.old_position != 0) j["from"] = node.old_position;
    if (node.new_position != 0) j["to"] = node.new_position;
    if (!node.children.empty()) {
        nlohmann::ordered_json children = nlohmann::ordered_json::array();
        for (const DiffNodePtr& child : node.children) children.push_back(node_json(*child));
        j["children"] = std::move(children);
    }
    return j;
}

}  // namespace

std::string node_line(const DiffNode& node) {
    std::string line(1, sign(node.change));
    line += ' ';
    line += subject_text(node);
    const bool element = node.subject == Subject::element;
    switch (node.change) {
        case Change::added:
            // An attribute shows its value even when it is empty, as : "", whereas an element
            // without text shows just its name and key.
            if (!element || !node.new_value.empty()) line += ": " + quoted(node.new_value);
            if (node.new_position != 0) line += " at position " + std::to_string(node.new_position);
            break;
        case Change::removed:
            if (!element || !node.old_value.empty()) line += ": " + quoted(node.old_value);
            if (node.old_position != 0) line += " from position " + std::to_string(node.old_position);
            break;
        case Change::changed:
            // The element only holds differences, so the line ends after its name and key and the
            // children tell the rest.
            if (element && node.old_value == node.new_value) break;
            // Equal values on a changed attribute mean that the name it refers to stayed the same
            // while what stands behind that name changed.
            if (node.old_value == node.new_value)
                line += ": " + quoted(node.old_value) + " (its definition changed)";
            else
                line += ": " + quoted(node.old_value) + " -> " + quoted(node.new_value);
            break;
        case Change::moved:
            line += ": position " + std::to_string(node.old_position) + " -> " + std::to_string(node.new_position);
            // A moved node may carry a new value as well; it then reads like "position 3 -> 1",
            // followed by both values.
            if (node.old_value != node.new_value)
                line += ", " + quoted(node.old_value) + " -> " + quoted(node.new_value);
            break;
        case Change::renumbered:
            // Here the two values are addresses, not text, so they are written without quotes.
            line += ": renumbered " + node.old_value + " -> " + node.new_value;
            break;
    }
    return line;
}

std::string difference_text(const Difference& difference) {
    std::string out;
    for (const DiffGroup& group : difference.groups) {
        // Skipping empty groups, title included, is what makes two equal configurations give the
        // empty text.
        if (group.nodes.empty()) continue;
        out += group.title;
        out += '\n';
        for (const DiffNodePtr& node : group.nodes) append_tree(out, *node, 1);
    }
    if (difference.unlisted != 0)
        out += "... " + std::to_string(difference.unlisted) + " more differences not listed\n";
    return out;
}

nlohmann::ordered_json difference_json(const Difference& difference) {
    nlohmann::ordered_json j;
    j["equal"] = difference.equal();
    nlohmann::ordered_json groups = nlohmann::ordered_json::array();
    // Unlike the text form, this keeps groups without differences, with an empty "differences"
    // array, so a reader finds each group of the result.
    for (const DiffGroup& group : difference.groups) {
        nlohmann::ordered_json g;
        g["title"] = group.title;
        nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
        for (const DiffNodePtr& node : group.nodes) nodes.push_back(node_json(*node));
        g["differences"] = std::move(nodes);
        groups.push_back(std::move(g));
    }
    j["groups"] = std::move(groups);
    j["unlisted"] = difference.unlisted;
    return j;
}

}  // namespace kvx::compare
