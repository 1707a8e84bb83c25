// Typed values of the signal tables and the order the tables sort in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kvx/iec104/iec104_config.hpp"
#include "kvx/iec104/signal_values.hpp"

namespace kvx {
namespace {

TEST(SignalValues, TypedTextIsStoredInTheFieldsForm) {
    struct Case {
        const char* field;
        const char* typed;
        // An empty optional means the text is refused; an empty string means the cell is cleared.
        std::optional<std::string> stored;
    } cases[] = {
        {"tGI", "007", "7"},          {"tGI", "1.5", std::nullopt}, {"tGI", "-0", "0"},
        {"tGI", "-12", "-12"},        {"nIOA", " 100 ", "100"},     {"nGroup", "", ""},
        {"kpAddr", "+5", std::nullopt}, {"tSpon", "abc", std::nullopt},
        {"nIOA", "123456789012345678901234", "123456789012345678901234"},
        {"vDb", "0,5", std::nullopt}, {"vDb", ".5", "0.5"},         {"vDb", "2", "2.0"},
        {"vDb", "0.00001", "1e-05"},  {"vDb", "1e16", "1e+16"},     {"vDb", "100000", "100000.0"},
        {"vDb", "-1.25E2", "-125.0"}, {"vDb", "0.1", "0.1"},        {"vDb", "1.", "1.0"},
        {"vDb", ".", std::nullopt},   {"vDb", "1e999", std::nullopt}, {"vDb", "nan", std::nullopt},
        {"vDb", "1e", std::nullopt},  {"vDb", "  ", ""},
        {"dataLabel", "  note  ", "note"}, {"descName", "x", "x"},
    };
    // Whole-number fields are handled as digits, so "007" loses its zeros, "-0" its sign, and 24
    // digits survive that no 64-bit integer could hold. vDb goes through a floating-point number
    // and back: ".5" becomes "0.5", while 1e999 overflows and is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- '" + c.typed + "'");
        EXPECT_EQ(typed_signal_value(c.field, c.typed), c.stored);
    }
    // Sixteen digits before the point are still written out; from 1e16 up and below 0.0001 the
    // exponent form is used, with at least two exponent digits.
    EXPECT_EQ(shortest_decimal_text(1234567890123456.0), "1234567890123456.0");
    EXPECT_EQ(shortest_decimal_text(0.0001), "0.0001");
    EXPECT_EQ(shortest_decimal_text(1.5e-7), "1.5e-07");
}

// Lists one field of the entries in their current order, which makes an order easy to compare.
std::vector<std::string> column(const Iec104Config& cfg, const char* key) {
    std::vector<std::string> out;
    for (const auto& e : cfg.do_elements) out.push_back(e.get(key));
    return out;
}

TEST(SignalValues, SortReordersTheSignalListAsOneStep) {
    auto cfg = Iec104Config::from_bytes(
        "<SCL><DEVICE><CONFIG/><SIGNAL>"
        "<DO descName='b' nIOA='100' vDb='0.5'/><DO descName='Я' nIOA='9' vDb=''/>"
        "<DO descName='A' nIOA='20' vDb='2.0'/><DO descName='я2' nIOA='20' vDb='-1'/>"
        "</SIGNAL></DEVICE></SCL>");
    // Compared as numbers, 9 comes before 20 and 100; as texts "100" would be first. A and я2 both
    // have 20 and keep their order.
    cfg.sort_entries("nIOA", false);
    EXPECT_EQ(column(cfg, "descName"), (std::vector<std::string>{"Я", "A", "я2", "b"})) << "stable for equal values";
    EXPECT_EQ(cfg.history().undo_name(), "sort signals");
    // Simply reversing the ascending list would put я2 before A.
    cfg.sort_entries("nIOA", true);
    EXPECT_EQ(column(cfg, "descName"), (std::vector<std::string>{"b", "A", "я2", "Я"}))
        << "descending keeps equal values in their order";
    cfg.sort_entries("vDb", false);
    EXPECT_EQ(column(cfg, "vDb"), (std::vector<std::string>{"-1", "0.5", "2.0", ""}))
        << "numbers by value, then texts: a column with empty cells still sorts";
    cfg.sort_entries("descName", false);
    EXPECT_EQ(column(cfg, "descName"), (std::vector<std::string>{"A", "b", "Я", "я2"})) << "texts ignore case";
    // The list is already in this order, so the repeated sort must leave the history alone;
    // otherwise one undo would appear to do nothing.
    const std::size_t steps = cfg.history().size();
    cfg.sort_entries("descName", false);
    EXPECT_EQ(cfg.history().size(), steps) << "an order that does not change makes no step";

    // Four sorts were recorded. This undo takes back the last, and the three below lead to the
    // loaded order.
    cfg.history().undo();
    EXPECT_EQ(column(cfg, "vDb"), (std::vector<std::string>{"-1", "0.5", "2.0", ""}));
    cfg.history().undo();
    cfg.history().undo();
    cfg.history().undo();
    EXPECT_EQ(column(cfg, "descName"), (std::vector<std::string>{"b", "Я", "A", "я2"}));
    // Repeats the first sort, by ascending nIOA.
    cfg.history().redo();
    EXPECT_EQ(column(cfg, "descName"), (std::vector<std::string>{"Я", "A", "я2", "b"}));
    const std::string saved = cfg.prepare_to_save("T");
    EXPECT_LT(saved.find("descName=\"Я\""), saved.find("descName=\"b\"")) << "the save writes the sorted order";
}

}  // namespace
}  // namespace kvx
