/*
 * Supplies three default status attributes in name order, with no type ids.
 */
#include "kvx/scl/runtime_external_ied.hpp"

namespace kvx::scl {

std::vector<RuntimeDaChild> default_runtime_da_children() {
    return {{"q", "ST", "Quality", ""}, {"stVal", "ST", "BOOLEAN", ""}, {"t", "ST", "Timestamp", ""}};
}

}  // namespace kvx::scl
