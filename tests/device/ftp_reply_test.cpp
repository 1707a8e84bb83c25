/*
 * Checks how FTP replies are put together, judged and read, with plain strings in place of a
 * connection. Lines go into an assembler until it reports a whole reply, and the first character
 * of that reply then decides whether it is accepted and which exception it raises otherwise. Two
 * kinds of reply are read further: the data port is taken from a 227 reply, and a version reply is
 * split into tokens whose versions are checked for their form.
 */
#include <gtest/gtest.h>

#include "kvx/device/ftp_client.hpp"
#include "kvx/device/ftp_errors.hpp"
#include "kvx/device/ftp_reply.hpp"
#include "kvx/device/version_reply.hpp"

namespace kvx {
namespace {

// Feeds the lines one by one and stops at the one that completes the reply. If asked, it reports
// how many lines were used, and it throws when they run out before the reply is complete.
FtpReply assemble(const std::vector<std::string>& lines, std::size_t* used = nullptr) {
    FtpReplyAssembler assembler;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (assembler.add_line(lines[i])) {
            if (used) *used = i + 1;
            return assembler.take();
        }
    }
    throw std::runtime_error("incomplete reply");
}

TEST(FtpReplyAssembler, SingleAndMultiLineReplies) {
    EXPECT_EQ(assemble({"220 ready"}).text, "220 ready");
    std::size_t used = 0;
    // Inner lines with another code or no code do not end the reply.
    auto reply = assemble({"211-Features:", " MDTM", "200 not the end", "211 End", "extra"}, &used);
    EXPECT_EQ(reply.text, "211-Features:\n MDTM\n200 not the end\n211 End");
    // The reply opened with "211-" ends at "211 ", the same code followed by a space. That is the
    // fourth line, so "extra" is left for the next reply.
    EXPECT_EQ(used, 4u);
    // Codes that start with a letter follow the same rule: "B01-" opens the reply and "B01 " ends
    // it.
    EXPECT_EQ(assemble({"B01-reboot", "B01 done"}).kind(), 'B');
}

struct ClassCase {
    std::string reply;
    const char* accepted;  // "completion", "accepted", "temp", "perm", "proto"
};

class ReplyClass : public testing::TestWithParam<ClassCase> {};

// Two checks of different strictness are compared. Replies starting with 2 or B pass both, those
// with 1 or 3 pass only check_reply, 4 and 5 raise their own exceptions, and the rest is a
// protocol error, including an empty reply and a lower-case b.
TEST_P(ReplyClass, ClassedByFirstCharacter) {
    const auto& c = GetParam();
    FtpReply reply{c.reply};
    const std::string kind = c.accepted;
    if (kind == "completion") {
        EXPECT_NO_THROW(expect_completion(reply));
    } else if (kind == "accepted") {
        EXPECT_NO_THROW(check_reply(reply));
        EXPECT_THROW(expect_completion(reply), FtpReplyError);
    } else if (kind == "temp") {
        EXPECT_THROW(check_reply(reply), FtpTempError);
    } else if (kind == "perm") {
        EXPECT_THROW(check_reply(reply), FtpPermError);
    } else {
        // This branch takes each kind not named above, so a misspelt kind in the table would be
        // tested as "proto".
        EXPECT_THROW(check_reply(reply), FtpProtoError);
    }
    try {
        // Runs the stricter check again for its message. Completed replies do not throw, so for
        // them there is nothing to compare.
        expect_completion(reply);
    } catch (const FtpError& e) {
        if (!c.reply.empty()) EXPECT_EQ(e.what(), c.reply);  // the failure carries the reply text
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyClass,
                         testing::Values(ClassCase{"226 Transfer complete", "completion"},
                                         ClassCase{"B01 Rebooting", "completion"},
                                         ClassCase{"150 Opening", "accepted"},
                                         ClassCase{"331 Password required", "accepted"},
                                         ClassCase{"421 Service not available", "temp"},
                                         ClassCase{"550 No such file", "perm"},
                                         ClassCase{"xyz", "proto"}, ClassCase{"", "proto"},
                                         ClassCase{"b01 lower case", "proto"}));

TEST(PasvReply, PortFromTheSixNumbersHostIgnored) {
    // The last two numbers are the high and low byte of the port: 163 * 256 + 181 = 41909. The
    // first four are the host and are not used.
    EXPECT_EQ(parse_pasv_port("227 Entering Passive Mode (10,9,8,7,163,181)"), 163 * 256 + 181);
    // The parentheses are optional. A high byte of 0 leaves the low byte, 21, as the port.
    EXPECT_EQ(parse_pasv_port("227 =192,168,0,10,0,21"), 21);
    EXPECT_THROW(parse_pasv_port("200 (1,2,3,4,5,6)"), FtpReplyError);
    EXPECT_THROW(parse_pasv_port("227 no numbers"), FtpReplyError);
    // Each number stands for one byte, so 999 is refused and not folded into a port.
    EXPECT_THROW(parse_pasv_port("227 (1,2,3,4,999,1)"), FtpReplyError);
}

TEST(VersionReply, TokensWithoutSemicolons) {
    // Semicolons, spaces and tabs all separate tokens, and a run of them gives no empty token.
    auto tokens = split_version_reply("200 0E0D0203;  X; 0E0D0200;\tRAM: 51200");
    EXPECT_EQ(tokens, (std::vector<std::string>{"200", "0E0D0203", "X", "0E0D0200", "RAM:", "51200"}));
    auto reply = parse_device_version_reply(tokens);
    // The values are found by position: token 1 is the device version, token 3 the communication
    // unit and token 5 the RAM size. The "X" at position 2 is passed over.
    EXPECT_EQ(reply.hex_device_version, "0E0D0203");
    EXPECT_EQ(reply.hex_comm_unit, "0E0D0200");
    EXPECT_EQ(reply.ram, "51200");
}

TEST(VersionReply, FourTokensEnoughForFactoryResetNotForCheck) {
    // The second argument is the least number of tokens the caller needs. Four reach as far as the
    // communication unit at position 3, so a caller that can do without the RAM size passes 4.
    auto tokens = split_version_reply("200 0E0D0203; 1; 0E0D0200;");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_THROW(parse_device_version_reply(tokens, 5), std::runtime_error);
    EXPECT_EQ(parse_device_version_reply(tokens, 4).hex_comm_unit, "0E0D0200");
    EXPECT_THROW(parse_device_version_reply(split_version_reply("200 0E0D0203"), 4), std::runtime_error);
}

// Both versions must be exactly 8 hex digits, in upper or lower case. The message says which one
// is wrong and quotes it, cut to its first 32 characters plus "..." when it is longer.
TEST(VersionReply, VersionsOutsideTheDevicesFormAreRefused) {
    struct Case {
        const char* reply;
        const char* error;  // empty: accepted
    };
    const Case cases[] = {
        {"200 0e0d0203; 0; 0E0D0200; RAM: 1", ""},
        {"200 ../../../x; 0; 0E0D0200; RAM: 1",
         "Version reply is not in the device's format: the device version \"../../../x\" is not 8 hex digits"},
        {"200 0E0D0203; 0; ../0E0D0200; RAM: 1",
         "Version reply is not in the device's format: the communication unit version \"../0E0D0200\" is not 8 hex "
         "digits"},
        {"200 0E0D020; 0; 0E0D0200; RAM: 1",
         "Version reply is not in the device's format: the device version \"0E0D020\" is not 8 hex digits"},
        {"200 0E0D02033; 0; 0E0D0200; RAM: 1",
         "Version reply is not in the device's format: the device version \"0E0D02033\" is not 8 hex digits"},
        {"200 0E0D0203; 0; 0E0D02G0; RAM: 1",
         "Version reply is not in the device's format: the communication unit version \"0E0D02G0\" is not 8 hex "
         "digits"},
        {"200 0123456789abcdef0123456789abcdef0123; 0; 0E0D0200; RAM: 1",
         "Version reply is not in the device's format: the device version \"0123456789abcdef0123456789abcdef...\" "
         "is not 8 hex digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        try {
            parse_device_version_reply(split_version_reply(c.reply));
            // Reached only if the reply was accepted. A case that expected an error fails here,
            // because its text is not empty.
            EXPECT_STREQ(c.error, "");
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

TEST(VersionReply, MultiLineReplyIsReadFromItsFinalLine) {
    // The lines before the last are free text, so words such as "build 17" must not shift the
    // positions of the tokens.
    const auto tokens = version_reply_tokens("200-Device versions follow\n build 17\n200 0E0D0203; 0; 0E0D0200; RAM: 4096");
    EXPECT_EQ(tokens, (std::vector<std::string>{"200", "0E0D0203", "0", "0E0D0200", "RAM:", "4096"}));
    EXPECT_EQ(version_reply_tokens("200 0E0D0203"), (std::vector<std::string>{"200", "0E0D0203"}));
}

}  // namespace
}  // namespace kvx
