#pragma once
// The reversible changes of an XML document: every edit of a live document
// goes through these, and each is recorded in the document's history.
//
// A removed element is not destroyed: it moves into a holder element kept
// after the document's root (never written, never walked), so undo puts back
// the very same node and every handle to it stays valid. The holder frees a
// node only when no step can bring it back any more.
//
// Nodes created within the open step may be filled in directly (attributes,
// children) before anything else refers to them: undo takes the new node out
// with all it holds, redo puts it back as it was.
#include <pugixml.hpp>

#include <string_view>

#include "kvx/core/edit_history.hpp"

namespace kvx {

class XmlEdits {
public:
    XmlEdits(pugi::xml_document& document, EditHistory& history) : document_(document), history_(history) {}
    XmlEdits(const XmlEdits&) = delete;
    XmlEdits& operator=(const XmlEdits&) = delete;

    EditHistory& history() const { return history_; }

    // --- attributes ---
    /// Changes the value in place; a new attribute goes last.
    void set_attribute(pugi::xml_node element, std::string_view name, std::string_view value) const;
    /// Sets the attribute, or removes it for an empty value.
    void set_or_remove_attribute(pugi::xml_node element, std::string_view name, std::string_view value) const;
    /// Changes the value in place; a new attribute goes first.
    void prepend_attribute(pugi::xml_node element, std::string_view name, std::string_view value) const;
    void remove_attribute(pugi::xml_node element, std::string_view name) const;
    void remove_attribute(pugi::xml_node element, pugi::xml_attribute attribute) const;
    void rename_attribute(pugi::xml_node element, pugi::xml_attribute attribute, std::string_view new_name) const;

    // --- nodes ---
    void set_name(pugi::xml_node node, std::string_view name) const;
    /// The text of an element: its first text child changes, or one is added.
    void set_text(pugi::xml_node element, std::string_view value) const;
    /// A new element named `name`, before `before` (appended when null).
    pugi::xml_node insert_element(pugi::xml_node parent, std::string_view name,
                                  pugi::xml_node before = {}) const;
    /// A new element after `after`, a child of `parent`.
    pugi::xml_node insert_element_after(pugi::xml_node parent, std::string_view name, pugi::xml_node after) const;
    /// A deep copy of `source` (of any document), before `before` (appended when null).
    pugi::xml_node insert_copy(pugi::xml_node parent, pugi::xml_node source, pugi::xml_node before = {}) const;
    /// Takes the node out of the document; undo puts it back in its place.
    void detach(pugi::xml_node node) const;
    /// Moves the node to `parent` before `before` (appended when null).
    void move(pugi::xml_node node, pugi::xml_node parent, pugi::xml_node before = {}) const;

private:
    pugi::xml_node holder() const;
    void record_insert(pugi::xml_node node) const;

    pugi::xml_document& document_;
    EditHistory& history_;
    mutable pugi::xml_node holder_;
};

}  // namespace kvx
