/*
 * Pins the exact text that kvx::json_text writes and the input that kvx::parse_json refuses. The
 * writer tests compare whole strings for layout, escapes and replaced bytes, and write one very
 * deep value on a thread with a small stack. The parser test feeds it texts, many built with
 * repeated(), and checks the kind and the message of the JsonError it throws.
 */
#include <gtest/gtest.h>
#include <kvx/testing/small_stack.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "kvx/core/json_text.hpp"

using nlohmann::ordered_json;

TEST(JsonText, NestsWithFourBlanksAndKeepsKeyOrder) {
    ordered_json v;
    // z goes in before a, so a writer that sorted its keys would fail here.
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
        // The expected text must be valid JSON itself; a raw 0xff byte left in it would be
        // refused.
        EXPECT_TRUE(ordered_json::accept(c.out));
    }
}

namespace {

std::string repeated(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

}  // namespace

TEST(JsonText, WritesAnyDepthWithoutRecursion) {
    // Arrays nested far deeper than a recursive writer's stack would take; the
    // writer runs on a thread with a small stack to make sure.
    constexpr std::size_t kDepth = 20000;
    // Built from the inside out: 7 is wrapped in one more array on each turn, and the moves avoid
    // copying everything nested so far.
    ordered_json v = 7;
    for (std::size_t i = 0; i < kDepth; ++i) {
        ordered_json outer = ordered_json::array();
        outer.push_back(std::move(v));
        v = std::move(outer);
    }
    std::string text;
    ASSERT_TRUE(kvx::testing::run_on_small_stack([&] { text = kvx::json_text(v, 0); }));
    // With an indent of 0 each bracket still gets its own line, only without blanks. Depth 2 would
    // give "[\n[\n7\n]\n]".
    EXPECT_EQ(text, repeated("[\n", kDepth) + "7" + repeated("\n]", kDepth));
}

// Arrays and objects count together towards the depth, and the default limit of 64 is itself still
// allowed.
TEST(JsonText, ParsingRefusesNestingBeyondTheLimitBeforeBuildingAnything) {
    using Kind = kvx::JsonError::Kind;
    struct Case {
        const char* name;
        std::string text;
        // Empty where the text must parse, otherwise the kind the error must carry.
        std::optional<Kind> refused;
    } cases[] = {
        {"flat object", R"({"a": [1, {"b": null}]})", std::nullopt},
        {"nesting at the limit", repeated("[", 64) + repeated("]", 64), std::nullopt},
        {"one level beyond", repeated("[", 65) + repeated("]", 65), Kind::too_deep},
        {"objects count like arrays", repeated(R"({"k":)", 65) + "1" + repeated("}", 65), Kind::too_deep},
        {"brackets in strings are text", "[\"" + repeated("[{", 100) + "\", \"\\\"[[[\"]", std::nullopt},
        {"a million open brackets", repeated("[", 1000000), Kind::too_deep},
        {"deep but broken early: the depth is seen first", repeated("[", 70) + "x", Kind::too_deep},
        {"not JSON", "{\"a\": }", Kind::invalid},
        {"empty text", "", Kind::invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const ordered_json v = kvx::parse_json(c.text);
            // Reached only when the text parsed, which is a failure if a refusal was expected.
            EXPECT_FALSE(c.refused) << kvx::json_text(v);
        } catch (const kvx::JsonError& e) {
            ASSERT_TRUE(c.refused) << e.what();
            EXPECT_EQ(e.kind, *c.refused);
            // The message for depth is fixed in full, while the one for invalid text is checked
            // only by its start.
            if (e.kind == Kind::too_deep) EXPECT_STREQ(e.what(), "JSON nested deeper than 64 levels");
            else EXPECT_TRUE(std::string(e.what()).starts_with("invalid JSON: ")) << e.what();
        }
    }
    // A caller with a flatter format gives its own limit.
    EXPECT_NO_THROW(kvx::parse_json<nlohmann::json>(R"({"a": {"b": 1}})", 2));
    // The array is the third level, inside two objects, so it is one beyond the limit of 2.
    EXPECT_THROW(kvx::parse_json<nlohmann::json>(R"({"a": {"b": [1]}})", 2), kvx::JsonError);
}
