// The MMS client and the online reader:
// 1. exchanges (round trips) of one read against the replay of each recorded
//    conversation, beside the number the recording client needed;
// 2. our processing of each recorded response (session, presentation and MMS
//    decoding, processor time), mean and worst, with the largest response;
// 3. reads of the device simulator on loopback serving a CID (our template's
//    INIT.CID unless --cid is given): wall time per read, exchanges, and the
//    reader's own processor time per response.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kvx/core/atomic_file.hpp"
#include "kvx/mms/association.hpp"
#include "kvx/mms/mms_external_ied_reader.hpp"
#include "kvx/mms/mms_pdu.hpp"
#include "replay_server.hpp"
#include "test_support.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

/// Processor time of this thread, in microseconds: the machine is shared, and
/// wall time would count the neighbours' work.
double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double self_cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) / 1e3;
}

void decode_response(const std::string& message) {
    using namespace kvx::mms;
    IncomingMessage in = classify_message(message);
    if (in.kind != MessageKind::mms_pdu) return;
    MmsPdu pdu = parse_mms_pdu(in.mms_pdu);
    if (pdu.kind == PduKind::confirmed_response) (void)decode_service_response(pdu.service);
}

void recordings() {
    if (!kvx::test::peers_available()) {
        std::printf("recordings: skipped, no %s\n", kvx::test::peers_dir().c_str());
        return;
    }
    std::printf("%-22s %10s %10s %12s %12s %14s\n", "recording", "recorded", "ours", "decode mean", "decode max",
                "largest (oct)");
    for (const std::string& model : kvx::test::PEER_MODELS) {
        kvx::test::PeerConversation c = kvx::test::load_conversation(model);
        std::size_t recorded = 0;
        for (const auto& m : c.messages) recorded += m.from_client ? 1 : 0;
        kvx::test::ReplayServer replay(model);
        kvx::mms::MmsExternalIedReader reader("127.0.0.1", replay.port());
        reader.read();

        constexpr int REPEAT = 200;
        double total_us = 0, worst_us = 0;
        std::size_t responses = 0, largest = 0;
        for (const auto& m : c.messages) {
            if (m.from_client || m.connection_tpdu) continue;
            const double t0 = thread_cpu_us();
            for (int i = 0; i < REPEAT; ++i) decode_response(m.bytes);
            const double us = (thread_cpu_us() - t0) / REPEAT;
            total_us += us;
            worst_us = std::max(worst_us, us);
            largest = std::max(largest, m.bytes.size());
            ++responses;
        }
        std::printf("%-22s %10zu %10zu %9.1f us %9.1f us %14zu\n", model.c_str(), recorded, reader.round_trips(),
                    total_us / static_cast<double>(responses), worst_us, largest);
    }
}

void simulator(const fs::path& cid, int runs) {
    kvx::test::TempDir root("bench_mms");
    root.write("INIT.CID", kvx::read_file_bytes(cid));
    kvx::test::Simulator sim(root.path());
    std::vector<double> wall_ms;
    double cpu_ms = 0;
    std::size_t round_trips = 0, controls = 0;
    for (int i = 0; i < runs; ++i) {
        kvx::mms::MmsExternalIedReader reader("127.0.0.1", sim.iec61850_port);
        const double c0 = self_cpu_ms();
        const auto t0 = Clock::now();
        auto record = reader.read();
        wall_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        cpu_ms += self_cpu_ms() - c0;
        round_trips = reader.round_trips();
        controls = 0;
        for (const auto& ld : record.children) controls += ld.gse_controls.size();
    }
    std::sort(wall_ms.begin(), wall_ms.end());
    std::printf("\ndevice simulator on loopback, %s, %d reads\n", cid.filename().c_str(), runs);
    std::printf("  GOOSE controls %zu, exchanges per read %zu\n", controls, round_trips);
    std::printf("  wall per read: median %.2f ms, min %.2f ms, max %.2f ms\n", wall_ms[wall_ms.size() / 2],
                wall_ms.front(), wall_ms.back());
    std::printf("  reader CPU: %.3f ms per read, %.1f us per response\n", cpu_ms / runs,
                cpu_ms * 1000 / runs / static_cast<double>(round_trips));
}

}  // namespace

int main(int argc, char** argv) {
    fs::path cid = fs::path(KVX_SOURCE_DIR) / "templates/src/iec61850/02030101/INIT.CID";
    int runs = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--cid") cid = argv[i + 1];
        else if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    }
    recordings();
    simulator(cid, runs);
    return 0;
}
