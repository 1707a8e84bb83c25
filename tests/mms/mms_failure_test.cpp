// Every way a server can fail the client ends in one clear MmsError within
// the time limits, with the connection closed: refused, silent, closed in
// the middle, refusing or aborting the association, malformed or truncated
// messages, answers that do not belong to the request.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "kvx/mms/association.hpp"
#include "kvx/mms/iso_session.hpp"
#include "kvx/mms/iso_transport.hpp"
#include "kvx/mms/mms_connection.hpp"
#include "kvx/mms/mms_error.hpp"
#include "kvx/mms/mms_external_ied_reader.hpp"
#include "loopback_server.hpp"

namespace kvx::mms {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Both limits are 400 ms so that a case which runs into a time limit still ends well inside the 3
// seconds checked below, even if several waits follow one another.
const MmsClientOptions QUICK{std::chrono::milliseconds(400), std::chrono::milliseconds(400)};

// Splits the message for a TPDU size of 8192, the same figure the scripts put into their
// connection confirm, so the two have to change together.
void send_message(tcp::socket& s, const std::string& message) { test::write_bytes(s, cotp_data_frames(message, 8192)); }

/// Plays a correct server up to the association.
void associate(tcp::socket& s) {
    // The steps follow the protocol order: the client sends its association request only after the
    // transport confirm, so reading the two in another order would leave both sides waiting.
    std::string cr = test::read_tpkt_tpdu(s);
    CotpTpdu t = parse_cotp(cr);
    // The confirm has to carry the reference the client chose in its request, which is why the
    // request is parsed and not just skipped.
    test::write_bytes(s, tpkt_frame(cotp_connection_confirm(t.src_ref, 1, 8192, {}, {})));
    AssociationRequest request = parse_association_request(test::read_cotp_message(s));
    // Echoes the client's own initiate parameters, so the association is accepted as proposed and
    // a later failure comes from the case itself.
    send_message(s, association_response(request, request.initiate));
}

// One scripted server. The script runs on the accepted socket, and returning from it closes the
// connection, so a script that must keep the line open ends with wait_for_close.
struct Case {
    const char* name;
    std::function<void(tcp::socket&)> server;
    const char* message;  // the error text contains it
};

std::string response_pdu_with_bad_length() {
    // A GetNameList response whose inner list claims more octets than it holds.
    return from_hex("a10e020101a109a0071a0a41424344");
}

TEST(MmsFailures, EachFailureEndsWithOneClearError) {
    const std::vector<Case> cases{
        {"silent server", [](tcp::socket& s) { test::wait_for_close(s); }, "timed out"},
        {"close after the transport connection",
         [](tcp::socket& s) {
             std::string cr = test::read_tpkt_tpdu(s);
             test::write_bytes(s, tpkt_frame(cotp_connection_confirm(parse_cotp(cr).src_ref, 1, 8192, {}, {})));
             // The association request is read before the script returns. Closing a socket with
             // unread data can reset the connection, and the client might then report something
             // other than an orderly close.
             test::read_cotp_message(s);
         },
         "closed by the server during the association"},
        {"transport refused",
         [](tcp::socket& s) {
             test::read_tpkt_tpdu(s);
             // The length 7 is given explicitly because the literal holds zero octets, and a plain
             // C string would end at the first one. The leading 6 counts the octets after itself.
             test::write_bytes(s, tpkt_frame(std::string("\x06\x80\x00\x01\x00\x01\x00", 7)));
             test::wait_for_close(s);
         },
         "Transport connection refused"},
        {"session refuse",
         [](tcp::socket& s) {
             std::string cr = test::read_tpkt_tpdu(s);
             test::write_bytes(s, tpkt_frame(cotp_connection_confirm(parse_cotp(cr).src_ref, 1, 8192, {}, {})));
             test::read_cotp_message(s);
             // The explicit length 5 keeps the final zero octet. Without it four octets would go
             // out, one fewer than the length octet 3 announces.
             send_message(s, std::string("\x0c\x03\x32\x01\x00", 5));
             test::wait_for_close(s);
         },
         "refused by the server"},
        {"abort instead of a response",
         [](tcp::socket& s) {
             associate(s);
             test::read_cotp_message(s);
             send_message(s, session_abort());
             test::wait_for_close(s);
         },
         "aborted by the server"},
        {"close in the middle of a response",
         [](tcp::socket& s) {
             associate(s);
             test::read_cotp_message(s);
             // The frame header announces 0xff = 255 octets but only 10 are sent, so the client is
             // still waiting for the other 245 when the script returns and the socket closes.
             test::write_bytes(s, from_hex("030000ff02f080010001"));
         },
         "closed by the server"},
        {"malformed BER",
         [](tcp::socket& s) {
             associate(s);
             test::read_cotp_message(s);
             // Only the word "Malformed" is matched, so the case does not pin which of the nested
             // lengths the decoder reports.
             send_message(s, mms_message(response_pdu_with_bad_length()));
             test::wait_for_close(s);
         },
         "Malformed"},
        {"not a TPKT frame",
         [](tcp::socket& s) {
             associate(s);
             test::read_cotp_message(s);
             // The first octet is 'H' where a TPKT header has its version 3, so the bytes are
             // rejected as a frame before any length in them is used.
             test::write_bytes(s, "HTTP/1.0 400 Bad Request\r\n\r\n");
             test::wait_for_close(s);
         },
         "TPKT"},
        {"answer to another request",
         [](tcp::socket& s) {
             associate(s);
             test::read_cotp_message(s);
             // The service is the one requested, so the id 77 is the only thing wrong with this
             // answer.
             send_message(s, mms_message(encode_confirmed_response(77, GetNameListResponse{{"X"}, false})));
             test::wait_for_close(s);
         },
         "invoke id"},
        {"answer of another service",
         [](tcp::socket& s) {
             associate(s);
             test::read_cotp_message(s);
             // Here the id is right: the first confirmed request carries invoke id 1. If the
             // client started counting elsewhere, this case would fail on the id and never reach
             // the service check.
             send_message(s, mms_message(encode_confirmed_response(1, IdentifyResponse{"a", "b", "c"})));
             test::wait_for_close(s);
         },
         "another service"},
        {"name list that never ends",
         [](tcp::socket& s) {
             associate(s);
             for (;;) {
                 std::string m = test::read_cotp_message(s);
                 // An empty message means the client has closed, and this is the only way out of
                 // the loop.
                 if (m.empty()) return;
                 MmsPdu pdu = parse_mms_pdu(classify_message(m).mms_pdu);
                 // The same name comes back with "more follows" set, so asking for what comes
                 // after "A" yields "A" again. A client that trusted the flag alone would loop
                 // forever.
                 send_message(s, mms_message(encode_confirmed_response(pdu.invoke_id, GetNameListResponse{{"A"}, true})));
             }
         },
         "does not advance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackServer server(c.server);
        MmsConnection mms(QUICK);
        const auto start = Clock::now();
        try {
            // Some cases fail in connect and others only in the request, so both calls share one
            // try block and the clock covers them together.
            mms.connect("127.0.0.1", server.port());
            mms.get_name_list(ObjectClass::domain);
            ADD_FAILURE() << "no error";
        } catch (const MmsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Checked after the error, while the object still exists, so the client itself must have
        // closed the connection and not its destructor.
        EXPECT_FALSE(mms.is_open());
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    }
}

TEST(MmsFailures, ReaderNamesTheFailedStep) {
    try {
        MmsExternalIedReader("127.0.0.1", test::closed_port(), QUICK).read();
        ADD_FAILURE() << "no error";
    } catch (const MmsError& e) {
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // rest of the text is left open.
        EXPECT_EQ(std::string(e.what()).rfind("IEC61850 MMS connection error: ", 0), 0u) << e.what();
    }
    test::LoopbackServer no_directory([](tcp::socket& s) {
        associate(s);
        MmsPdu pdu = parse_mms_pdu(classify_message(test::read_cotp_message(s)).mms_pdu);
        // Error class 7 with code 3 is what the expected text below spells out as "access:
        // object-access-denied". Using the request's own invoke id makes it count as the answer.
        send_message(s, mms_message(encode_confirmed_error(pdu.invoke_id, 7, 3)));
        test::wait_for_close(s);
    });
    try {
        MmsExternalIedReader("127.0.0.1", no_directory.port(), QUICK).read();
        ADD_FAILURE() << "no error";
    } catch (const MmsError& e) {
        EXPECT_STREQ(e.what(), "Cannot read server directory: MMS service error (access: object-access-denied)");
    }
}

TEST(MmsFailures, InvalidAddressIsAClearError) {
    MmsConnection mms(QUICK);
    // One connection object serves all three checks: a failed connect must leave it unopened, so
    // the final request has to throw as well.
    EXPECT_THROW(mms.connect("", 102), MmsError);
    EXPECT_THROW(mms.connect("127.0.0.1", 0), MmsError);
    EXPECT_THROW(mms.get_name_list(ObjectClass::domain), MmsError);
}

}  // namespace
}  // namespace kvx::mms
