// Independent decoding of what we send: each conversation of our client with
// the replay of a recorded server is written as a capture file and read by
// Wireshark's dissectors (tshark); none may report a malformed packet or a
// warning, and every request of ours must be seen as MMS.
#include <gtest/gtest.h>

#include "kvx/testing/shared_files.hpp"

#include <algorithm>

#include "child_process.hpp"
#include "kvx/mms/mms_external_ied_reader.hpp"
#include "pcap_writer.hpp"
#include "replay_server.hpp"
#include "test_support.hpp"

namespace kvx::mms {
namespace {

namespace fs = std::filesystem;

const char* const TSHARK = "/usr/bin/tshark";

TEST(MmsTshark, OurFramesDecodeWithoutMalformedPacketsOrWarnings) {
    KVX_REQUIRE_SHARED("peers/recordings", "peers/models");
    if (!fs::exists(TSHARK)) GTEST_SKIP() << "tshark is not installed (scripts/bootstrap installs it)";
    test::TempDir dir("tshark");
    for (const std::string& model : test::PEER_MODELS) {
        SCOPED_TRACE(model);
        test::ReplayServer replay(model);
        MmsExternalIedReader("127.0.0.1", replay.port()).read();
        std::vector<test::TcpPayload> payloads;
        std::size_t client_frames = 0;
        for (const auto& f : replay.frames()) {
            payloads.push_back({f.from_client, f.bytes});
            client_frames += f.from_client ? 1 : 0;
        }
        const fs::path capture = dir.path() / (model + ".pcap");
        test::write_tcp_capture(capture, payloads, 102);

        auto expert = test::run_program({TSHARK, "-n", "-r", capture.string(), "-q", "-z", "expert,warn"});
        ASSERT_EQ(expert.exit_code, 0) << expert.err;
        EXPECT_EQ(expert.out.find("Malformed"), std::string::npos) << expert.out;
        EXPECT_EQ(expert.out.find("Warning"), std::string::npos) << expert.out;
        EXPECT_EQ(expert.out.find("Error"), std::string::npos) << expert.out;

        auto mms = test::run_program({TSHARK, "-n", "-r", capture.string(), "-Y", "(mms || acse) && tcp.dstport == 102",
                                      "-T", "fields", "-e", "frame.number"});
        ASSERT_EQ(mms.exit_code, 0) << mms.err;
        std::size_t mms_requests = static_cast<std::size_t>(std::count(mms.out.begin(), mms.out.end(), '\n'));
        // Every client frame but the COTP connection request carries MMS or ACSE (the release).
        EXPECT_EQ(mms_requests, client_frames - 1) << mms.out;
    }
}

}  // namespace
}  // namespace kvx::mms
