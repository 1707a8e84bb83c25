#pragma once
// Canonical child orders of an SCL document: the children of an LN, the
// top-level sections and the data type definitions. All sorts are stable.
#include <pugixml.hpp>

#include "kvx/core/xml_edits.hpp"

#include <string_view>

namespace kvx::scl {

class Iec61850Config;

struct SclOrdering {
    /// Sort key of an LN0/LN child by its local name.
    static int ln_child_key(std::string_view local);
    /// Text, Private, DataSet, ReportControl, LogControl, DOI, Inputs,
    /// Outputs, Log, GSEControl, SampledValueControl, SettingControl, then
    /// everything else in its relative order.
    static void sort_ln_children(const XmlEdits& edits, pugi::xml_node ln_element);
    /// Text, Private, Header, Substation, Communication, IED, any other
    /// element, DataTypeTemplates, Line, Process.
    static void normalize_scl_top_level_order(const XmlEdits& edits, pugi::xml_node root);
    /// LNodeType, DOType, DAType, EnumType, anything else, in the first
    /// DataTypeTemplates of the document.
    static void normalize_datatype_templates_order(Iec61850Config& document);
};

/// Stable regrouping of `parent`'s children by the key of their local name
/// (ascending). Text between elements stays with the element before it.
void stable_sort_children(const XmlEdits& edits, pugi::xml_node parent, int (*key)(std::string_view local));

}  // namespace kvx::scl
