/*
 * Rewrites names and xmlns declarations so that elements and attributes stay in their namespaces
 * when the document is written under a root with its own default namespace. The work runs in two
 * phases: a plan per element notes new names, attribute changes and the prefix bindings it needs,
 * and declare then walks the tree and adds the bindings not already in scope. Plans are collected
 * in document order, because declare matches them to elements in one pass. Content of Private
 * elements keeps its own names and declarations, while elements outside are brought to the root's
 * form.
 */
#include "namespace_keeper.hpp"

#include <cstring>

namespace kvx::scl {

namespace {

pugi::xml_node first_element_child(pugi::xml_node n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return c;
    return {};
}

pugi::xml_node next_element_sibling(pugi::xml_node n) {
    for (pugi::xml_node c = n.next_sibling(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return c;
    return {};
}

/// Visits the elements from `top` (included) in document order without
/// recursion: `enter(element)` on the way down, `leave(element)` once its
/// content is done.
template <class Enter, class Leave>
void walk_elements(pugi::xml_node top, Enter&& enter, Leave&& leave) {
    for (pugi::xml_node cur = top;;) {
        enter(cur);
        if (pugi::xml_node child = first_element_child(cur)) {
            cur = child;
            continue;
        }
        for (;;) {
            leave(cur);
            // Tested before the siblings, so the walk ends with the subtree and does not run on
            // into what follows top.
            if (cur == top) return;
            if (pugi::xml_node next = next_element_sibling(cur)) {
                cur = next;
                break;
            }
            cur = cur.parent();
        }
    }
}

/// A prefix no declaration binds (the name was not namespace-well-formed as
/// read): it is written as it was, with nothing to declare.
bool is_unbound(std::string_view uri) { return !uri.empty() && uri.front() == '\x01'; }

// Expects a namespace declaration: the six characters of "xmlns:" are cut, so xmlns:sv gives sv,
// and a plain xmlns gives the empty prefix of the default namespace.
std::string_view declared_prefix(std::string_view declaration) {
    return declaration == "xmlns" ? std::string_view{} : declaration.substr(6);
}

std::string declaration_name(std::string_view prefix) {
    return prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
}

}  // namespace

WrittenRoot NamespaceKeeper::written_root(pugi::xml_node root, const std::string& document_ns) {
    // Starts true when the document has a namespace; otherwise a root attribute other than a
    // namespace declaration is needed. An SCL root with neither keeps its empty namespace and is
    // not canonical.
    bool attributes = !document_ns.empty();
    for (pugi::xml_attribute a = root.first_attribute(); a && !attributes; a = a.next_attribute())
        attributes = !is_namespace_declaration(a.name()) && !is_namespace_declaration(local_name(a.name()));
    const bool canonical = attributes && std::strcmp(local_part(root.name()), "SCL") == 0;
    return {canonical ? std::string(SCL_NS) : document_ns, canonical};
}

bool NamespaceKeeper::is_private(pugi::xml_node element) const {
    if (element.type() != pugi::node_element) return false;
    const char* name = element.name();
    const char* local = local_part(name);
    if (std::strcmp(local, "Private") != 0) return false;
    // For sv:Private, local points three characters in, so the prefix has length 2. The namespace
    // test below keeps an element of another namespace that is also called Private from counting.
    const std::string_view prefix = local == name ? std::string_view{} : std::string_view(name, local - 1 - name);
    return names_.resolve(element, prefix) == names_.document_ns();
}

// A document read without a namespace but given a canonical root is covered too: its empty URI
// equals document_ns and so becomes the root's default.
std::string NamespaceKeeper::written_uri(std::string_view uri) const {
    return uri == names_.document_ns() ? root_.default_ns : std::string(uri);
}

// Records that the element needs this prefix for this URI and returns the prefix to write. An
// element can bind a prefix only once, so if it already stands for another URI in this plan, the
// generated one is used instead.
std::string NamespaceKeeper::need(Plan& plan, std::string prefix, const std::string& uri) {
    for (const Binding& b : plan.needs) {
        if (b.prefix != prefix) continue;
        if (b.uri == uri) return prefix;
        prefix = generated_prefix(uri);
        break;
    }
    plan.needs.push_back({prefix, uri});
    return prefix;
}

std::string NamespaceKeeper::generated_prefix(const std::string& uri) {
    auto it = generated_.find(uri);
    // Numbers follow the order of first request, ns1, then ns2, and the map gives a URI the same
    // prefix on later requests.
    if (it == generated_.end()) it = generated_.emplace(uri, "ns" + std::to_string(generated_.size() + 1)).first;
    return it->second;
}

NamespaceKeeper::Plan NamespaceKeeper::plan_kept(pugi::xml_node element) const {
    Plan plan{element, {}, {}, {}};
    auto add = [&](std::string_view prefix) {
        if (prefix == "xml") return;
        const std::string_view uri = names_.resolve(element, prefix);
        if (is_unbound(uri)) return;
        for (const Binding& b : plan.needs)
            if (b.prefix == prefix) return;  // one element resolves a prefix one way
        plan.needs.push_back({std::string(prefix), written_uri(uri)});
    };
    add(name_prefix(element.name()));
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        // An attribute without a prefix is in no namespace, whatever the default is, so it needs
        // no binding.
        if (!is_namespace_declaration(name) && name.find(':') != std::string_view::npos) add(name_prefix(name));
    }
    return plan;
}

NamespaceKeeper::Plan NamespaceKeeper::plan_qualified(pugi::xml_node element) {
    Plan plan{element, {}, {}, {}};
    const std::string_view name = element.name();
    const std::string_view prefix = name_prefix(name);
    const std::string_view uri = names_.resolve(element, prefix);
    if (!is_unbound(uri)) {
        const std::string written = written_uri(uri);
        // The root's default namespace and "no namespace" are written
        // without a prefix; any other namespace with one.
        const bool unprefixed = written == root_.default_ns || written.empty();
        std::string used = need(plan, unprefixed ? std::string() : prefix.empty() ? generated_prefix(written)
                                                                                 : std::string(prefix),
                                written);
        // With the SCL namespace as document namespace and default, scl:IED is written as IED; an
        // unprefixed element of another namespace gets a generated prefix, as in ns1:Item.
        if (used != prefix) plan.name = used.empty() ? std::string(local_name(name)) : used + ":" + std::string(local_name(name));
    }
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view attr = a.name();
        if (is_namespace_declaration(attr)) {
            // An empty new name marks the attribute for removal in qualify; declare then adds the
            // bindings that are still needed.
            plan.renames.emplace_back(a, std::string());
            continue;
        }
        const std::string_view attr_prefix = name_prefix(attr);
        if (attr_prefix.empty() || attr_prefix == "xml") continue;
        const std::string_view attr_uri = names_.resolve(element, attr_prefix);
        if (is_unbound(attr_uri)) continue;
        const bool xsi = attr_uri == XSI_NS;
        const std::string used = need(plan, xsi ? std::string("xsi") : std::string(attr_prefix),
                                      xsi ? std::string(XSI_NS) : written_uri(attr_uri));
        if (used != attr_prefix) plan.renames.emplace_back(a, used + ":" + std::string(local_name(attr)));
    }
    return plan;
}

// Walks the tree alongside the plans; an element that is not the next planned one only opens and
// closes its scope. Returns true if a declaration was added or already stood on a planned element.
bool NamespaceKeeper::declare(pugi::xml_node top, const std::vector<Plan>& plans) const {
    // The written bindings in scope, innermost last, and where each open
    // element's own begin.
    std::vector<Binding> scope = {{"", root_.default_ns}};
    if (root_.canonical) {
        scope.push_back({"xsd", std::string(XSD_NS)});
        scope.push_back({"xsi", std::string(XSI_NS)});
    }
    std::vector<std::size_t> marks;
    auto bound = [&](std::string_view prefix) -> const std::string* {
        for (auto it = scope.rbegin(); it != scope.rend(); ++it)
            if (it->prefix == prefix) return &it->uri;
        return nullptr;
    };
    auto plan = plans.begin();
    bool declared = false;
    walk_elements(
        top,
        [&](pugi::xml_node e) {
            marks.push_back(scope.size());
            if (plan == plans.end() || plan->element != e) return;
            // What the element declares itself (a Private's content keeps its
            // declarations) holds for it and below.
            for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
                if (!is_namespace_declaration(a.name())) continue;
                scope.push_back({std::string(declared_prefix(a.name())), a.value()});
                declared = true;
            }
            for (auto need = plan->needs.rbegin(); need != plan->needs.rend(); ++need) {
                const std::string* uri = bound(need->prefix);
                if (uri && *uri == need->uri) continue;
                // The first needs go first among the attributes.
                edits_.prepend_attribute(e, declaration_name(need->prefix), need->uri);
                scope.push_back(*need);
                declared = true;
            }
            ++plan;
        },
        [&](pugi::xml_node) {
            // Drops the bindings this element added, so that its siblings do not take them as
            // declared.
            scope.resize(marks.back());
            marks.pop_back();
        });
    return declared;
}

bool NamespaceKeeper::keep_content(pugi::xml_node holder) {
    bool declared = false;
    for (pugi::xml_node top = first_element_child(holder); top; top = next_element_sibling(top)) {
        std::vector<Plan> plans;
        walk_elements(top, [&](pugi::xml_node e) { plans.push_back(plan_kept(e)); }, [](pugi::xml_node) {});
        // The call to declare comes first so that it runs for each child; the other way round, the
        // first true result would short-circuit the rest.
        declared = declare(top, plans) || declared;
    }
    return declared;
}

bool NamespaceKeeper::qualify(pugi::xml_node root) {
    // Every name is resolved first, while the declarations as read are all
    // in place; then the names change and the declarations go; then the
    // bindings are declared where the written names need them.
    std::vector<Plan> plans;
    std::vector<bool> kept;  // per open element: its content is a Private's
    walk_elements(
        root,
        [&](pugi::xml_node e) {
            // A Private element is itself qualified like its surroundings; only what lies below it
            // is kept. Pushing inside along with the test carries that down to each depth.
            const bool inside = !kept.empty() && kept.back();
            if (inside) plans.push_back(plan_kept(e));
            else if (e != root) plans.push_back(plan_qualified(e));
            else plans.push_back({e, std::string(local_name(e)), {}, {}});  // its attributes go to the written start tag
            kept.push_back(inside || is_private(e));
        },
        [&](pugi::xml_node) { kept.pop_back(); });
    bool uses_xsi = false;
    for (Plan& plan : plans) {
        pugi::xml_node e = plan.element;
        if (e == root) {
            for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
                if (is_namespace_declaration(a.name())) plan.renames.emplace_back(a, std::string());
        }
        // Removals go before renames so that an attribute about to disappear cannot block the name
        // another one is to get.
        for (const auto& [attr, renamed] : plan.renames)
            if (renamed.empty()) edits_.remove_attribute(e, attr);
        for (const auto& [attr, renamed] : plan.renames) {
            if (renamed.empty()) continue;
            // Two names that meet in one written name: the element's own
            // attribute of that name wins.
            bool taken = false;
            for (pugi::xml_attribute a = e.first_attribute(); a && !taken; a = a.next_attribute())
                taken = a != attr && renamed == a.name();
            if (taken) edits_.remove_attribute(e, attr);
            else edits_.rename_attribute(e, attr, renamed);
        }
        if (!plan.name.empty()) edits_.set_name(e, plan.name);
        // Only bindings noted in the plans count. The root's plan has none, so xsi used on the
        // root alone does not make the result true.
        for (const Binding& b : plan.needs) uses_xsi = uses_xsi || (b.prefix == "xsi" && b.uri == XSI_NS);
    }
    if (!root_.default_ns.empty()) edits_.prepend_attribute(root, "xmlns", root_.default_ns);
    plans.front().needs.clear();
    declare(root, plans);
    return uses_xsi;
}

}  // namespace kvx::scl
