/*
 * Lists the GOOSE publishers of all IEDs in the file and reports those that share a network
 * address or a GOOSE ID. goose_publishers first indexes the GSE addresses, then walks the control
 * blocks and joins each to its address. find_goose_clashes passes that list twice through collect,
 * each time with a different key function. Nothing in the document is changed.
 */
#include "kvx/scl/goose_publishers.hpp"

#include <map>
#include <tuple>

#include "kvx/scl/field_checks.hpp"
#include "kvx/scl/iec61850_config.hpp"
#include "kvx/scl/value_helper.hpp"

namespace kvx::scl {

namespace {

/// An APPID by value: "1" and "0001" are the same on the wire.
std::string appid_key(const std::string& appid) {
    // "1", "0001" and " 01 " all become "0001", and "3e8" becomes "03E8". All zeros leave no first
    // digit, so they are set to "0" and padded to "0000". More than four significant digits are
    // kept as they are, and text that is not hex is only trimmed and upper-cased.
    std::string v = upper_ascii(trim_copy(appid));
    if (!is_hex_digits(v)) return v;
    const std::size_t first = v.find_first_not_of('0');
    v = first == std::string::npos ? "0" : v.substr(first);
    return std::string(v.size() < 4 ? 4 - v.size() : 0, '0') + v;
}

// Groups publishers by key and emits one clash for each group of two or more, in order of first
// appearance. An empty key means the publisher takes no part. For keys A, B, A the groups are {0,
// 2} and {1}, and only A is reported.
template <class Key>
void collect(std::vector<GooseClash>& out, GooseClashKind kind, const std::vector<GoosePublisher>& publishers,
             Key key_of) {
    std::map<std::string, std::size_t> first_of;  // key -> index in out
    std::vector<std::vector<const GoosePublisher*>> groups;
    std::vector<std::string> keys;
    for (const GoosePublisher& p : publishers) {
        const std::string key = key_of(p);
        if (key.empty()) continue;
        // The stored number indexes groups and keys, which must grow together; it becomes valid
        // when the fresh branch appends to both.
        auto [it, fresh] = first_of.try_emplace(key, groups.size());
        if (fresh) {
            groups.emplace_back();
            keys.push_back(key);
        }
        // The pointers refer to elements of publishers, which stays unchanged while they are in
        // use.
        groups[it->second].push_back(&p);
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].size() < 2) continue;
        GooseClash clash{kind, keys[i], {}};
        for (const GoosePublisher* p : groups[i]) clash.publishers.push_back(*p);
        out.push_back(std::move(clash));
    }
}

}  // namespace

std::vector<GoosePublisher> goose_publishers(const Iec61850Config& config) {
    // The GSEs of each IED's ConnectedAPs by (IED name, ldInst, cbName); the
    // first one of a key is the address its block publishes with.
    std::map<std::tuple<std::string, std::string, std::string>, pugi::xml_node> gse_of;
    config.for_each(config.root(), "ConnectedAP", [&](pugi::xml_node cap) {
        const std::string ied = cap.attribute("iedName").value();
        for (pugi::xml_node gse : config.children(cap, "GSE"))
            gse_of.try_emplace({ied, gse.attribute("ldInst").value(), gse.attribute("cbName").value()}, gse);
    });
    std::vector<GoosePublisher> out;
    for (pugi::xml_node ied : config.children(config.root(), "IED")) {
        const std::string ied_name = ied.attribute("name").value();
        config.for_each(ied, "LDevice", [&](pugi::xml_node ld) {
            const std::string ld_inst = ld.attribute("inst").value();
            for (pugi::xml_node gc : config.children(config.child(ld, "LN0"), "GSEControl")) {
                GoosePublisher p;
                p.ied_name = ied_name;
                p.ld_inst = ld_inst;
                p.cb_name = gc.attribute("name").value();
                p.go_id = trim_copy(gc.attribute("appID").value());
                // A missing or blank appID gets a default built from the block's path, such as
                // "BAY1LD0/LLN0$GO$GC1", so go_id is not empty for any publisher.
                if (p.go_id.empty()) p.go_id = ied_name + ld_inst + "/LLN0$GO$" + p.cb_name;
                p.element = gc;
                // A block without a GSE keeps an empty mac and appid and is still listed, so its
                // GOOSE ID is compared even though its address cannot be.
                if (auto it = gse_of.find({ied_name, ld_inst, p.cb_name}); it != gse_of.end()) {
                    const AddressMap address = SclValueHelper::address_map(config.child(it->second, "Address"));
                    auto value = [&](const char* type) {
                        auto v = address.find(type);
                        return v == address.end() ? std::string() : upper_ascii(trim_copy(v->second));
                    };
                    p.mac = value("MAC-Address");
                    p.appid = value("APPID");
                }
                out.push_back(std::move(p));
            }
        });
    }
    return out;
}

// An address clash needs the same MAC and the same APPID; sharing just one of them is not
// reported. Address clashes come first, then GOOSE ID clashes, and the same publishers can appear
// in both.
std::vector<GooseClash> find_goose_clashes(const Iec61850Config& config) {
    const std::vector<GoosePublisher> publishers = goose_publishers(config);
    std::vector<GooseClash> out;
    collect(out, GooseClashKind::address, publishers, [](const GoosePublisher& p) {
        return p.mac.empty() || p.appid.empty() ? std::string() : p.mac + " " + appid_key(p.appid);
    });
    collect(out, GooseClashKind::go_id, publishers, [](const GoosePublisher& p) { return p.go_id; });
    return out;
}

}  // namespace kvx::scl
