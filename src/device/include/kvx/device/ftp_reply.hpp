#pragma once
// FTP replies as the device sends them. A reply is one line "ddd text" or several
// lines, the first "ddd-text" and the last "ddd text" with the same code. The
// first character classes it: "1", "2", "3" and the device's own "B" are accepted,
// "4" is a temporary failure, "5" a permanent one, anything else a protocol error.
#include <string>
#include <string_view>

namespace kvx {

struct FtpReply {
    std::string text;  // every line of the reply, joined by "\n", without line ends

    /// The first character of the reply, '\0' for an empty reply.
    char kind() const { return text.empty() ? '\0' : text.front(); }
};

/// Collects the lines of one reply; `add_line` answers true once the reply is
/// complete. Lines are given without their line end.
class FtpReplyAssembler {
public:
    bool add_line(std::string_view line);
    FtpReply take();

private:
    std::string text_;
    std::string code_;  // set while inside a multi-line reply
    bool has_lines_ = false;
};

/// Throws FtpTempError, FtpPermError or FtpProtoError (carrying the reply text)
/// unless the reply is accepted ("1", "2", "3" or "B").
void check_reply(const FtpReply& reply);

/// A completion reply: "2" or "B". Other accepted replies throw FtpReplyError.
void expect_completion(const FtpReply& reply);

}  // namespace kvx
