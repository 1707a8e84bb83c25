#pragma once
// Failures of the update service. The main window words them differently: a
// server that cannot be reached (no route, time-out, an HTTP error status) is
// "unavailable" and the automatic check stays silent about it; everything else
// (a manifest that does not check out, a refused address or redirect, a checksum
// mismatch) is an error the user should see.
#include <stdexcept>
#include <string>

namespace kvx {

enum class UpdateErrorKind { Network, Check };

class UpdateError : public std::runtime_error {
public:
    UpdateError(UpdateErrorKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    UpdateErrorKind kind() const { return kind_; }

private:
    UpdateErrorKind kind_;
};

}  // namespace kvx
