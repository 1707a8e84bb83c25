/*
 * Holds the fixed lookup tables for combo boxes, field rules and columns, and picks the
 * label/value list that fits a table cell. Each table is a function-local static, built on the
 * first call and then shared read-only, so returned references and pointers stay valid until
 * static destruction at program exit. The cell lookup turns a column and a type into a key of the
 * type maps, so the key spelling must match on both sides.
 */
#include "kvx/iec104/iec104_tables.hpp"

#include <cstdio>

#include "kvx/iec104/iec104_config.hpp"

namespace kvx {

const std::map<std::string, LabelValueMap>& GENFRAME_COMBO() {
    static const std::map<std::string, LabelValueMap> combo = {{"enTime", {{"ON", "1"}, {"OFF", "0"}}}};
    return combo;
}

const std::map<std::string, FieldRule>& FIELD_RULES() {
    static const std::map<std::string, FieldRule> rules = [] {
        std::map<std::string, FieldRule> r = {
            {"sizeoftypeid", {"int", 1, 1}},      {"sizeofvsq", {"int", 1, 1}},
            {"sizeofcot", {"int", 1, 2}},         {"originatoraddress", {"int", 0, 255}},
            {"sizeofca", {"int", 1, 2}},          {"addressofasdu", {"int", 0, 65535}},
            {"sizeofioa", {"int", 1, 3}},         {"maxsizeofasdu", {"int", 1, 249}},
            {"tgroup0", {"int", 0, 100000}},
        };
        // Adds "tgroup01" to "tgroup16" with two-digit padding; the unpadded "tgroup0" is a
        // separate key, listed above.
        for (int g = 1; g <= 16; ++g) {
            char key[16];
            std::snprintf(key, sizeof key, "tgroup%02d", g);
            r[key] = {"int", 0, 100000};
        }
        return r;
    }();
    return rules;
}

const std::vector<std::string>& IEC104TableConfig::visible_columns() {
    static const std::vector<std::string> cols = {"descName", "nIOA", "tGI", "tSpon", "vDb", "nGroup", "dataLabel"};
    return cols;
}

// Keep in step with get_combobox_map, which returns null for a column it does not test for.
const std::vector<std::string>& IEC104TableConfig::combo_columns() {
    static const std::vector<std::string> cols = {"tGI", "tSpon", "nGroup"};
    return cols;
}

const std::map<std::string, LabelValueMap>& IEC104TableConfig::type_maps() {
    static const std::map<std::string, LabelValueMap> maps = [] {
        std::map<std::string, LabelValueMap> m = {
            {"item_map_b", {{"Not use", "-1"}, {"M_SP_NA_1 <1>", "1"}, {"M_SP_TB_1 <30>", "30"}}},
            {"item_map_f",
             {{"Not use", "-1"},
              {"M_ME_NA_1 <9>", "9"},
              {"M_ME_NB_1 <11>", "11"},
              {"M_ME_NC_1 <13>", "13"},
              {"M_ME_TD_1 <34>", "34"},
              {"M_ME_TE_1 <35>", "35"},
              {"M_ME_TF_1 <36>", "36"}}},
            {"item_map_c", {{"Not use", "-1"}, {"C_SC_NA_1 <45>", "45"}}},
        };
        LabelValueMap groups = {{"group_all", ""}};
        // Only the label is padded: g = 3 gives "group_03" with the value "3".
        for (int g = 1; g <= 16; ++g) {
            char label[16];
            std::snprintf(label, sizeof label, "group_%02d", g);
            groups.emplace_back(label, std::to_string(g));
        }
        m["item_nGroup"] = std::move(groups);
        return m;
    }();
    return maps;
}

// For "nGroup" the type is ignored. "tGI" and "tSpon" share one list per type: vType "f" gives the
// key "item_map_f".
const LabelValueMap* IEC104TableConfig::get_combobox_map(std::string_view column, std::string_view vType) {
    const auto& maps = type_maps();
    std::string name;
    if (column == "nGroup") name = "item_nGroup";
    else if (column == "tGI" || column == "tSpon") name = "item_map_" + std::string(vType);
    else return nullptr;
    // A type without a list, such as "x", ends here as null, so callers must check the result.
    const auto it = maps.find(name);
    return it == maps.end() ? nullptr : &it->second;
}

const LabelValueMap* IEC104TableConfig::get_combobox_map(std::string_view column, const Iec104Entry& entry) {
    return get_combobox_map(column, entry.get("vType"));
}

}  // namespace kvx
