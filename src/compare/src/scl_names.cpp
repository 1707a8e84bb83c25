/*
 * Builds the text form of a name, with no prefix when its namespace is empty.
 */
#include "scl_names.hpp"

namespace kvx::compare::detail {

std::string QualifiedName::shown() const {
    if (ns.empty()) return std::string(local);
    if (ns == scl::XSI_NS) return "xsi:" + std::string(local);
    std::string out = "{";
    ((out += ns) += '}') += local;
    return out;
}

}  // namespace kvx::compare::detail
