#pragma once
// Names of elements and attributes as the compare sees them: by namespace and
// local name, whatever prefix a file used. An element of the document's own
// namespace is known by its local name (its kind); another one also by its
// namespace, shown as "{URI}name".
#include <pugixml.hpp>

#include <string>
#include <string_view>

#include "kvx/scl/scl_xml.hpp"

namespace kvx::compare::detail {

struct QualifiedName {
    std::string_view ns;     // empty for the document namespace (elements) or none (attributes)
    std::string_view local;

    bool operator==(const QualifiedName&) const = default;
    /// "name", "xsi:name" for the schema-instance namespace, "{URI}name" otherwise.
    std::string shown() const;
};

/// The element's name; `ns` empty when it is in the document namespace.
inline QualifiedName element_name(const scl::NamespaceContext& names, pugi::xml_node element) {
    const char* name = element.name();
    const char* local = scl::local_part(name);
    const std::string_view prefix = local == name ? std::string_view{} : std::string_view(name, local - 1 - name);
    std::string_view ns = names.resolve(element, prefix);
    if (ns == names.document_ns()) ns = {};
    else if (ns.empty()) ns = "-";  // no namespace in a document that has one
    return {ns, local};
}

/// The attribute's name; `ns` empty for an unqualified attribute. A namespace
/// declaration is not an attribute of the model: `local` is empty then.
inline QualifiedName attribute_name(const scl::NamespaceContext& names, pugi::xml_node element,
                                    pugi::xml_attribute attribute) {
    const char* name = attribute.name();
    const char* local = scl::local_part(name);
    if (local == name) return {{}, name[0] == 'x' && std::string_view(name) == "xmlns" ? "" : local};
    const std::string_view prefix(name, local - 1 - name);
    if (prefix == "xmlns") return {{}, {}};
    return {names.resolve(element, prefix), local};
}

}  // namespace kvx::compare::detail
