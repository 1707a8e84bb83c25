/*
 * Changes an XML tree and records each change in the history as an operation that can undo and
 * redo it. Nodes are remembered by handle, so a removed node is not destroyed but moved to a
 * holder element in the same document, and inserting is recorded as a move out of that holder.
 * Each operation expects the tree exactly as its change left it, so undo has to run newest first
 * and redo in the original order.
 */
#include "kvx/core/xml_edits.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kvx {

namespace {

// Attributes are found again by their place in the element: undo and redo
// meet the element exactly as the change left it, and a damaged file may hold
// one name twice.
pugi::xml_attribute attribute_at(pugi::xml_node element, std::size_t index) {
    pugi::xml_attribute a = element.first_attribute();
    for (; a && index > 0; --index) a = a.next_attribute();
    return a;
}

// The attribute must belong to the element; otherwise the loop runs to the end and the answer is
// the number of attributes.
std::size_t index_of(pugi::xml_node element, pugi::xml_attribute attribute) {
    std::size_t i = 0;
    for (pugi::xml_attribute a = element.first_attribute(); a && a != attribute; a = a.next_attribute()) ++i;
    return i;
}

struct Attr {
    std::string name;
    std::string value;
};

// One attribute before and after a change: set (both), added (only after),
// removed (only before), renamed (both, other names).
class AttributeOp final : public EditOp {
public:
    // At least one of before and after must be set, since apply reads the target side whenever it
    // is not removing.
    AttributeOp(pugi::xml_node element, std::size_t index, std::optional<Attr> before, std::optional<Attr> after)
        : element_(element), index_(index), before_(std::move(before)), after_(std::move(after)) {}
    void undo() override { apply(after_, before_); }
    void redo() override { apply(before_, after_); }

private:
    void apply(const std::optional<Attr>& from, const std::optional<Attr>& to) {
        if (from && !to) {
            element_.remove_attribute(attribute_at(element_, index_));
            return;
        }
        pugi::xml_attribute a;
        if (from) {
            a = attribute_at(element_, index_);
            if (from->name != to->name) a.set_name(to->name.c_str());
        } else {
            // Restores the old position: index 0 goes first, index 2 goes after the attribute now
            // at 1. This makes a new attribute, which is why handles to attributes are not kept
            // across undo.
            a = index_ == 0 ? element_.prepend_attribute(to->name.c_str())
                            : element_.insert_attribute_after(to->name.c_str(), attribute_at(element_, index_ - 1));
        }
        a.set_value(to->value.c_str());
    }

    pugi::xml_node element_;
    std::size_t index_;
    std::optional<Attr> before_, after_;
};

// A change of a node's name (elements) or value (text).
class NodeTextOp final : public EditOp {
public:
    enum Field { name, value };
    NodeTextOp(pugi::xml_node node, Field field, std::string before, std::string after)
        : node_(node), field_(field), before_(std::move(before)), after_(std::move(after)) {}
    void undo() override { apply(before_); }
    void redo() override { apply(after_); }

private:
    void apply(const std::string& text) {
        if (field_ == name) node_.set_name(text.c_str());
        else node_.set_value(text.c_str());
    }
    pugi::xml_node node_;
    Field field_;
    std::string before_, after_;
};

// Where a node sits: after `previous` in `parent`, or first when there is no
// previous sibling.
struct Place {
    pugi::xml_node parent;
    pugi::xml_node previous;

    // Has to be taken while the node still sits there, before a move changes its parent and
    // sibling.
    static Place of(pugi::xml_node node) { return {node.parent(), node.previous_sibling()}; }
    void put(pugi::xml_node node) const {
        pugi::xml_node into = parent;
        // The previous sibling must be back under the parent by now, which undoing in reverse
        // order ensures.
        if (previous) into.insert_move_after(node, previous);
        else into.prepend_move(node);
    }
};

// A node moved from one place to another; the holder of removed nodes is a
// place like any other. The operation whose current side is the holder owns
// the node there and frees it when the history lets it go.
class MoveOp final : public EditOp {
public:
    MoveOp(pugi::xml_node node, Place from, Place to, pugi::xml_node holder)
        : node_(node), from_(from), to_(to), holder_(holder) {}
    // After an undone insert, done_ is false and the from side is the holder, so the node is
    // freed; a detach that still stands frees it through the to side. A move between two ordinary
    // places frees nothing. The document must still exist when the history drops its operations.
    ~MoveOp() override {
        const Place& now = done_ ? to_ : from_;
        if (now.parent == holder_) holder_.remove_child(node_);
    }
    void undo() override {
        put(from_);
        done_ = false;
    }
    void redo() override {
        put(to_);
        done_ = true;
    }

private:
    // Within the holder the order means nothing.
    void put(const Place& place) {
        if (place.parent == holder_) holder_.append_move(node_);
        else place.put(node_);
    }

    pugi::xml_node node_;
    Place from_, to_;
    pugi::xml_node holder_;
    // Starts true because the edit methods move the node first and record afterwards.
    bool done_ = true;
};

}  // namespace

// Made on first need at the top level of the document, because pugixml moves nodes only within one
// document. Operations keep this handle, so the element must stay while the history holds any of
// them.
pugi::xml_node XmlEdits::holder() const {
    if (!holder_) holder_ = document_.append_child(pugi::node_element);
    return holder_;
}

void XmlEdits::set_attribute(pugi::xml_node element, std::string_view name, std::string_view value) const {
    const std::string n(name), v(value);
    pugi::xml_attribute a = element.attribute(n.c_str());
    if (a) {
        // An equal value records nothing, so undo has no empty steps.
        if (v == a.value()) return;
        // Copied first, since set_value may overwrite the buffer that value() points to.
        std::string old = a.value();
        a.set_value(v.c_str());
        history_.record(std::make_unique<AttributeOp>(element, index_of(element, a), Attr{n, std::move(old)}, Attr{n, v}));
        return;
    }
    a = element.append_attribute(n.c_str());
    a.set_value(v.c_str());
    // The new attribute is last: on an element that had two, index 2 is recorded.
    history_.record(std::make_unique<AttributeOp>(element, index_of(element, a), std::nullopt, Attr{n, v}));
}

// Empty text means no attribute here; set_attribute can still store an empty value.
void XmlEdits::set_or_remove_attribute(pugi::xml_node element, std::string_view name, std::string_view value) const {
    if (value.empty()) remove_attribute(element, name);
    else set_attribute(element, name, value);
}

void XmlEdits::prepend_attribute(pugi::xml_node element, std::string_view name, std::string_view value) const {
    // An existing attribute gets the new value where it stands and is not moved to the front.
    if (element.attribute(std::string(name).c_str())) return set_attribute(element, name, value);
    pugi::xml_attribute a = element.prepend_attribute(std::string(name).c_str());
    a.set_value(std::string(value).c_str());
    history_.record(std::make_unique<AttributeOp>(element, 0, std::nullopt, Attr{a.name(), a.value()}));
}

void XmlEdits::remove_attribute(pugi::xml_node element, std::string_view name) const {
    remove_attribute(element, element.attribute(std::string(name).c_str()));
}

void XmlEdits::remove_attribute(pugi::xml_node element, pugi::xml_attribute attribute) const {
    if (!attribute) return;
    // Built before the removal, while the position, name and value can still be read.
    auto op = std::make_unique<AttributeOp>(element, index_of(element, attribute),
                                            Attr{attribute.name(), attribute.value()}, std::nullopt);
    element.remove_attribute(attribute);
    history_.record(std::move(op));
}

void XmlEdits::rename_attribute(pugi::xml_node element, pugi::xml_attribute attribute,
                                std::string_view new_name) const {
    if (!attribute || new_name == attribute.name()) return;
    Attr before{attribute.name(), attribute.value()};
    attribute.set_name(std::string(new_name).c_str());
    history_.record(std::make_unique<AttributeOp>(element, index_of(element, attribute), std::move(before),
                                                  Attr{attribute.name(), attribute.value()}));
}

void XmlEdits::set_name(pugi::xml_node node, std::string_view name) const {
    if (name == node.name()) return;
    std::string old = node.name();
    node.set_name(std::string(name).c_str());
    history_.record(std::make_unique<NodeTextOp>(node, NodeTextOp::name, std::move(old), node.name()));
}

// Changes only the first text or CDATA child: setting "x" on a<b/>c gives x<b/>c. Emptying
// existing text keeps the node with an empty value.
void XmlEdits::set_text(pugi::xml_node element, std::string_view value) const {
    pugi::xml_node text = element.first_child();
    while (text && text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata) text = text.next_sibling();
    if (!text) {
        if (value.empty()) return;
        // Goes after any child elements, and is recorded as an inserted node, so undo takes the
        // whole text node away.
        text = element.append_child(pugi::node_pcdata);
        text.set_value(std::string(value).c_str());
        record_insert(text);
        return;
    }
    if (value == text.value()) return;
    std::string old = text.value();
    text.set_value(std::string(value).c_str());
    history_.record(std::make_unique<NodeTextOp>(text, NodeTextOp::value, std::move(old), text.value()));
}

// Call it once the node is in its final place, because that place is read here as the redo target.
// Undo carries the node with its whole subtree into the holder.
void XmlEdits::record_insert(pugi::xml_node node) const {
    pugi::xml_node h = holder();
    history_.record(std::make_unique<MoveOp>(node, Place{h, {}}, Place::of(node), h));
}

// Without `before` the element goes last; otherwise `before` must be a child of `parent`.
pugi::xml_node XmlEdits::insert_element(pugi::xml_node parent, std::string_view name, pugi::xml_node before) const {
    const std::string n(name);
    pugi::xml_node node = before ? parent.insert_child_before(n.c_str(), before) : parent.append_child(n.c_str());
    record_insert(node);
    return node;
}

pugi::xml_node XmlEdits::insert_element_after(pugi::xml_node parent, std::string_view name,
                                              pugi::xml_node after) const {
    pugi::xml_node node = parent.insert_child_after(std::string(name).c_str(), after);
    record_insert(node);
    return node;
}

// Copies the whole subtree and leaves the source alone, so it may come from another document.
pugi::xml_node XmlEdits::insert_copy(pugi::xml_node parent, pugi::xml_node source, pugi::xml_node before) const {
    pugi::xml_node node = before ? parent.insert_copy_before(source, before) : parent.append_copy(source);
    record_insert(node);
    return node;
}

void XmlEdits::detach(pugi::xml_node node) const {
    if (!node || !node.parent()) return;
    pugi::xml_node h = holder();
    // With children A, B, C, detaching B stores "after A", where undo puts it back.
    const Place from = Place::of(node);
    h.append_move(node);
    history_.record(std::make_unique<MoveOp>(node, from, Place{h, {}}, h));
}

void XmlEdits::move(pugi::xml_node node, pugi::xml_node parent, pugi::xml_node before) const {
    const Place from = Place::of(node);
    if (before) parent.insert_move_before(node, before);
    else parent.append_move(node);
    // The target is read back after the move: C moved before A in A, B, C is recorded as from
    // "after B" to "first".
    history_.record(std::make_unique<MoveOp>(node, from, Place::of(node), holder()));
}

}  // namespace kvx
