#pragma once
// Small XML helpers shared by the SCL code: local names, namespace URIs and
// the namespace context of a parsed document.
//
// pugixml keeps names as written ("scl:IED"). Which namespace a prefix stands
// for is resolved here from the xmlns declarations in scope, so a file in no
// namespace, in the SCL namespace with or without a prefix, or with elements
// of private namespaces is read alike.
#include <pugixml.hpp>

#include <string>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx::scl {

inline constexpr std::string_view SCL_NS = "http://www.iec.ch/61850/2003/SCL";
inline constexpr std::string_view XSI_NS = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view XSD_NS = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view XML_NS = "http://www.w3.org/XML/1998/namespace";

/// The element or attribute name without its prefix.
inline std::string_view local_name(std::string_view qualified) {
    auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}
inline std::string_view local_name(pugi::xml_node node) { return local_name(std::string_view(node.name())); }

/// The local part of a NUL-terminated name, found in one pass without the
/// name being measured first (for walks that look at every name of a file).
inline const char* local_part(const char* qualified) {
    for (const char* p = qualified; *p != '\0'; ++p)
        if (*p == ':') return p + 1;
    return qualified;
}

/// The prefix of a qualified name, empty when there is none.
inline std::string_view name_prefix(std::string_view qualified) {
    auto colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view{} : qualified.substr(0, colon);
}

/// A visitor's answer in `walk_tree`: go into the node's children, pass over
/// them, or end the walk.
enum class Walk { into, over, stop };

/// Visits `from` and everything below it in document order, without
/// recursion (a deeply nested file cannot exhaust the stack). `visit(node)`
/// returns a Walk.
template <class Visit>
void walk_tree(pugi::xml_node from, Visit&& visit) {
    if (!from) return;
    for (pugi::xml_node cur = from;;) {
        const Walk step = visit(cur);
        if (step == Walk::stop) return;
        pugi::xml_node next = step == Walk::into ? cur.first_child() : pugi::xml_node{};
        while (!next) {
            if (cur == from) return;
            next = cur.next_sibling();
            if (!next) cur = cur.parent();
        }
        cur = next;
    }
}

/// True for an `xmlns` or `xmlns:p` attribute (a declaration, not model data).
inline bool is_namespace_declaration(std::string_view attr_name) {
    return attr_name == "xmlns" || attr_name.starts_with("xmlns:");
}

/// Namespace resolution for one document. Declarations normally sit on the
/// root only; then every lookup is answered from the root's declarations.
/// Otherwise the ancestors of an element are searched.
class NamespaceContext {
public:
    /// Reads the root's declarations and looks for declarations below it,
    /// unless the caller already knows whether there are any.
    void scan(pugi::xml_node root, std::optional<bool> nested_declarations = std::nullopt);

    /// The namespace URI that `prefix` (empty: the default namespace) stands
    /// for at `element`. Unbound prefixes give a marker that matches no URI.
    std::string_view resolve(pugi::xml_node element, std::string_view prefix) const;

    /// Namespace URI of an element's name.
    std::string_view element_ns(pugi::xml_node element) const {
        return resolve(element, name_prefix(element.name()));
    }

    const std::string& document_ns() const { return document_ns_; }
    const std::string& root_prefix() const { return root_prefix_; }

private:
    std::vector<std::pair<std::string, std::string>> root_decls_;  // prefix ("" default) -> URI
    std::string document_ns_;
    std::string root_prefix_;
    bool nested_decls_ = false;
    pugi::xml_node root_;
};

}  // namespace kvx::scl
