#pragma once
// Failures of the FTP transport. Every failure carries the text the device (or
// the network) gave; callers show it as it stands.
#include <stdexcept>
#include <string>

namespace kvx {

/// Base of every FTP transport failure.
struct FtpError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
/// A reply whose code starts with "4": temporary failure.
struct FtpTempError : FtpError {
    using FtpError::FtpError;
};
/// A reply whose code starts with "5": permanent failure.
struct FtpPermError : FtpError {
    using FtpError::FtpError;
};
/// A reply that is neither accepted nor a 4xx/5xx failure (garbage, empty line).
struct FtpProtoError : FtpError {
    using FtpError::FtpError;
};
/// An accepted reply that is not the one the command expects.
struct FtpReplyError : FtpError {
    using FtpError::FtpError;
};
/// Connection-level failure: refused, reset, closed, or no answer in time.
struct FtpNetworkError : FtpError {
    using FtpError::FtpError;
};
/// The connect-with-retries gave up; the last attempt's error is nested.
struct FtpConnectError : FtpError {
    using FtpError::FtpError;
};

/// The text of an exception and of every exception nested in it, joined by ": ".
std::string describe_error(const std::exception& e);

}  // namespace kvx
