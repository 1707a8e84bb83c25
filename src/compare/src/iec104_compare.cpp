/*
 * Compares two configurations in two passes, settings and then signals, and returns one group for
 * each. Both passes flatten their side into a list of items with an identity, let match_lists pair
 * the items, and walk the pairs in merged order to build nodes. Paired items are compared
 * attribute by attribute. Signals left without a partner get a second chance through the memory
 * point they read, which turns a removal and an addition into one renumbering. Both passes draw
 * their nodes from one Listing, whose count of unlisted differences is read at the end.
 */
#include "kvx/compare/iec104_compare.hpp"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "kvx/iec104/iec104_config.hpp"
#include "kvx/scl/scl_xml.hpp"
#include "list_matching.hpp"
#include "listing.hpp"

namespace kvx::compare {

namespace {

using namespace detail;
using NodeList = std::vector<DiffNodePtr>;

// A settings element (the root, the device, INFO, each element of CONFIG) or
// a signal, with what identifies it.
struct Item {
    // A handle into the configuration's document, not a copy, so both configurations must outlive
    // the comparison.
    pugi::xml_node element;
    std::string identity;  // element name of a setting, information object address of a signal
};

// Hashes exactly what same_identity compares; if one of the two changes, the other must follow, or
// equal items could land under different hashes and never be paired.
std::size_t identity_hash(const Item& item) { return std::hash<std::string>{}(item.identity); }
bool same_identity(const Item& a, const Item& b) { return a.identity == b.identity; }

// The point of the device's memory map a signal reads.
using MemoryPoint = std::tuple<std::string, std::string, std::string, std::string>;
// A missing attribute reads as the empty string, so signals that lack all four attributes share
// one memory point.
MemoryPoint memory_point(pugi::xml_node signal) {
    return {signal.attribute("kpAddr").value(), signal.attribute("kpLen").value(),
            signal.attribute("kpIndex").value(), signal.attribute("vType").value()};
}

class Iec104Comparer {
public:
    Difference run(const Iec104Config& before, const Iec104Config& after);

private:
    /// Attribute by attribute; `skip` names one left out (the address of a
    /// renumbered signal, reported on its own).
    NodeList compare_attributes(pugi::xml_node before, pugi::xml_node after, std::string_view skip = {});
    NodeList compare_settings(const Iec104Config& before, const Iec104Config& after);
    NodeList compare_signals(const Iec104Config& before, const Iec104Config& after);

    // Shared by both passes and never reset, so one comparer serves one comparison. A request to
    // it for a node may give nothing, which is why each result is tested before it is filled in.
    Listing listing_;
};

// Two passes: the first walks the old attributes and finds removed and changed ones, the second
// walks the new attributes and finds the added ones. Lookup is by name, so attribute order makes
// no difference. With a="1" b="2" before and b="3" c="4" after, the result is a removed, b
// changed, c added.
NodeList Iec104Comparer::compare_attributes(pugi::xml_node before, pugi::xml_node after, std::string_view skip) {
    NodeList out;
    const auto declaration = [](pugi::xml_attribute a) { return scl::is_namespace_declaration(a.name()); };
    for (pugi::xml_attribute o = before.first_attribute(); o; o = o.next_attribute()) {
        if (declaration(o) || skip == o.name()) continue;
        const pugi::xml_attribute n = after.attribute(o.name());
        if (!n) {
            if (auto d = listing_.difference(Change::removed, Subject::attribute, o.name())) {
                d->old_value = o.value();
                out.push_back(std::move(d));
            }
        } else if (std::string_view(o.value()) != n.value()) {
            if (auto d = listing_.difference(Change::changed, Subject::attribute, o.name())) {
                d->old_value = o.value();
                d->new_value = n.value();
                out.push_back(std::move(d));
            }
        }
    }
    for (pugi::xml_attribute n = after.first_attribute(); n; n = n.next_attribute()) {
        // Attributes present on both sides were already handled in the first pass.
        if (declaration(n) || skip == n.name() || before.attribute(n.name())) continue;
        if (auto d = listing_.difference(Change::added, Subject::attribute, n.name())) {
            d->new_value = n.value();
            out.push_back(std::move(d));
        }
    }
    return out;
}

NodeList Iec104Comparer::compare_settings(const Iec104Config& before, const Iec104Config& after) {
    const auto settings = [](const Iec104Config& config) {
        std::vector<Item> items{{config.root(), config.root().name()}};
        // Without an info element the parent is null, and when INFO sits directly under the root
        // its parent is the root, which is already in the list; both cases add nothing here.
        if (const pugi::xml_node device = config.info_element.parent(); device && device != config.root())
            items.push_back({device, device.name()});
        if (config.info_element) items.push_back({config.info_element, config.info_element.name()});
        for (pugi::xml_node e : config.config_elements) items.push_back({e, e.name()});
        return items;
    };
    const std::vector<Item> old_items = settings(before), new_items = settings(after);
    NodeList out;
    const ListMatch match = match_lists(old_items, new_items, identity_hash, same_identity,
                                        [](const Item&) { return false; });
    // An index of NO_MATCH on one side means that the item exists only on the other. Moves are not
    // looked at, so a setting in another place is no difference.
    for_each_in_merged_order(match, [&](std::size_t o, std::size_t n) {
        if (n == NO_MATCH) {
            if (auto d = listing_.difference(Change::removed, Subject::element, old_items[o].identity))
                out.push_back(std::move(d));
        } else if (o == NO_MATCH) {
            if (auto d = listing_.difference(Change::added, Subject::element, new_items[n].identity))
                out.push_back(std::move(d));
        } else if (NodeList inner = compare_attributes(old_items[o].element, new_items[n].element); !inner.empty()) {
            // The holder is not a difference itself; it is made only when some attribute differs,
            // so equal settings leave no trace.
            out.push_back(Listing::holder(new_items[n].identity, {}, std::move(inner)));
        }
    });
    return out;
}

NodeList Iec104Comparer::compare_signals(const Iec104Config& before, const Iec104Config& after) {
    const auto signals = [](const Iec104Config& config) {
        std::vector<Item> items;
        items.reserve(config.do_elements.size());
        for (const Iec104Entry& e : config.do_elements) items.push_back({e.element(), e.get("nIOA")});
        return items;
    };
    const std::vector<Item> old_items = signals(before), new_items = signals(after);
    const ListMatch match =
        match_lists(old_items, new_items, identity_hash, same_identity, [](const Item&) { return true; });

    // Signals only on one side that read the same point of the memory map,
    // one on each side: the same signal under another address.
    struct Candidates {
        // The indices keep the last signal seen for the point, so they identify the signal only
        // while the matching count is 1.
        std::size_t old_index = NO_MATCH, new_index = NO_MATCH;
        int old_count = 0, new_count = 0;
    };
    std::map<MemoryPoint, Candidates> unmatched;
    for (std::size_t o = 0; o < old_items.size(); ++o)
        if (match.old_to_new[o] == NO_MATCH) {
            Candidates& c = unmatched[memory_point(old_items[o].element)];
            c.old_index = o;
            ++c.old_count;
        }
    for (std::size_t n = 0; n < new_items.size(); ++n)
        if (match.new_to_old[n] == NO_MATCH) {
            Candidates& c = unmatched[memory_point(new_items[n].element)];
            c.new_index = n;
            ++c.new_count;
        }
    std::vector<std::size_t> renumbered_from(new_items.size(), NO_MATCH);
    std::vector<bool> renumbered(old_items.size(), false);
    for (const auto& [point, c] : unmatched) {
        // Only an unambiguous pair counts as renumbered. If two old signals and one new one read
        // the same point, nothing tells which of the two became the new one, so they stay two
        // removals and one addition.
        if (c.old_count != 1 || c.new_count != 1) continue;
        // The link is stored by new index, because the node is reported at the new signal's place;
        // the flag by old index suppresses the removal.
        renumbered_from[c.new_index] = c.old_index;
        renumbered[c.old_index] = true;
    }

    NodeList out;
    for_each_in_merged_order(match, [&](std::size_t o, std::size_t n) {
        if (n == NO_MATCH) {
            if (renumbered[o]) return;  // reported with its new address
            if (auto d = listing_.difference(Change::removed, Subject::element, "signal", old_items[o].identity)) {
                d->old_value = old_items[o].element.attribute("descName").value();
                // Indices start at 0 but positions at 1, since a position of 0 stands for none.
                d->old_position = o + 1;
                out.push_back(std::move(d));
            }
            return;
        }
        if (o == NO_MATCH) {
            if (const std::size_t from = renumbered_from[n]; from != NO_MATCH) {
                if (auto d = listing_.difference(Change::renumbered, Subject::element, "signal", new_items[n].identity)) {
                    d->old_value = old_items[from].identity;
                    d->new_value = new_items[n].identity;
                    d->old_position = from + 1;
                    d->new_position = n + 1;
                    // The address is left out because the node already carries it as its old and
                    // new value. A signal going from 100 to 200 with a new descName thus gives one
                    // renumbered node with one child, not a second change for nIOA.
                    d->children = compare_attributes(old_items[from].element, new_items[n].element, "nIOA");
                    out.push_back(std::move(d));
                }
            } else if (auto d = listing_.difference(Change::added, Subject::element, "signal", new_items[n].identity)) {
                d->new_value = new_items[n].element.attribute("descName").value();
                d->new_position = n + 1;
                out.push_back(std::move(d));
            }
            return;
        }
        NodeList inner = compare_attributes(old_items[o].element, new_items[n].element);
        // A moved signal takes its attribute changes as children, so one node tells both; an
        // unmoved signal needs a plain holder, and only if something changed.
        if (match.moved[o]) {
            if (auto d = listing_.difference(Change::moved, Subject::element, "signal", new_items[n].identity)) {
                d->old_position = o + 1;
                d->new_position = n + 1;
                d->children = std::move(inner);
                out.push_back(std::move(d));
            }
        } else if (!inner.empty()) {
            out.push_back(Listing::holder("signal", new_items[n].identity, std::move(inner)));
        }
    });
    return out;
}

Difference Iec104Comparer::run(const Iec104Config& before, const Iec104Config& after) {
    Difference result;
    result.groups.push_back({std::string(SETTINGS_GROUP), compare_settings(before, after)});
    result.groups.push_back({std::string(SIGNALS_GROUP), compare_signals(before, after)});
    // Read after both passes, because each of them can add to the count.
    result.unlisted = listing_.unlisted();
    return result;
}

}  // namespace

Difference compare_104(const Iec104Config& before, const Iec104Config& after) {
    // A fresh comparer for each call starts with a new listing, so nothing carries over from an
    // earlier comparison.
    return Iec104Comparer().run(before, after);
}

}  // namespace kvx::compare
