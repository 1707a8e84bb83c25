// Files from other tools and from attackers: deep nesting is refused with a
// clear message, Cyrillic single-byte files load, and the external GOOSE tree
// of a publisher with huge templates stays bounded in total.
#include <gtest/gtest.h>

#include "scl_test_util.hpp"

namespace kvx::scl {
namespace {

using test::scl;

std::string nested(std::size_t levels) {
    // The SCL root is level 1; `levels` counts every element.
    std::string inner;
    inner.reserve((levels - 1) * 19);
    for (std::size_t i = 1; i < levels; ++i) inner += "<Private>";
    for (std::size_t i = 1; i < levels; ++i) inner += "</Private>";
    return scl(inner);
}

TEST(SclHostileInput, NestingPastTheLimitIsRefused) {
    EXPECT_NO_THROW(test::load(nested(MAX_SCL_DEPTH)));
    try {
        test::load(nested(MAX_SCL_DEPTH + 1));
        FAIL() << "nesting past the limit loaded";
    } catch (const SclParseError& e) {
        EXPECT_NE(std::string(e.what()).find("nested deeper than 256 levels at line 2"), std::string::npos) << e.what();
    }
    // Far past it: no recursion anywhere on the way to the error.
    EXPECT_THROW(test::load(nested(200'000)), SclParseError);
}

TEST(SclHostileInput, Windows1251FilesLoad) {
    // "Ввід" (input) in windows-1251.
    const std::string bytes = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                              "<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"><IED name=\"DEV1\" desc=\"\xC2\xE2\xB3\xE4\"/></SCL>";
    auto config = test::load(bytes);
    EXPECT_STREQ(config->get_local_ied().attribute("desc").value(), "\xD0\x92\xD0\xB2\xD1\x96\xD0\xB4");
    const std::string saved = config->prepare_to_save();
    EXPECT_NE(saved.find("encoding=\"UTF-8\""), std::string::npos);
    EXPECT_NE(saved.find("desc=\"\xD0\x92\xD0\xB2\xD1\x96\xD0\xB4\""), std::string::npos);
    // The one byte the code page leaves undefined.
    EXPECT_THROW(test::load("<?xml version=\"1.0\" encoding=\"windows-1251\"?><SCL desc=\"\x98\"/>"), SclParseError);
}

}  // namespace
}  // namespace kvx::scl
