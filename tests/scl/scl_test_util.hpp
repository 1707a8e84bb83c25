#pragma once
// Helpers shared by the SCL tests.
#include <memory>
#include <string>

#include "kvx/scl/iec61850_config.hpp"

namespace kvx::scl::test {

inline std::unique_ptr<Iec61850Config> load(const std::string& xml) { return Iec61850Config::from_bytes(xml); }

/// An SCL document in the 2003 namespace around `body`.
inline std::string scl(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" "
           "version=\"2007\" revision=\"B\">" +
           body + "</SCL>";
}

}  // namespace kvx::scl::test
