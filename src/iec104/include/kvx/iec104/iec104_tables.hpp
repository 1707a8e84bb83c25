#pragma once
// Static tables of the IEC 104 side: package path, signal keys, editable columns,
// numeric ranges of settings and the type maps of the signal tables.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx {

class Iec104Entry;

/// The IEC 104 template package, relative to the program folder or the working folder.
inline constexpr std::string_view PACKAGE_PATH = "templates/iec104.pkg";

/// The keys every signal entry carries.
inline constexpr std::array<std::string_view, 11> SIGNAL_STRUCTURE = {
    "descName", "dataLabel", "kpAddr", "kpLen", "kpIndex", "nIOA", "tGI", "tSpon", "vDb", "nGroup", "vType"};

/// The entry keys the signal tables let the user edit.
inline constexpr std::array<std::string_view, 5> EDITABLE_COLUMNS = {"tGI", "tSpon", "vDb", "nGroup", "dataLabel"};

/// A label shown to the user and the value stored for it.
using LabelValueMap = std::vector<std::pair<std::string, std::string>>;

/// Setting attributes shown as an ON/OFF choice instead of a number.
const std::map<std::string, LabelValueMap>& GENFRAME_COMBO();

struct FieldRule {
    std::string type;  // always "int"
    long long min;
    long long max;
};
/// Numeric ranges of setting attributes, keyed by the attribute name in lower case.
const std::map<std::string, FieldRule>& FIELD_RULES();

/// The table configuration handed to the signal tables.
struct IEC104TableConfig {
    static const std::vector<std::string>& visible_columns();
    static const std::vector<std::string>& combo_columns();
    /// "item_map_b", "item_map_f", "item_map_c", "item_nGroup" -> label/value pairs.
    static const std::map<std::string, LabelValueMap>& type_maps();
    /// The choice list of a column for an entry: nGroup -> item_nGroup; tGI and tSpon
    /// -> item_map_{vType}; otherwise none (nullptr).
    static const LabelValueMap* get_combobox_map(std::string_view column, const Iec104Entry& entry);
    static const LabelValueMap* get_combobox_map(std::string_view column, std::string_view vType);
};

}  // namespace kvx
