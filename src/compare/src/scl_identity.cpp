/*
 * Decides what makes an SCL element the same one in two documents, and which parts of it carry
 * order, type references or text. The key of an element is built from the attributes that tell it
 * from its siblings of the same kind. A change to one of those attributes therefore gives another
 * element, reported as removed and added, while a change to any other attribute is reported inside
 * the matched pair.
 */
#include "scl_identity.hpp"


namespace kvx::compare::detail {

namespace {

// pugixml gives an empty string for a missing attribute, so absent and empty look the same in
// every key. The view points into the document.
std::string_view attr(pugi::xml_node e, const char* name) { return e.attribute(name).value(); }

// "LD0/Q0XCBR1" of an element naming a logical node with these attributes.
void append_ln_reference(std::string& out, pugi::xml_node e, const char* ld, const char* prefix,
                         const char* ln_class, const char* ln_inst) {
    out += attr(e, ld);
    out += '/';
    out += attr(e, prefix);
    out += attr(e, ln_class);
    out += attr(e, ln_inst);
}

// ".Pos.stVal" of a data reference, the attribute part only when there is one.
void append_data_reference(std::string& out, pugi::xml_node e, const char* data_object, const char* data_attribute) {
    if (std::string_view d = attr(e, data_object); !d.empty()) (out += '.') += d;
    if (std::string_view d = attr(e, data_attribute); !d.empty()) (out += '.') += d;
}

// An element with the name "Arr" and the ix "2" gives "Arr[2]"; without an ix the name stands
// alone.
std::string name_with_index(pugi::xml_node e) {
    std::string out(attr(e, "name"));
    if (std::string_view ix = attr(e, "ix"); !ix.empty()) ((out += '[') += ix) += ']';
    return out;
}

// A full entry reads "LD0/Q0XCBR1.Pos.stVal [ST]", and an ix of 3 puts "(3)" before the blank. The
// brackets are written even when fc is empty.
std::string fcda_key(pugi::xml_node e) {
    std::string out;
    append_ln_reference(out, e, "ldInst", "prefix", "lnClass", "lnInst");
    append_data_reference(out, e, "doName", "daName");
    if (std::string_view ix = attr(e, "ix"); !ix.empty()) ((out += '(') += ix) += ')';
    ((out += " [") += attr(e, "fc")) += ']';
    return out;
}

// Source (the publishing IED's data, or the control block for a later
// binding) and target (the subscriber's internal address).
std::string extref_key(pugi::xml_node e) {
    // The slash and the arrow are written even when their parts are empty: an entry with nothing
    // but the intAddr "VB1" becomes " / -> VB1". Since the source is part of the key, binding such
    // an entry to a source makes it a different element.
    std::string out(attr(e, "iedName"));
    out += ' ';
    append_ln_reference(out, e, "ldInst", "prefix", "lnClass", "lnInst");
    append_data_reference(out, e, "doName", "daName");
    if (std::string_view cb = attr(e, "srcCBName"); !cb.empty()) {
        out += " via ";
        append_ln_reference(out, e, "srcLDInst", "srcPrefix", "srcLNClass", "srcLNInst");
        (out += '.') += cb;
    }
    if (std::string_view pdo = attr(e, "pDO"); !pdo.empty()) (out += " for ") += pdo;
    (out += " -> ") += attr(e, "intAddr");
    return out;
}

std::string client_ln_key(pugi::xml_node e) {
    std::string out(attr(e, "iedName"));
    out += ' ';
    append_ln_reference(out, e, "ldInst", "prefix", "lnClass", "lnInst");
    if (std::string_view ap = attr(e, "apRef"); !ap.empty()) (out += " @") += ap;
    return out;
}

std::string lnode_key(pugi::xml_node e) {
    std::string out(attr(e, "iedName"));
    out += ' ';
    append_ln_reference(out, e, "ldInst", "prefix", "lnClass", "lnInst");
    return out;
}

// The slash keeps the border between the parts: "A" with "BC" and "AB" with "C" would otherwise
// give the same key.
std::string joined(pugi::xml_node e, const char* first, const char* second) {
    std::string out(attr(e, first));
    out += '/';
    out += attr(e, second);
    return out;
}

}  // namespace

// The first letter narrows the choice before whole names are compared. A kind without a rule of
// its own leaves the switch and is known by its name attribute. Keys need not be unique: siblings
// of one kind with equal or empty keys are paired in their order by match_lists.
std::string element_key(pugi::xml_node e, std::string_view kind) {
    if (kind.empty()) return std::string(attr(e, "name"));  // a nameless element
    switch (kind.front()) {
        case 'C':
            if (kind == "ConnectedAP") return joined(e, "iedName", "apName");
            if (kind == "ClientLN") return client_ln_key(e);
            break;
        case 'D':
            if (kind == "DOI" || kind == "DAI") return name_with_index(e);
            if (kind == "DataTypeTemplates") return {};
            if (kind == "LNodeType" || kind == "DOType" || kind == "DAType" || kind == "EnumType")
                return std::string(attr(e, "id"));
            break;
        case 'E':
            if (kind == "ExtRef") return extref_key(e);
            // Keyed by the number and not by the text, so a new text for the same ord is a changed
            // element.
            if (kind == "EnumVal") return std::string(attr(e, "ord"));
            break;
        case 'F':
            if (kind == "FCDA") return fcda_key(e);
            break;
        case 'G':
            if (kind == "GSE") return joined(e, "ldInst", "cbName");
            break;
        case 'H':
            if (kind == "Hitem") {
                std::string out(attr(e, "version"));
                ((out += '.') += attr(e, "revision"));
                return out;
            }
            break;
        case 'I':
            if (kind == "IEDName") {
                std::string scratch;
                // The element's text is part of its identity here. It is copied, because the view
                // may point into `scratch`, which ends with this block.
                std::string out(element_text(e, scratch));
                if (std::string_view ld = attr(e, "ldInst"); !ld.empty()) {
                    out += ' ';
                    append_ln_reference(out, e, "ldInst", "prefix", "lnClass", "lnInst");
                }
                if (std::string_view ap = attr(e, "apRef"); !ap.empty()) (out += " @") += ap;
                return out;
            }
            break;
        case 'L':
            if (kind == "LDevice") return std::string(attr(e, "inst"));
            if (kind == "LN0" || kind == "LN") {
                std::string out(attr(e, "prefix"));
                (out += attr(e, "lnClass")) += attr(e, "inst");
                return out;
            }
            if (kind == "LNode") return lnode_key(e);
            break;
        case 'P':
            if (kind == "P" || kind == "PhysConn" || kind == "Private") return std::string(attr(e, "type"));
            break;
        case 'S':
            if (kind == "SMV") return joined(e, "ldInst", "cbName");
            if (kind == "SDI") return name_with_index(e);
            break;
        case 'T':
            if (kind == "Terminal") {
                std::string_view node = attr(e, "connectivityNode");
                return std::string(node.empty() ? attr(e, "name") : node);
            }
            break;
        case 'V':
            if (kind == "Val") return std::string(attr(e, "sGroup"));
            break;
        default: break;
    }
    return std::string(attr(e, "name"));
}

// Under a DOType, SDO and DA are both ordered, and children_of numbers them in one sequence. Any
// pair of kinds not named here can be rearranged without a difference.
bool order_is_meaning(std::string_view parent, std::string_view child) {
    if (parent == "DataSet") return child == "FCDA";
    if (parent == "LNodeType") return child == "DO";
    if (parent == "DOType") return child == "SDO" || child == "DA";
    if (parent == "DAType") return child == "BDA";
    return false;
}

// A `type` on a DA or BDA counts as a reference only when bType is Struct or Enum; with any other
// bType it is compared as plain text.
TypeKind referenced_type(std::string_view kind, std::string_view attribute, std::string_view btype) {
    if (attribute == "lnType") return kind == "LN0" || kind == "LN" ? TypeKind::lnode : TypeKind::none;
    if (attribute != "type") return TypeKind::none;
    if (kind == "DO" || kind == "SDO") return TypeKind::dotype;
    if (kind == "DA" || kind == "BDA") {
        if (btype == "Struct") return TypeKind::datype;
        if (btype == "Enum") return TypeKind::enumtype;
    }
    return TypeKind::none;
}

// Joins the element's own text pieces, not those of its children, and trims the ends so that
// indentation makes no difference. A single piece is returned as a view into the document without
// copying; several are collected in `scratch`, so the result is valid only while `scratch` is left
// alone.
std::string_view element_text(pugi::xml_node element, std::string& scratch) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto trimmed = [&](std::string_view s) {
        const auto first = s.find_first_not_of(blanks);
        if (first == std::string_view::npos) return std::string_view{};
        return s.substr(first, s.find_last_not_of(blanks) - first + 1);
    };
    std::string_view single;
    bool several = false;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_pcdata && c.type() != pugi::node_cdata) continue;
        // A null data pointer means that no piece was found yet. Testing for an empty view instead
        // would confuse that with a first piece that is empty.
        if (!several && single.data() == nullptr) {
            single = c.value();
            continue;
        }
        // The first piece is copied only when a second one turns up: "ab", a comment and "cd" give
        // "abcd".
        if (!several) scratch.assign(single);
        several = true;
        scratch += c.value();
    }
    return trimmed(several ? std::string_view(scratch) : single);
}

}  // namespace kvx::compare::detail
