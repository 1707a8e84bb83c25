#include "kvx/scl/scl_ordering.hpp"

#include <algorithm>
#include <vector>

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl {

namespace {

// The order of the SCL schema: the base element's Text and Private, Header,
// Substation, Communication, IED, DataTypeTemplates, then Line and Process;
// any other element goes before the templates.
int top_level_key(std::string_view local) {
    if (local == "Text" || local == "Private") return 0;
    if (local == "Header") return 1;
    if (local == "Substation") return 2;
    if (local == "Communication") return 3;
    if (local == "IED") return 4;
    if (local == "DataTypeTemplates") return 6;
    if (local == "Line" || local == "Process") return 7;
    return 5;
}

int type_key(std::string_view local) {
    if (local == "LNodeType") return 0;
    if (local == "DOType") return 1;
    if (local == "DAType") return 2;
    if (local == "EnumType") return 3;
    return 4;
}

}  // namespace

void stable_sort_children(const XmlEdits& edits, pugi::xml_node parent, int (*key)(std::string_view local)) {
    struct Entry {
        int key;
        pugi::xml_node node;
    };
    std::vector<Entry> entries;
    int current = -1;
    bool sorted = true;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        int k = c.type() == pugi::node_element ? key(local_name(c)) : (current < 0 ? -1 : current);
        if (k < current) sorted = false;
        if (c.type() == pugi::node_element) current = k;
        entries.push_back({k, c});
    }
    if (sorted) return;
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    for (const Entry& e : entries) edits.move(e.node, parent);
}

// The order the SCL schema gives an LN0's children (an LN holds a prefix of
// them): Text, Private, DataSet, ReportControl, LogControl, DOI, Inputs,
// Outputs, Log, GSEControl, SampledValueControl, SettingControl.
int SclOrdering::ln_child_key(std::string_view local) {
    if (local == "Text") return 1;
    if (local == "Private") return 2;
    if (local == "DataSet") return 10;
    if (local == "ReportControl") return 20;
    if (local == "LogControl") return 30;
    if (local == "DOI") return 40;
    if (local == "Inputs") return 50;
    if (local == "Outputs") return 55;
    if (local == "Log") return 57;
    if (local == "GSEControl") return 60;
    if (local == "SampledValueControl") return 70;
    if (local == "SettingControl") return 80;
    return 999;
}

void SclOrdering::sort_ln_children(const XmlEdits& edits, pugi::xml_node ln_element) {
    if (ln_element) stable_sort_children(edits, ln_element, &SclOrdering::ln_child_key);
}

void SclOrdering::normalize_scl_top_level_order(const XmlEdits& edits, pugi::xml_node root) {
    if (root) stable_sort_children(edits, root, &top_level_key);
}

void SclOrdering::normalize_datatype_templates_order(Iec61850Config& document) {
    pugi::xml_node dtt = document.datatype_templates();
    if (dtt) stable_sort_children(document.edits, dtt, &type_key);
}

}  // namespace kvx::scl
