// Saving is idempotent over one session: whatever number of full saves, and
// the IID and stripped exports taken between them, give the bytes a fresh load
// of the same file gives.
#include <gtest/gtest.h>

#include "scl_test_util.hpp"

namespace kvx::scl {
namespace {

using test::scl;

const std::string DOC = scl(
    "<Header id=\"h\"/>"
    "<Communication><SubNetwork name=\"S\"><ConnectedAP iedName=\"DEV1\" apName=\"S1\"/>"
    "<ConnectedAP iedName=\"EXT\" apName=\"S1\"/></SubNetwork></Communication>"
    "<IED name=\"DEV1\"><Private type=\"x\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"tNote\"/>"
    "<AccessPoint name=\"S1\"><Server><Authentication/><LDevice inst=\"LD0\">"
    "<LN0 lnClass=\"LLN0\" inst=\"\" lnType=\"L\"><DOI name=\"Mod\"><DAI name=\"stVal\">"
    "<Val xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" i:nil=\"false\" i:type=\"x\">on</Val>"
    "</DAI></DOI></LN0></LDevice></Server></AccessPoint></IED>"
    "<IED name=\"EXT\"/>"
    "<DataTypeTemplates><LNodeType id=\"L\" lnClass=\"LLN0\"/></DataTypeTemplates>");

TEST(SclResave, XsiAttributesSurviveEverySaveAndExport) {
    auto fresh = [] { return test::load(DOC); };
    const std::string full = fresh()->prepare_to_save();
    const std::string iid = fresh()->prepare_iid();
    const std::string stripped = fresh()->prepare_to_save_without_extref();
    ASSERT_NE(full.find("xsi:type=\"tNote\""), std::string::npos) << full;
    ASSERT_NE(full.find("xsi:nil=\"false\""), std::string::npos) << full;

    auto live = fresh();
    EXPECT_EQ(live->prepare_to_save(), full);
    EXPECT_EQ(live->prepare_to_save(), full);
    EXPECT_EQ(live->prepare_iid(), iid);
    EXPECT_EQ(live->prepare_to_save_without_extref(), stripped);
    EXPECT_EQ(live->prepare_to_save(), full);
    // Undo history: the second save records nothing.
    EXPECT_FALSE(live->history.can_undo());
}

}  // namespace
}  // namespace kvx::scl
