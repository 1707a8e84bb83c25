#pragma once
// Our own MMS client (ISO 9506 over the OSI upper layers, RFC 1006 on TCP),
// the part of IEC 61850-8-1 a client needs to read another IED's model. It
// is written here by hand because no library packaged for our platforms
// provides an MMS client. Every layer is its own file: iso_transport (TPKT,
// COTP), iso_session, iso_presentation, acse, mms_pdu and mms_data (BER),
// association (the layers composed); this class runs them over one TCP
// connection of kvx_net.
//
// One request is outstanding at a time. Connecting has its own time limit,
// and every request must be answered within the request time limit. Every
// failure is an MmsError (MmsServiceError when the server answered with a
// service error; the association stays usable then); any other failure
// closes the connection.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvx/mms/mms_pdu.hpp"

namespace kvx::net {
class TimedConnection;
}

namespace kvx::mms {

struct MmsClientOptions {
    std::chrono::milliseconds connect_timeout{10000};
    std::chrono::milliseconds request_timeout{5000};
    /// Names a GetNameList may return in all its parts together.
    std::size_t max_names = 200000;
};

class MmsConnection {
public:
    explicit MmsConnection(MmsClientOptions options = {});
    ~MmsConnection();
    MmsConnection(const MmsConnection&) = delete;
    MmsConnection& operator=(const MmsConnection&) = delete;

    /// TCP connect, COTP connection and the MMS association.
    void connect(const std::string& host, int port);

    /// All names of a class in a scope (an empty domain means the VMD),
    /// following moreFollows with continueAfter.
    std::vector<std::string> get_name_list(ObjectClass object_class, const std::string& domain = {});
    AccessResult read(const ObjectName& variable);
    /// The results of one Read of several variables, as many as the server
    /// gave (a server may answer with none; the caller decides what that means).
    std::vector<AccessResult> read_list(const std::vector<ObjectName>& variables);
    GetVariableAccessAttributesResponse get_variable_access_attributes(const ObjectName& variable);
    GetNamedVariableListAttributesResponse get_named_variable_list_attributes(const ObjectName& list);
    IdentifyResponse identify();

    /// Conclude, then the release of the association; the connection is closed
    /// afterwards whatever the server answers.
    void conclude();
    void close() noexcept;
    bool is_open() const;

    /// The parameters the server granted in its Initiate response.
    const InitiateParameters& negotiated() const { return negotiated_; }
    /// Request/response exchanges so far, association included.
    std::size_t round_trips() const { return round_trips_; }

private:
    ServiceResponse request(const ServiceRequest& request);
    /// Sends one session message (COTP data TPDUs) and counts a round trip.
    void send_message(std::string_view message);
    /// Reads TPKT frames until one COTP message is complete.
    std::string receive_message();
    std::string receive_frame();
    [[noreturn]] void fail(const std::string& text);

    MmsClientOptions options_;
    std::unique_ptr<net::TimedConnection> tcp_;
    InitiateParameters negotiated_;
    std::size_t tpdu_size_ = 0;
    std::size_t max_message_ = 0;
    std::uint32_t next_invoke_id_ = 1;
    std::size_t round_trips_ = 0;
};

}  // namespace kvx::mms
