// The value walk against replays of an independent server's values
// conversations: every leaf our reader decodes equals the value the
// independent client decoded (values.json of each model), in the same order,
// and every request of ours had a recorded match.
#include <gtest/gtest.h>

#include "kvx/testing/shared_files.hpp"

#include "kvx/mms/mms_connection.hpp"
#include "kvx/mms/mms_error.hpp"
#include "kvx/mms/mms_value_json.hpp"
#include "kvx/mms/mms_value_reader.hpp"
#include "replay_server.hpp"

namespace kvx::mms {
namespace {

using nlohmann::json;

struct ValuesRead {
    std::vector<MmsLeaf> leaves;
    std::vector<std::string> unmatched;
    std::size_t requests = 0;
};

ValuesRead read_replay(const std::string& model, ValueReadOptions options = {}) {
    test::ReplayServer replay(test::values_conversation(model));
    MmsConnection mms;
    mms.connect("127.0.0.1", replay.port());
    MmsValueReader reader(mms, options);
    reader.read_model();
    ValuesRead r;
    r.leaves = reader.read_values();
    mms.conclude();
    r.unmatched = replay.unmatched();
    r.requests = replay.requests();
    return r;
}

TEST(MmsValuesReplay, EveryValueEqualsTheIndependentClients) {
    KVX_REQUIRE_SHARED("peers/recordings", "peers/models");
    for (const std::string& model : test::PEER_MODELS) {
        SCOPED_TRACE(model);
        const json expected = test::load_values(model).at("values");
        ValuesRead read = read_replay(model);
        EXPECT_EQ(read.unmatched, std::vector<std::string>{});
        const json ours = json::parse(leaves_json(read.leaves).dump());
        ASSERT_EQ(ours.size(), expected.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < expected.size() && differ < 10; ++i) {
            if (ours[i] == expected[i]) continue;
            ++differ;
            ADD_FAILURE() << "entry " << i << "\n  ours:     " << ours[i].dump() << "\n  expected: " << expected[i].dump();
        }
        for (const MmsLeaf& leaf : read.leaves) EXPECT_NE(leaf.status, LeafStatus::invalid) << leaf.ref << ": " << leaf.problem;
    }
}

TEST(MmsValuesReplay, ReadsOnlyWhatTheIndependentClientRead) {
    KVX_REQUIRE_SHARED("peers/recordings", "peers/models");
    // One LD by its name: the same requests, so the replay answers all of them.
    ValuesRead read = read_replay("substation-ied2-ptoc", {"IED2_PTOCGenericIO", false});
    EXPECT_EQ(read.unmatched, std::vector<std::string>{});
    EXPECT_EQ(read.leaves.size(), test::load_values("substation-ied2-ptoc").at("values").size());
    // The recording client's requests: two name lists, five LN types, 49 Reads.
    EXPECT_EQ(read.requests, 2u + 5u + 49u);
    // An LD the server does not have is one clear error naming those it has.
    test::ReplayServer replay(test::values_conversation("substation-ied2-ptoc"));
    MmsConnection mms;
    mms.connect("127.0.0.1", replay.port());
    MmsValueReader reader(mms, {"NoSuchLD", false});
    try {
        reader.read_model();
        ADD_FAILURE() << "no error";
    } catch (const MmsError& e) {
        EXPECT_STREQ(e.what(), "The server has no logical device NoSuchLD (it has: IED2_PTOCGenericIO)");
    }
}

TEST(MmsValuesReplay, EdgeCasesOfTheRecordingsReadAsEngineersExpect) {
    KVX_REQUIRE_SHARED("peers/recordings", "peers/models");
    ValuesRead read = read_replay("testmodel2");
    auto find = [&](const std::string& ref) -> const MmsLeaf* {
        for (const MmsLeaf& l : read.leaves)
            if (l.ref == ref) return &l;
        return nullptr;
    };
    const MmsLeaf* no_result = find("IEDBiogasCHP/LLN0$CO$Mod");
    ASSERT_NE(no_result, nullptr);
    EXPECT_EQ(no_result->status, LeafStatus::no_result);
    EXPECT_EQ(no_result->text(), "no result");
    const MmsLeaf* quality = find("IEDBiogasCHP/LLN0$ST$Mod$q");
    ASSERT_NE(quality, nullptr);
    EXPECT_TRUE(quality->is_quality());
    EXPECT_EQ(quality->text(), "good");
    const MmsLeaf* time = find("IEDBiogasCHP/LLN0$ST$Mod$t");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text(), "1970-01-01T00:00:00.000000Z [accuracy 0 bits]");
    const MmsLeaf* curve = find("IEDBiogasCHP/T1PTOC0$DC$TmASt$crvPts");
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->type.kind, MmsDataKind::array);
    EXPECT_EQ(curve->value.items.size(), 32u);
}

}  // namespace
}  // namespace kvx::mms
