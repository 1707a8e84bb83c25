// The codec against every message of the recorded conversations of an
// independent server: our association request and our encoding of each
// recorded request are byte for byte what the independent client sent, and
// every recorded response decodes, with the edge cases the recordings hold.
#include <gtest/gtest.h>

#include "kvx/testing/shared_files.hpp"

#include "kvx/mms/association.hpp"
#include "kvx/mms/ber.hpp"
#include "kvx/mms/mms_pdu.hpp"
#include "peer_recording.hpp"

namespace kvx::mms {
namespace {

using test::load_conversation;
using test::PEER_MODELS;

TEST(MmsCodec, OurRequestsEncodeAsTheIndependentClientsDid) {
    KVX_REQUIRE_SHARED("peers/recordings", "peers/models");
    for (const std::string& model : PEER_MODELS) {
        SCOPED_TRACE(model);
        std::size_t requests = 0;
        // Each recorded request is decoded and encoded again, so a mistake on either side of the
        // codec shows up as a difference from the recorded bytes.
        for (const auto& m : load_conversation(model).messages) {
            // The connection TPDUs are skipped first, and the kind checks below drop the
            // association and release messages, which leaves confirmed requests only.
            if (!m.from_client || m.connection_tpdu) continue;
            IncomingMessage in = classify_message(m.bytes);
            if (in.kind != MessageKind::mms_pdu) continue;
            MmsPdu pdu = parse_mms_pdu(in.mms_pdu);
            if (pdu.kind != PduKind::confirmed_request) continue;
            ++requests;
            ServiceRequest r = decode_service_request(pdu.service);
            // The recorded invoke id is reused, because a fresh one would change the bytes. The
            // comparison covers the whole message with its outer layers, not just the MMS PDU.
            EXPECT_EQ(to_hex(mms_message(encode_confirmed_request(pdu.invoke_id, r))), to_hex(m.bytes));
        }
        // Without this count the test would pass if the filters above let nothing through.
        EXPECT_GT(requests, 30u);
    }
}

TEST(MmsCodec, AssociationAndReleaseMatchTheRecording) {
    KVX_REQUIRE_SHARED("peers/recordings", "peers/models");
    auto messages = load_conversation("substation-ied2-ptoc").messages;
    // CR, CC, then the association request and its answer.
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(to_hex(association_request(client_initiate_parameters())), to_hex(messages[2].bytes));
    InitiateParameters granted = parse_association_response(messages[3].bytes);
    EXPECT_EQ(granted.max_pdu_size, 65000);
    EXPECT_EQ(granted.nesting_level, 10);
    AssociationRequest asked = parse_association_request(messages[2].bytes);
    EXPECT_EQ(asked.acse_context_id, 1);
    EXPECT_EQ(asked.mms_context_id, 3);
    EXPECT_EQ(asked.initiate.max_outstanding_calling, 5);
    // The conversation ends with the release request and its answer, so they are found by counting
    // from the end, however many messages lie between.
    const auto& release = messages[messages.size() - 2];
    ASSERT_TRUE(release.from_client);
    EXPECT_EQ(to_hex(release_request()), to_hex(release.bytes));
    EXPECT_EQ(classify_message(messages.back().bytes).kind, MessageKind::release_response);
    EXPECT_EQ(to_hex(release_response(1)), to_hex(messages.back().bytes));
}

TEST(MmsCodec, EveryRecordedResponseDecodes) {
    KVX_REQUIRE_SHARED("peers/recordings", "peers/models");
    for (const std::string& model : PEER_MODELS) {
        SCOPED_TRACE(model);
        // The counters start again for each model, so the totals after the loop hold for every
        // recording separately.
        std::size_t errors = 0, more_follows = 0, negative_sizes = 0, access_failures = 0;
        for (const auto& m : load_conversation(model).messages) {
            if (m.from_client || m.connection_tpdu) continue;
            IncomingMessage in = classify_message(m.bytes);
            if (in.kind != MessageKind::mms_pdu) continue;
            MmsPdu pdu = parse_mms_pdu(in.mms_pdu);
            // A service error is counted and then left, since it has no response to decode.
            // Exactly three are expected per model.
            if (pdu.kind == PduKind::confirmed_error) {
                EXPECT_EQ(pdu.error_class, 7);  // access
                EXPECT_EQ(pdu.error_code, 2);   // object-non-existent
                ++errors;
                continue;
            }
            if (pdu.kind != PduKind::confirmed_response) continue;
            ServiceResponse r = decode_service_response(pdu.service);
            if (auto* names = std::get_if<GetNameListResponse>(&r); names && names->more_follows) ++more_follows;
            // Only failures with error 10 count, so one reported with another code would leave the
            // total short of 1.
            if (auto* read = std::get_if<ReadResponse>(&r))
                for (const AccessResult& a : read->results) access_failures += (!a.success && a.error == 10) ? 1 : 0;
            if (auto* type = std::get_if<GetVariableAccessAttributesResponse>(&r)) {
                // The type is a tree of components, walked with an explicit stack instead of
                // recursion. The pointers refer into r, which stays unchanged during the walk, and
                // the order of visits does not matter for counting.
                std::vector<const MmsTypeSpec*> todo{&type->type};
                while (!todo.empty()) {
                    const MmsTypeSpec* t = todo.back();
                    todo.pop_back();
                    // Sizes are signed, and reading them as unsigned would leave this count at
                    // zero and fail the check below.
                    if (t->size < 0) ++negative_sizes;
                    for (const auto& c : t->components) todo.push_back(&c.type);
                }
            }
        }
        EXPECT_EQ(errors, 3u);           // missing variable, data set and domain
        EXPECT_EQ(access_failures, 1u);  // the Read of a missing data object
        EXPECT_GT(negative_sizes, 0u);
        // Only testmodel2 has a name list that is split, so it alone shows more_follows being
        // decoded as true.
        EXPECT_EQ(more_follows, model == "testmodel2" ? 1u : 0u);
    }
}

TEST(MmsCodec, InvokeIdsOfAnyWidthArePatchedIn) {
    KVX_REQUIRE_SHARED("peers/recordings", "peers/models");
    for (const auto& m : load_conversation("simpleio-goose").messages) {
        if (m.from_client || m.connection_tpdu) continue;
        IncomingMessage in = classify_message(m.bytes);
        if (in.kind != MessageKind::mms_pdu) continue;
        MmsPdu original = parse_mms_pdu(in.mms_pdu);
        if (original.kind != PduKind::confirmed_response && original.kind != PduKind::confirmed_error) continue;
        // The ids need one octet for 0 and 127, two for 128 (00 80), three for 65536 and five for
        // 4000000000, whose top bit calls for a leading zero. The patched PDU therefore changes in
        // length, and the lengths around the id have to follow.
        for (std::uint32_t id : {0u, 127u, 128u, 65536u, 4000000000u}) {
            const std::string bytes = with_invoke_id(in.mms_pdu, id);
            MmsPdu patched = parse_mms_pdu(bytes);
            EXPECT_EQ(patched.invoke_id, id);
            EXPECT_EQ(patched.kind, original.kind);
            // The service part must come through untouched, whatever the width of the new id.
            EXPECT_EQ(patched.service.value, original.service.value);
        }
    }
}

}  // namespace
}  // namespace kvx::mms
