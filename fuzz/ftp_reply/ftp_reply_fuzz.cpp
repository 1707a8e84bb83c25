// Fuzz target: what a device sends on the FTP control connection. The input is
// cut into lines and fed to the reply assembler; every complete reply is
// classed, read as a passive-mode reply and as a version reply.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kvx/device/device_check_result.hpp"
#include "kvx/device/ftp_client.hpp"
#include "kvx/device/ftp_errors.hpp"
#include "kvx/device/ftp_reply.hpp"
#include "kvx/device/protocol_check_service.hpp"
#include "kvx/device/version_reply.hpp"

namespace {

void use_reply(const kvx::FtpReply& reply) {
    try {
        kvx::expect_completion(reply);
    } catch (const kvx::FtpError&) {
    }
    try {
        (void)kvx::parse_pasv_port(reply.text);
    } catch (const kvx::FtpError&) {
    }
    const auto tokens = kvx::version_reply_tokens(reply.text);
    try {
        const auto version = kvx::parse_device_version_reply(tokens, 4);
        (void)kvx::DeviceCheckResult::hex_to_int_with_point(version.hex_device_version);
        kvx::ProtocolCheckService service(version.hex_device_version, version.hex_comm_unit, tokens);
        const auto decision = service.check();
        for (const auto& key : {"iec61850", "iec104", "dnp3"}) (void)service.build_change_plan(decision, key);
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    kvx::FtpReplyAssembler assembler;
    while (!input.empty()) {
        const auto end = input.find('\n');
        std::string_view line = input.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (assembler.add_line(line)) use_reply(assembler.take());
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    return 0;
}
