/*
 * Answers one confirmed MMS request from the loaded model and returns the encoded reply.
 * answer_mms_request decodes the request, serve picks the handling by its type, and helpers report
 * failures by throwing ServiceFailure, which becomes an error reply in one place. No state is kept
 * between requests: a name list sent in parts relies solely on the last name the client passes
 * back and on sorted names.
 */
#include "sim_mms_service.hpp"

#include <algorithm>

#include "kvx/core/constants.hpp"
#include "kvx/mms/mms_error.hpp"

namespace kvx::sim {

namespace {

using namespace kvx::mms;

// ServiceError classes and codes (ISO 9506-2).
constexpr int ACCESS = 7, OBJECT_ACCESS_UNSUPPORTED = 1, OBJECT_NON_EXISTENT = 2;
// The conflict code reports an answer that does not fit the PDU size.
constexpr int SERVICE = 4, OBJECT_CONSTRAINT_CONFLICT = 5;
// DataAccessError codes of a Read result.
constexpr int DATA_TEMPORARILY_UNAVAILABLE = 2, DATA_OBJECT_NON_EXISTENT = 10;
// Room for the PDU and list headers around the names of one GetNameList part.
constexpr std::size_t NAME_LIST_OVERHEAD = 64;

// Not derived from std::exception, so only a handler naming this type, or a catch-all, stops it on
// its way to answer_mms_request.
struct ServiceFailure {
    int error_class;
    int code;
};

// For services that fail as a whole on an unknown domain. Read looks the domain up itself, since
// there only the one variable fails.
const SimMmsDomain& domain_of(const SimMmsModel& model, const std::string& name) {
    const SimMmsDomain* d = model.find(name);
    if (!d) throw ServiceFailure{ACCESS, OBJECT_NON_EXISTENT};
    return *d;
}

GetNameListResponse name_list(const SimMmsModel& model, const GetNameListRequest& r, std::size_t max_pdu_size) {
    std::vector<std::string> all;
    if (r.object_class == ObjectClass::domain) {
        for (const SimMmsDomain& d : model.domains) all.push_back(d.name);
    } else if (r.object_class == ObjectClass::named_variable || r.object_class == ObjectClass::named_variable_list) {
        // An empty domain is answered with an empty list, not with an error.
        if (r.domain.empty()) return {{}, false};  // nothing is VMD-specific here
        const SimMmsDomain& d = domain_of(model, r.domain);
        all = r.object_class == ObjectClass::named_variable ? d.variables : d.variable_lists;
    } else {
        throw ServiceFailure{ACCESS, OBJECT_ACCESS_UNSUPPORTED};
    }
    // Domains come in document order and must be sorted for the search below; the other two lists
    // are sorted already.
    if (r.object_class == ObjectClass::domain) std::sort(all.begin(), all.end());
    // Starts at the first name greater than the given one, which need not exist itself: after C,
    // the list A, B, D continues with D.
    auto from = r.continue_after ? std::upper_bound(all.begin(), all.end(), *r.continue_after) : all.begin();
    GetNameListResponse response;
    // The comparison keeps the unsigned subtraction from wrapping when the PDU size is 64 or less.
    std::size_t budget = max_pdu_size > NAME_LIST_OVERHEAD ? max_pdu_size - NAME_LIST_OVERHEAD : 0;
    for (auto it = from; it != all.end(); ++it) {
        // Four bytes are allowed on top of each name. With a PDU size of 84 the budget is 20: a
        // first 8-character name costs 12 and leaves 8, so a second one goes into the next part.
        std::size_t cost = it->size() + 4;
        if (cost > budget) {
            // An empty part with more_follows set would give the client no new name to continue
            // after, so it would repeat the same request endlessly.
            if (response.names.empty()) throw ServiceFailure{SERVICE, OBJECT_CONSTRAINT_CONFLICT};
            response.more_follows = true;
            return response;
        }
        budget -= cost;
        response.names.push_back(*it);
    }
    response.more_follows = false;
    return response;
}

/// A GOOSE control block or one of its components, by MMS name.
std::optional<MmsData> gocb_part(const SimMmsDomain& d, const std::string& item) {
    for (const auto& [name, value] : d.gocbs) {
        if (item == name) return value;
        // The added $ keeps block gcb1 from claiming names of gcb10.
        if (!item.starts_with(name + "$")) continue;
        // Value and type are walked in step, because the value holds no component names: the type
        // gives the position, the value the data.
        const MmsData* v = &value;
        const MmsTypeSpec* t = &gocb_type();
        std::string rest = item.substr(name.size() + 1);
        while (!rest.empty()) {
            // For DstAddress$VID the first pass takes item 5 of the block, the second item 2 of
            // the address.
            std::string part = rest.substr(0, rest.find('$'));
            rest = rest.size() > part.size() ? rest.substr(part.size() + 1) : std::string();
            auto c = std::find_if(t->components.begin(), t->components.end(),
                                  [&](const MmsTypeComponent& x) { return x.name == part; });
            // Also reached when a name goes deeper than a leaf, whose type has no components.
            if (c == t->components.end()) return std::nullopt;
            v = &v->items[static_cast<std::size_t>(c - t->components.begin())];
            t = &c->type;
        }
        return *v;
    }
    return std::nullopt;
}

// Needs the sorted order that the loader gives variables.
bool has_variable(const SimMmsDomain& d, const std::string& item) {
    return std::binary_search(d.variables.begin(), d.variables.end(), item);
}

ServiceResponse serve(const SimMmsModel& model, const ServiceRequest& request, std::size_t max_pdu_size) {
    if (auto* r = std::get_if<GetNameListRequest>(&request)) return name_list(model, *r, max_pdu_size);
    if (auto* r = std::get_if<ReadRequest>(&request)) {
        ReadResponse response;
        // Each variable gets its own result in request order, so one unknown name does not spoil
        // the others.
        for (const ObjectName& n : r->variables) {
            AccessResult result;
            const SimMmsDomain* d = model.find(n.domain);
            std::optional<MmsData> value = d ? gocb_part(*d, n.item) : std::nullopt;
            if (value) {
                result.value = std::move(*value);
            } else {
                // Process values are not simulated; only control blocks have values.
                result.success = false;
                // Separates a name the model knows but has no value for from one it does not know,
                // or whose domain is unknown.
                result.error = d && has_variable(*d, n.item) ? DATA_TEMPORARILY_UNAVAILABLE : DATA_OBJECT_NON_EXISTENT;
            }
            response.results.push_back(std::move(result));
        }
        return response;
    }
    if (auto* r = std::get_if<GetVariableAccessAttributesRequest>(&request)) {
        const SimMmsDomain& d = domain_of(model, r->name.domain);
        // Control blocks are checked before LNs; only these two levels have a type of their own to
        // report.
        if (d.gocbs.count(r->name.item)) return GetVariableAccessAttributesResponse{false, gocb_type()};
        if (auto it = d.ln_types.find(r->name.item); it != d.ln_types.end())
            return GetVariableAccessAttributesResponse{false, it->second};
        // A deeper name, such as a single attribute, exists but is refused as unsupported; an
        // unknown one is reported as non-existent.
        throw ServiceFailure{ACCESS, has_variable(d, r->name.item) ? OBJECT_ACCESS_UNSUPPORTED : OBJECT_NON_EXISTENT};
    }
    if (auto* r = std::get_if<GetNamedVariableListAttributesRequest>(&request)) {
        const SimMmsDomain& d = domain_of(model, r->name.domain);
        auto it = d.datasets.find(r->name.item);
        if (it == d.datasets.end()) throw ServiceFailure{ACCESS, OBJECT_NON_EXISTENT};
        return GetNamedVariableListAttributesResponse{false, it->second};
    }
    // Reached by whatever request type is not handled above, so a new type needs its own branch
    // before this line.
    return IdentifyResponse{"VELT", "velt-kvx-devsim", std::string(VER_APP)};
}

}  // namespace

std::string answer_mms_request(const SimMmsModel& model, const MmsPdu& request, std::size_t max_pdu_size) {
    try {
        // Decoding and encoding both run inside the try, so an MmsError from either ends in an
        // error reply.
        std::string response =
            encode_confirmed_response(request.invoke_id, serve(model, decode_service_request(request.service), max_pdu_size));
        // Name lists are budgeted by estimate and the other answers not at all, so the encoded
        // size is checked here for all of them. The error reply that replaces an oversized answer
        // carries only the invoke id, class and code.
        if (response.size() > max_pdu_size) throw ServiceFailure{SERVICE, OBJECT_CONSTRAINT_CONFLICT};
        return response;
    } catch (const ServiceFailure& f) {
        return encode_confirmed_error(request.invoke_id, f.error_class, f.code);
    } catch (const MmsError&) {
        // A service this device does not offer.
        return encode_confirmed_error(request.invoke_id, SERVICE, 0);
    }
}

}  // namespace kvx::sim
