// The client and the online reader against replays of an independent
// server's recorded conversations: the record holds exactly what the server
// serves (expected.json of each model), every request of ours had a recorded
// match, and the reader needs fewer exchanges than the recording client did.
#include <gtest/gtest.h>

#include "kvx/testing/shared_files.hpp"

#include <cstdio>

#include "kvx/mms/mms_connection.hpp"
#include "kvx/mms/mms_error.hpp"
#include "kvx/mms/mms_external_ied_reader.hpp"
#include "kvx/mms/online_ied_rules.hpp"
#include "replay_server.hpp"

namespace kvx::mms {
namespace {

using nlohmann::json;

// Returns the first match as a pointer into the list, so the list must outlive it, or null when
// nothing matches. An item without the key throws instead of being skipped.
const json* find_by(const json& list, const char* key, const std::string& value) {
    for (const json& item : list)
        if (item.at(key) == value) return &item;
    return nullptr;
}

// Upper-case hexadecimal padded with zeros to at least the given width: 1000 with width 4 gives
// "03E8". A wider value is printed in full, not cut.
std::string hex_digits(std::uint64_t value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llX", width, static_cast<unsigned long long>(value));
    return buffer;
}

// Looks up one address parameter by its key. An absent key gives "(missing)", so the comparison
// fails with a readable text and the other checks go on.
std::string dst(const scl::RuntimeGooseControl& g, const std::string& key) {
    for (const auto& [k, v] : g.dstAddress)
        if (k == key) return v;
    return "(missing)";
}

TEST(MmsReaderReplay, RecordHoldsWhatTheIndependentServerServes) {
    KVX_REQUIRE_SHARED("peers/recordings", "peers/models");
    for (const std::string& model : test::PEER_MODELS) {
        SCOPED_TRACE(model);
        const json expected = test::load_expected(model);
        test::ReplayServer replay(model);
        // The reader is a named object here because its exchange count is read again at the end of
        // the loop body.
        MmsExternalIedReader reader("127.0.0.1", replay.port());
        scl::RuntimeExternalIed record = reader.read();
        // Checked first: a request without a recorded match would make the later differences hard
        // to interpret.
        EXPECT_EQ(replay.unmatched(), std::vector<std::string>{});

        const json& lds = expected.at("logicalDevices");
        // The sizes are asserted, not just expected, because the loops below use one index for
        // both lists. The same holds for the control blocks and the members.
        ASSERT_EQ(record.children.size(), lds.size());
        std::vector<std::string> ld_names;
        for (const json& ld : lds) ld_names.push_back(ld.at("name"));
        // The expected name comes from the same rule function, so this shows that the reader
        // applies the rule to these device names, not that the rule itself is right. The next test
        // pins a literal name.
        EXPECT_EQ(record.name, detect_ied_name(ld_names, "127.0.0.1"));
        EXPECT_EQ(record.ip, "127.0.0.1");
        EXPECT_EQ(record.kind, "mms_external_ied");

        for (std::size_t i = 0; i < lds.size(); ++i) {
            const json& ld = lds[i];
            const scl::RuntimeLogicalDevice& rec_ld = record.children[i];
            EXPECT_EQ(rec_ld.source_ld, ld.at("name"));
            const json& gocbs = ld.at("goCBs");
            ASSERT_EQ(rec_ld.gse_controls.size(), gocbs.size());
            for (std::size_t g = 0; g < gocbs.size(); ++g) {
                const json& cb = gocbs[g];
                const json& v = cb.at("values");
                const scl::RuntimeGooseControl& rc = rec_ld.gse_controls[g];
                SCOPED_TRACE(rc.name);
                EXPECT_EQ(rc.name, cb.at("name"));
                const std::string go_id = v.at("GoID");
                // A control block whose GoID is empty on the server is recorded under its own name
                // instead.
                EXPECT_EQ(rc.goID, go_id.empty() ? rc.name : go_id);
                EXPECT_EQ(rc.dataset_ref, v.at("DatSet"));
                // The short name is what follows the last '$', so "LD/LLN0$Events" gives "Events".
                // Without a '$', rfind returns npos, adding 1 wraps to 0, and the whole reference
                // is kept.
                EXPECT_EQ(rc.datSet, rc.dataset_ref.substr(rc.dataset_ref.rfind('$') + 1));
                // The record holds these numbers as decimal text while the expected file has
                // integers, hence the conversion.
                EXPECT_EQ(rc.confRev, std::to_string(v.at("ConfRev").get<int>()));
                EXPECT_EQ(rc.MinTime, std::to_string(v.at("MinTime").get<int>()));
                EXPECT_EQ(rc.MaxTime, std::to_string(v.at("MaxTime").get<int>()));
                const json& a = v.at("DstAddress");
                EXPECT_EQ(dst(rc, "MAC-Address"), a.at("Addr"));
                // Both identifiers are compared as zero-padded hexadecimal, four digits for APPID
                // and three for VLAN-ID, whereas the priority between them is decimal.
                EXPECT_EQ(dst(rc, "APPID"), hex_digits(a.at("APPID"), 4));
                EXPECT_EQ(dst(rc, "VLAN-PRIORITY"), std::to_string(a.at("PRIORITY").get<int>()));
                EXPECT_EQ(dst(rc, "VLAN-ID"), hex_digits(a.at("VID"), 3));

                // Members: the data set the block names, in its order.
                const std::string item = rc.dataset_ref.substr(rc.dataset_ref.find('/') + 1);
                const json* dataset = nullptr;
                for (const json& d : ld.at("dataSets"))
                    if (d.at("mms").at("item") == item) dataset = &d;
                // Has to stop the test here, since the pointer is dereferenced on the next line.
                ASSERT_NE(dataset, nullptr);
                const json& members = dataset->at("members");
                ASSERT_EQ(rc.children.size(), members.size());
                for (std::size_t m = 0; m < members.size(); ++m) {
                    const scl::RuntimeDatasetEntry& e = rc.children[m];
                    const std::string fc = members[m].at("fc");
                    // The raw text joins reference and functional constraint, with the constraint
                    // in square brackets at the end.
                    EXPECT_EQ(e.raw, members[m].at("reference").get<std::string>() + "[" + fc + "]");
                    EXPECT_EQ(e.fc, fc);
                    // The member's data object is one of its LN's, and its attributes were listed.
                    const json* ln = find_by(ld.at("logicalNodes"), "name", e.prefix + e.lnClass + e.lnInst);
                    ASSERT_NE(ln, nullptr) << e.raw;
                    const auto& dos = ln->at("dataObjects");
                    EXPECT_NE(std::find(dos.begin(), dos.end(), e.doName), dos.end()) << e.raw;
                    // An empty list here would mean that the attributes of the data object were
                    // never filled in, although the member itself was.
                    EXPECT_FALSE(e.do_children.empty()) << e.raw;
                }
            }
        }
        // The recording client needed one exchange per request it sent.
        EXPECT_LE(reader.round_trips(), test::load_conversation(model).client_frames);
    }
}

TEST(MmsReaderReplay, MemberAttributesComeFromTheDataDirectory) {
    KVX_REQUIRE_SHARED("peers/recordings", "peers/models");
    test::ReplayServer replay("simpleio-goose");
    scl::RuntimeExternalIed record = MmsExternalIedReader("127.0.0.1", replay.port()).read();
    // Sizes are asserted before the fixed indexes below are used, so a shorter record ends the
    // test instead of reading past the end.
    ASSERT_EQ(record.children.size(), 1u);
    EXPECT_EQ(record.name, "IED_127_0_0_1");  // one LD without "LD" in its name
    EXPECT_EQ(record.apName, "simpleIOGenericIO");
    const auto& controls = record.children[0].gse_controls;
    ASSERT_EQ(controls.size(), 2u);
    const scl::RuntimeGooseControl& events = controls[1];
    EXPECT_EQ(events.name, "gcbEvents");
    ASSERT_FALSE(events.children.empty());
    const scl::RuntimeDatasetEntry& spcso1 = events.children[0];
    EXPECT_EQ(spcso1.doName, "SPCSO1");
    EXPECT_EQ(spcso1.daName, "stVal");
    EXPECT_EQ(spcso1.bType, "BOOLEAN");
    EXPECT_EQ(spcso1.do_cdc_hint, "SPC");
    std::vector<std::string> names;
    // Name and constraint are joined because the attributes of one data object are spread over
    // several constraints: the list below takes some from CO, CF and ST. Only their presence is
    // checked, not their order or number.
    for (const auto& c : spcso1.do_children) names.push_back(c.name + "[" + c.fc + "]");
    for (const char* n : {"Oper[CO]", "ctlModel[CF]", "stVal[ST]", "q[ST]", "t[ST]"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
}

TEST(MmsClientReplay, DatasetsOutsideLln0ErrorsAndLongNameLists) {
    KVX_REQUIRE_SHARED("peers/recordings", "peers/models");
    const json expected = test::load_expected("testmodel2");
    test::ReplayServer replay("testmodel2");
    MmsConnection mms;
    mms.connect("127.0.0.1", replay.port());
    const std::string domain = expected.at("logicalDevices")[0].at("name");
    EXPECT_EQ(mms.get_name_list(ObjectClass::domain), std::vector<std::string>{domain});
    // Two parts: the first without moreFollows (DEFAULT TRUE), the second ending it.
    std::vector<std::string> variables = mms.get_name_list(ObjectClass::named_variable, domain);
    // The parts add up to 5080 names. A client that took the absent moreFollows for false would
    // stop after the first 2584.
    EXPECT_EQ(variables.size(), 2584u + 2496u);
    std::vector<std::string> lists = mms.get_name_list(ObjectClass::named_variable_list, domain);
    const json& datasets = expected.at("logicalDevices")[0].at("dataSets");
    ASSERT_EQ(lists.size(), datasets.size());
    for (std::size_t i = 0; i < lists.size(); ++i) {
        // Names are compared index by index, so the server's order has to survive.
        EXPECT_EQ(lists[i], datasets[i].at("mms").at("item"));
        // Asked for each list in turn, including those outside LLN0, whose domain and item are
        // passed separately and compared joined by '/'.
        auto attributes = mms.get_named_variable_list_attributes({domain, lists[i]});
        EXPECT_EQ(attributes.deletable, datasets[i].at("deletable").get<bool>());
        const json& members = datasets[i].at("members");
        ASSERT_EQ(attributes.variables.size(), members.size());
        for (std::size_t m = 0; m < members.size(); ++m)
            EXPECT_EQ(attributes.variables[m].domain + "/" + attributes.variables[m].item, members[m].at("mms"));
    }
    // A read of an absent object does not throw: the request succeeds and the failure sits in the
    // result, here as error 10.
    AccessResult missing = mms.read({domain, "LLN0$ST$NoSuchDO"});
    EXPECT_FALSE(missing.success);
    EXPECT_EQ(missing.error, 10);
    try {
        // The same absent name asked through another service fails as a whole, so it arrives as an
        // exception with class 7 and code 2. Callers have to handle both forms.
        mms.get_variable_access_attributes({domain, "LLN0$ST$NoSuchDO"});
        ADD_FAILURE() << "no service error";
    } catch (const MmsServiceError& e) {
        EXPECT_EQ(e.error_class, 7);
        EXPECT_EQ(e.error_code, 2);
        EXPECT_STREQ(e.what(), "MMS service error (access: object-non-existent)");
    }
    // These two show the same for an absent data set and an absent domain, the second in a request
    // that may otherwise take several parts.
    EXPECT_THROW(mms.get_named_variable_list_attributes({domain, "LLN0$NoSuchDataSet"}), MmsServiceError);
    EXPECT_THROW(mms.get_name_list(ObjectClass::named_variable, "NoSuchDomain"), MmsServiceError);
    // A service error leaves the association usable.
    IdentifyResponse id = mms.identify();
    EXPECT_EQ(id.vendor, expected.at("identify").at("vendor"));
    EXPECT_EQ(id.revision, expected.at("identify").at("revision"));
    mms.conclude();
    EXPECT_FALSE(mms.is_open());
    // Comes last so that it covers the requests that were meant to fail and the release as well.
    EXPECT_EQ(replay.unmatched(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kvx::mms
