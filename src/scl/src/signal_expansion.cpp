/*
 * Turns type definitions into nested signal items by recursion: an SDO leads into the DOType it
 * names, and a Struct attribute into the BDAs of its DAType. Both recursions share one expansion
 * state, which holds the types currently open and a running item count. Each type is pushed before
 * its children are visited and popped after them, so the path always mirrors the nesting.
 */
#include "signal_expansion.hpp"

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

namespace {

pugi::xml_node lookup(const TypeMap& map, std::string_view id) {
    if (id.empty()) return {};
    auto it = map.find(id);
    return it == map.end() ? pugi::xml_node{} : it->second;
}

std::string joined(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + 1 + b.size());
    out.append(a).append(".").append(b);
    return out;
}

}  // namespace

void SignalExpander::attach(SignalItem& item, const SignalItem* context, std::string_view do_path) const {
    if (!context) return;
    item.ldInst = context->ldInst;
    item.lnClass = context->lnClass;
    item.prefix = context->prefix;
    item.lnInst = context->lnInst;
    item.lnName = context->lnName;
    // An SDO adds its own name to the path, so "phsA" below "A" becomes "A.phsA"; a DA or BDA
    // keeps the path of the object that holds it. This reads kind and name, so both must be set
    // before the call.
    item.doName = item.kind == SignalKind::sdo ? joined(do_path, item.name) : std::string(do_path);
}

std::vector<SignalItem> SignalExpander::do_type_children(pugi::xml_node do_type, const SignalItem* context,
                                                         std::string_view do_path) {
    std::vector<SignalItem> out;
    if (!expansion_.can_enter(do_type)) return out;
    expansion_.path.push_back(do_type);
    for (pugi::xml_node c = do_type.first_child(); c; c = c.next_sibling()) {
        // Reaching the limit ends the loop but keeps what was built, so the list can be cut short.
        // The count is shared, so the enclosing levels stop at their next child too.
        if (expansion_.items >= expansion_.max_items) break;
        if (config_.is(c, "DA")) {
            out.push_back(attribute(c, {}, SignalKind::da, {}, context, do_path));
        } else if (config_.is(c, "SDO")) {
            ++expansion_.items;
            SignalItem sdo;
            sdo.kind = SignalKind::sdo;
            sdo.name = c.attribute("name").value();
            sdo.element = c;
            if (context) attach(sdo, context, do_path);
            else sdo.doName = sdo.name;
            // The SDO's full path is the base for its children, so paths grow by one name per
            // level. The view points into sdo.doName, which is why sdo is moved into the list only
            // after this call has returned.
            sdo.children = do_type_children(lookup(index_.dotype, c.attribute("type").value()), context,
                                            context ? std::string_view(sdo.doName) : std::string_view{});
            out.push_back(std::move(sdo));
        }
    }
    expansion_.path.pop_back();
    return out;
}

SignalItem SignalExpander::attribute(pugi::xml_node element, std::string_view parent_da_name, SignalKind kind,
                                     std::string_view parent_fc, const SignalItem* context,
                                     std::string_view do_path) {
    ++expansion_.items;
    SignalItem item;
    item.kind = kind;
    item.name = element.attribute("name").value();
    item.element = element;
    // A BDA name is built on its parent's full name: "f" inside "mag" becomes "mag.f", and deeper
    // levels go on from there.
    item.daName = kind == SignalKind::bda ? joined(parent_da_name, item.name) : item.name;
    pugi::xml_attribute fc = element.attribute("fc");
    // A BDA without an fc attribute inherits the one passed down; a DA never inherits, and stays
    // empty when it has none.
    item.fc = (kind == SignalKind::da || fc) ? fc.value() : std::string(parent_fc);
    item.bType = element.attribute("bType").value();
    item.type = element.attribute("type").value();
    attach(item, context, do_path);
    if (item.bType == "Struct" && !item.type.empty()) {
        pugi::xml_node da_type = lookup(index_.datype, item.type);
        if (expansion_.can_enter(da_type)) {
            expansion_.path.push_back(da_type);
            for (pugi::xml_node c = da_type.first_child(); c; c = c.next_sibling()) {
                if (expansion_.items >= expansion_.max_items) break;
                if (config_.is(c, "BDA"))
                    item.children.push_back(attribute(c, item.daName, SignalKind::bda, item.fc, context, do_path));
            }
            expansion_.path.pop_back();
        }
    }
    return item;
}

}  // namespace kvx::scl
