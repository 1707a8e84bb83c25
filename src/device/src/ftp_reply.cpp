#include "kvx/device/ftp_reply.hpp"

#include "kvx/device/ftp_errors.hpp"

namespace kvx {

bool FtpReplyAssembler::add_line(std::string_view line) {
    if (has_lines_) text_ += '\n';
    text_.append(line);
    if (!has_lines_) {
        has_lines_ = true;
        if (line.size() >= 4 && line[3] == '-') {
            code_ = std::string(line.substr(0, 3));
            return false;
        }
        return true;
    }
    // Inside a multi-line reply: it ends at a line with the same code not
    // followed by '-'.
    return line.substr(0, 3) == code_ && (line.size() < 4 || line[3] != '-');
}

FtpReply FtpReplyAssembler::take() {
    FtpReply reply{std::move(text_)};
    text_.clear();
    code_.clear();
    has_lines_ = false;
    return reply;
}

void check_reply(const FtpReply& reply) {
    switch (reply.kind()) {
        case '1':
        case '2':
        case '3':
        case 'B':
            return;
        case '4':
            throw FtpTempError(reply.text);
        case '5':
            throw FtpPermError(reply.text);
        default:
            throw FtpProtoError(reply.text.empty() ? std::string("empty reply") : reply.text);
    }
}

void expect_completion(const FtpReply& reply) {
    check_reply(reply);
    if (reply.kind() != '2' && reply.kind() != 'B') throw FtpReplyError(reply.text);
}

}  // namespace kvx
