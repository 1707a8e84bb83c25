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
/// The device was connected and then sent nothing within the time-out:
/// "No answer from HOST:PORT after N s (timed out waiting for ...)".
struct FtpNoAnswerError : FtpNetworkError {
    using FtpNetworkError::FtpNetworkError;
};

/// Why a connect gave up.
enum class ConnectFailure {
    no_connection,     // the TCP connection did not open: "Cannot connect to HOST:PORT" (cause nested)
    no_greeting,       // connected, but the greeting did not come in time: "No answer from ..."
    greeting_refused,  // the service greeted with a failure (4xx/5xx)
    user_refused,      // the user name was refused
    password_refused,  // the password (or the user with it) was refused
    no_answer,         // a login reply did not come in time: "No answer from ..."
};

/// The connect-with-retries gave up; its text says which step failed (never
/// the password); the last attempt's cause, when there is one, is nested.
struct FtpConnectError : FtpError {
    FtpConnectError(ConnectFailure failure, const std::string& text) : FtpError(text), failure(failure) {}
    ConnectFailure failure;
};

/// The text of an exception and of every exception nested in it, joined by ": ".
std::string describe_error(const std::exception& e);

}  // namespace kvx
