#pragma once
// Reads another IED online over MMS and describes its GOOSE publications as
// a runtime external IED record: every logical device, per LD the GOOSE
// control blocks with their addressing and timing, and per block the dataset
// members with the attributes of their data objects.
//
// The walk asks the server for little: the domain list, each domain's
// named-variable list (from which the LNs, the GoCBs and every data object's
// attributes with their FCs follow), and per GoCB its value, its type (for
// the component names) and its dataset. The connection is closed however
// the read ends.
#include <string>

#include "kvx/mms/mms_connection.hpp"
#include "kvx/scl/runtime_external_ied.hpp"

namespace kvx::mms {

class MmsExternalIedReader {
public:
    explicit MmsExternalIedReader(std::string ip, int port = 102, MmsClientOptions options = {});

    /// The record; throws MmsError when the server cannot be associated or
    /// its directory cannot be read. Later failures only leave parts out.
    scl::RuntimeExternalIed read();

    /// Request/response exchanges of the last read.
    std::size_t round_trips() const { return round_trips_; }

private:
    std::string ip_;
    int port_;
    MmsClientOptions options_;
    std::size_t round_trips_ = 0;
};

}  // namespace kvx::mms
