#include <gtest/gtest.h>

#include "kvx/core/json_text.hpp"

using nlohmann::ordered_json;

TEST(JsonText, NestsWithFourBlanksAndKeepsKeyOrder) {
    ordered_json v;
    v["z"] = 1;
    v["a"] = ordered_json::array({"x", ordered_json::object({{"k", true}})});
    v["empty_list"] = ordered_json::array();
    v["empty_map"] = ordered_json::object();
    v["none"] = nullptr;
    EXPECT_EQ(kvx::json_text(v),
              "{\n"
              "    \"z\": 1,\n"
              "    \"a\": [\n"
              "        \"x\",\n"
              "        {\n"
              "            \"k\": true\n"
              "        }\n"
              "    ],\n"
              "    \"empty_list\": [],\n"
              "    \"empty_map\": {},\n"
              "    \"none\": null\n"
              "}");
}

TEST(JsonText, EscapesOnlyWhatJsonRequires) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Київ €", "\"Київ €\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"l1\nl2\tx\r", R"("l1\nl2\tx\r")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"C:/dir/файл.cid", "\"C:/dir/файл.cid\""},
        // Bytes that are not UTF-8 are replaced so that the text parses again.
        {"a\xff" "b\xc3", "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\""},
        {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvx::json_text(ordered_json(c.in)), c.out) << c.in;
        EXPECT_TRUE(ordered_json::accept(c.out));
    }
}
