#pragma once
// The namespaces of names a save writes outside the document's own: the
// content of a Private is written as it was, namespaces and all, in every
// form, and an exchange file keeps foreign elements and attributes in their
// namespaces as well. The written root declares the document namespace as
// its default one (and "xsd" and "xsi" when it is the canonical root); every
// other binding a written name needs is declared on the element it stands on.
#include <pugixml.hpp>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kvx/core/xml_edits.hpp"
#include "kvx/scl/scl_xml.hpp"

namespace kvx::scl {

/// What the written root start tag binds.
struct WrittenRoot {
    /// The namespace of unprefixed element names below it (empty: none).
    std::string default_ns;
    /// The canonical start tag, which also binds "xsd" and "xsi".
    bool canonical = false;
};

class NamespaceKeeper {
public:
    /// `names` resolves the tree's names as they were read (the declarations
    /// still in place where a step is called).
    NamespaceKeeper(const NamespaceContext& names, const XmlEdits& edits, WrittenRoot root)
        : names_(names), edits_(edits), root_(std::move(root)) {}

    /// What the root of a document in `document_ns` binds once written: the
    /// canonical start tag (see scl_writer.hpp) for an SCL root that keeps an
    /// attribute (its default declaration of the document namespace counts),
    /// whose default namespace is the SCL one; otherwise the document's own.
    static WrittenRoot written_root(pugi::xml_node root, const std::string& document_ns);

    /// True for a Private element of the document namespace.
    bool is_private(pugi::xml_node element) const;

    /// The content of `holder` is written as it is: each content element is
    /// given the declarations its names need where the written root and the
    /// content's own declarations do not give them (no name is changed).
    /// Outside the content no declaration is written. Returns whether a
    /// declaration is left in the content.
    bool keep_content(pugi::xml_node holder);

    /// The exchange form of the names of the whole tree: elements of the
    /// document namespace lose their prefix; other elements and qualified
    /// attributes keep theirs (a generated one where an element had none),
    /// schema-instance attributes are written "xsi:"; the content of every
    /// Private stays as it was; each binding is declared where it is used and
    /// no other declaration is left. Returns whether an "xsi:" attribute is
    /// written.
    bool qualify(pugi::xml_node root);

private:
    /// A prefix and the namespace it must stand for.
    struct Binding {
        std::string prefix;
        std::string uri;
    };
    /// What one element's written names need, and how they change.
    struct Plan {
        pugi::xml_node element;
        std::string name;  // the element's new name; empty: unchanged
        std::vector<std::pair<pugi::xml_attribute, std::string>> renames;  // new name, empty: removed
        std::vector<Binding> needs;
    };

    /// The namespace a name resolved to is written as (the document
    /// namespace becomes the written root's default one).
    std::string written_uri(std::string_view uri) const;
    /// Plans the element as it is written within a Private's content.
    Plan plan_kept(pugi::xml_node element) const;
    /// Plans the element in its exchange form.
    Plan plan_qualified(pugi::xml_node element);
    /// Adds `uri` under `prefix` to the plan's needs; where the element
    /// already needs that prefix for another namespace, a generated prefix
    /// is used. Returns the prefix used.
    std::string need(Plan& plan, std::string prefix, const std::string& uri);
    std::string generated_prefix(const std::string& uri);
    /// Walks the elements from `top` with the written bindings in scope,
    /// declaring what the plans (in document order) need.
    bool declare(pugi::xml_node top, const std::vector<Plan>& plans) const;

    const NamespaceContext& names_;
    const XmlEdits& edits_;
    WrittenRoot root_;
    std::map<std::string, std::string, std::less<>> generated_;  // namespace -> prefix
};

}  // namespace kvx::scl
