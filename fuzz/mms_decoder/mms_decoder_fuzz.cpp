// Fuzz target: what an MMS server (or a client, for the simulator) sends. The
// input is one COTP message as the client reassembles it: it is classified
// through the session and presentation layers, read as an association
// answer and request, and every MMS PDU in it is decoded as a response and
// as a request, with the invoke id patched as the replay does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kvx/mms/association.hpp"
#include "kvx/mms/iso_transport.hpp"
#include "kvx/mms/mms_error.hpp"
#include "kvx/mms/mms_pdu.hpp"

namespace {

template <class Fn>
void quietly(Fn&& fn) {
    try {
        fn();
    } catch (const kvx::mms::MmsError&) {
    }
}

void decode_pdu(std::string_view bytes) {
    using namespace kvx::mms;
    MmsPdu pdu = parse_mms_pdu(bytes);
    switch (pdu.kind) {
        case PduKind::confirmed_response:
            quietly([&] { (void)decode_service_response(pdu.service); });
            quietly([&] { (void)with_invoke_id(bytes, 300); });
            break;
        case PduKind::confirmed_request: quietly([&] { (void)decode_service_request(pdu.service); }); break;
        case PduKind::initiate_request:
        case PduKind::initiate_response: quietly([&] { (void)decode_initiate(pdu.body); }); break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvx::mms;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    quietly([&] { (void)parse_association_response(bytes); });
    quietly([&] { (void)parse_association_request(bytes); });
    quietly([&] {
        IncomingMessage in = classify_message(bytes);
        if (in.kind == MessageKind::mms_pdu) decode_pdu(in.mms_pdu);
    });
    quietly([&] { decode_pdu(bytes); });
    quietly([&] {
        (void)parse_cotp(bytes);
        if (bytes.size() >= TPKT_HEADER_SIZE) (void)tpkt_frame_length(bytes);
    });
    return 0;
}
