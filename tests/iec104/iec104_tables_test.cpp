/*
 * Checks the fixed tables behind the signal and settings views: which drop-down map belongs to a
 * column and signal kind, and sample values of the maps and field rules. Lookups return pointers
 * into the shared tables of type_maps(), with nullptr meaning that a column has no map.
 */
#include <gtest/gtest.h>

#include "kvx/iec104/iec104_config.hpp"
#include "kvx/iec104/iec104_tables.hpp"

using kvx::IEC104TableConfig;

TEST(Iec104Tables, ComboboxMapFollowsColumnAndSignalKind) {
    struct Case {
        const char* column;
        const char* vType;
        const char* expected_map;  // nullptr for none
    } cases[] = {
        {"tGI", "b", "item_map_b"}, {"tSpon", "f", "item_map_f"}, {"tGI", "c", "item_map_c"},
        {"tGI", "x", nullptr},      {"nGroup", "b", "item_nGroup"}, {"vDb", "f", nullptr},
    };
    for (const auto& c : cases) {
        const auto* map = IEC104TableConfig::get_combobox_map(c.column, c.vType);
        if (!c.expected_map) {
            EXPECT_EQ(map, nullptr) << c.column << c.vType;
        } else {
            // Compares addresses: the lookup must return the shared map itself, not an equal copy.
            EXPECT_EQ(map, &IEC104TableConfig::type_maps().at(c.expected_map)) << c.column << c.vType;
        }
    }
    // This overload takes the kind from the entry's own vType. A DO right under the root is enough
    // to make an entry.
    auto cfg = kvx::Iec104Config::from_bytes("<S><CONFIG/><DO vType='f'/></S>");
    EXPECT_EQ(IEC104TableConfig::get_combobox_map("tGI", cfg.do_elements[0]),
              &IEC104TableConfig::type_maps().at("item_map_f"));
}

TEST(Iec104Tables, MapsAndRulesHoldTheirValues) {
    const auto& maps = IEC104TableConfig::type_maps();
    EXPECT_EQ(maps.at("item_map_f").size(), 7u);
    // Pairs hold the text shown first and the value stored second.
    EXPECT_EQ(maps.at("item_map_f")[3], (std::pair<std::string, std::string>{"M_ME_NC_1 <13>", "13"}));
    const auto& groups = maps.at("item_nGroup");
    // Stops here on a wrong size, as front() and back() on an empty list are undefined.
    ASSERT_EQ(groups.size(), 17u);
    EXPECT_EQ(groups.front().second, "");
    EXPECT_EQ(groups.back(), (std::pair<std::string, std::string>{"group_16", "16"}));
    const auto& rules = kvx::FIELD_RULES();
    EXPECT_EQ(rules.size(), 25u);
    EXPECT_EQ(rules.at("tgroup16").max, 100000);
    EXPECT_EQ(rules.at("addressofasdu").max, 65535);
    EXPECT_EQ(kvx::GENFRAME_COMBO().at("enTime")[0].second, "1");
}
