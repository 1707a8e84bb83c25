// TPKT and COTP: messages split into data TPDUs of the negotiated size and
// joined again, connection TPDUs with their parameters, and what is refused.
#include <gtest/gtest.h>

#include "kvx/mms/ber.hpp"
#include "kvx/mms/iso_session.hpp"
#include "kvx/mms/iso_transport.hpp"
#include "kvx/mms/mms_error.hpp"

namespace kvx::mms {
namespace {

TEST(IsoTransport, MessagesSplitAndJoinAtTheTpduSize) {
    // A data TPDU of 128 bytes has a header of 3 and room for 125, so 124, 125 and 126 test just
    // below, exactly at and just above one full frame.
    for (std::size_t size : {0u, 1u, 124u, 125u, 126u, 8189u, 8190u, 65000u}) {
        SCOPED_TRACE(size);
        std::string message(size, '\0');
        // The changing pattern makes lost, repeated or swapped pieces show up in the final
        // comparison.
        for (std::size_t i = 0; i < size; ++i) message[i] = static_cast<char>(i * 7);
        const std::string frames = cotp_data_frames(message, 128);
        CotpAssembler assembler(65536);
        std::string_view rest = frames;
        std::size_t count = 0;
        bool complete = false;
        while (!rest.empty()) {
            const std::size_t length = tpkt_frame_length(rest);
            ASSERT_LE(length, 128u + TPKT_HEADER_SIZE);
            CotpTpdu t = parse_cotp(rest.substr(TPKT_HEADER_SIZE, length - TPKT_HEADER_SIZE));
            ASSERT_EQ(t.kind, CotpKind::data);
            complete = assembler.add(t);
            rest.remove_prefix(length);
            ++count;
            // Only the last frame may complete the message, so a wrong end mark on an earlier or
            // later frame fails here.
            EXPECT_EQ(complete, rest.empty());
        }
        EXPECT_TRUE(complete);
        EXPECT_EQ(assembler.take(), message);
        // An empty message still takes one frame. Otherwise the count is rounded up: 126 bytes
        // give (126 + 124) / 125 = 2.
        EXPECT_EQ(count, size == 0 ? 1 : (size + 124) / 125);
    }
}

TEST(IsoTransport, ConnectionTpdusCarryReferencesAndSize) {
    CotpTpdu cr = parse_cotp(cotp_connection_request(7, 8192, std::string("\x00\x01", 2), std::string("\x00\x01", 2)));
    EXPECT_EQ(cr.kind, CotpKind::connection_request);
    EXPECT_EQ(cr.src_ref, 7);
    EXPECT_EQ(cr.tpdu_size, 8192u);
    // As an independent client sends it.
    EXPECT_EQ(to_hex(tpkt_frame(cotp_connection_request(1, 8192, std::string("\x00\x01", 2), std::string("\x00\x01", 2)))),
              "0300001611e00000000100c0010dc2020001c1020001");
    CotpTpdu cc = parse_cotp(cotp_connection_confirm(7, 1, 1024, {}, {}));
    EXPECT_EQ(cc.kind, CotpKind::connection_confirm);
    EXPECT_EQ(cc.dst_ref, 7);
    EXPECT_EQ(cc.tpdu_size, 1024u);
}

TEST(IsoTransport, MalformedInputIsRefused) {
    // Most of these announce more bytes than follow. The one ending in c00120 is complete but asks
    // for a TPDU size of 2^32.
    for (const char* hex : {"", "02", "05f080", "02f0", "06e0000000", "0ae00000000100c00120", "0ae00000000100c0050d",
                            "0299"}) {
        SCOPED_TRACE(hex);
        EXPECT_THROW(parse_cotp(from_hex(hex)), MmsError);
    }
    for (const char* hex : {"04000010", "03010010", "03000005"}) {
        SCOPED_TRACE(hex);
        EXPECT_THROW(tpkt_frame_length(from_hex(hex)), MmsError);
    }
    CotpAssembler small(10);
    // The last octet 00 leaves the end mark clear, so both parts are joined: 8 bytes fit into the
    // limit of 10, but 16 do not.
    const std::string tpdu = from_hex("02f000") + std::string(8, 'x');
    CotpTpdu part = parse_cotp(tpdu);
    EXPECT_FALSE(small.add(part));
    EXPECT_THROW(small.add(part), MmsError);
    for (const char* hex : {"", "0d05", "0dff", "0d0305"}) {
        SCOPED_TRACE(hex);
        EXPECT_THROW(parse_spdu(from_hex(hex)), MmsError);
    }
}

}  // namespace
}  // namespace kvx::mms
