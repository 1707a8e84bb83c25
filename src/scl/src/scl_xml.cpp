#include "kvx/scl/scl_xml.hpp"

namespace kvx::scl {

namespace {

// Marker for a prefix without declaration: equal to no real namespace URI.
constexpr std::string_view UNBOUND = "\x01unbound";

std::string_view declared_prefix(std::string_view attr_name) {
    return attr_name == "xmlns" ? std::string_view{} : attr_name.substr(6);
}

}  // namespace

void NamespaceContext::scan(pugi::xml_node root, std::optional<bool> nested_declarations) {
    root_ = root;
    root_decls_.clear();
    nested_decls_ = false;
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
        std::string_view n = a.name();
        if (is_namespace_declaration(n)) root_decls_.emplace_back(std::string(declared_prefix(n)), a.value());
    }
    root_prefix_ = std::string(name_prefix(root.name()));
    document_ns_ = root ? std::string(resolve(root, root_prefix_)) : std::string();
    if (document_ns_ == UNBOUND) document_ns_.clear();
    // Declarations below the root are rare; when there are none every lookup
    // is answered from the root.
    if (!root) return;
    if (nested_declarations) {
        nested_decls_ = *nested_declarations;
        return;
    }
    walk_tree(root, [&](pugi::xml_node n) {
        if (n == root || n.type() != pugi::node_element) return Walk::into;
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            if (name[0] == 'x' && is_namespace_declaration(name)) {
                nested_decls_ = true;
                return Walk::stop;
            }
        }
        return Walk::into;
    });
}

std::string_view NamespaceContext::resolve(pugi::xml_node element, std::string_view prefix) const {
    if (prefix == "xml") return XML_NS;
    if (nested_decls_) {
        for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent()) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                std::string_view an = a.name();
                if (is_namespace_declaration(an) && declared_prefix(an) == prefix) return a.value();
            }
        }
    } else {
        for (const auto& [p, uri] : root_decls_)
            if (p == prefix) return uri;
    }
    // A saved document keeps its schema-instance attributes as "xsi:..." while
    // the declarations are gone (the written root declares the prefix): the
    // next save, and every copy taken for an export, read it as that namespace.
    if (prefix == "xsi") return XSI_NS;
    return prefix.empty() ? std::string_view{} : UNBOUND;
}

}  // namespace kvx::scl
