#pragma once
// The MMS services of the simulated device: the answer to each confirmed
// request of a client, from the model of the active CID.
#include <cstddef>
#include <string>

#include "kvx/mms/mms_pdu.hpp"
#include "sim_mms_model.hpp"

namespace kvx::sim {

/// The response (or error) PDU to a confirmed request, at most
/// `max_pdu_size` octets long.
std::string answer_mms_request(const SimMmsModel& model, const mms::MmsPdu& request, std::size_t max_pdu_size);

}  // namespace kvx::sim
