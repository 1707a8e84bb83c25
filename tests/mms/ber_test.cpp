// BER primitives: lengths and tags in every form, and every malformed or
// truncated element refused with a clear error.
#include <gtest/gtest.h>

#include "kvx/mms/ber.hpp"
#include "kvx/mms/mms_data.hpp"
#include "kvx/mms/mms_error.hpp"

namespace kvx::mms {
namespace {

TEST(Ber, LengthsAndTagsRoundTrip) {
    // The sizes sit on both sides of each change of length form: up to 127 the length is one
    // octet, up to 255 it is 81 and one more, up to 65535 it is 82 and two, and 70000 needs three.
    for (std::size_t size : {0u, 1u, 127u, 128u, 255u, 256u, 65535u, 70000u}) {
        SCOPED_TRACE(size);
        // Tag number 30 is the last that fits into the tag octet itself. 31 and 200 go into
        // following octets of seven bits each, 200 as 81 48.
        for (BerTag tag : {BER_INTEGER, ber_context_c(1), ber_context(30), ber_context(31), ber_context_c(200)}) {
            std::string contents(size, 'x');
            std::string element = ber_element(tag, contents);
            BerReader r(element);
            BerTlv tlv = r.next();
            EXPECT_EQ(tlv.tag, tag);
            EXPECT_EQ(tlv.value.size(), size);
            EXPECT_TRUE(r.at_end());
        }
    }
}

TEST(Ber, IntegersUseTheShortestForm) {
    struct Case {
        std::int64_t value;
        const char* hex;
    };
    // Integers are signed, so 128 needs a leading 00 because 80 alone would read as -128. In the
    // same way 65000 is 00 fd e8.
    for (const Case& c : {Case{0, "020100"}, Case{127, "02017f"}, Case{128, "02020080"}, Case{-1, "0201ff"},
                          Case{-129, "0202ff7f"}, Case{65000, "020300fde8"}}) {
        SCOPED_TRACE(c.value);
        std::string element = ber_integer(BER_INTEGER, c.value);
        EXPECT_EQ(to_hex(element), c.hex);
        EXPECT_EQ(ber_to_integer(BerReader(element).next()), c.value);
    }
    // With its top bit set, the largest 64-bit value needs a zero octet in front, which makes nine
    // octets of contents for an eight-byte number.
    std::string big = ber_unsigned(ber_context(6), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(to_hex(big), "8609" "00ffffffffffffffff");
    EXPECT_EQ(ber_to_unsigned(BerReader(big).next()), 0xFFFFFFFFFFFFFFFFull);
}

TEST(Ber, ObjectIdentifiersRoundTrip) {
    for (const char* oid : {"1.0.9506.2.3", "2.2.1.0.1", "1.1.999.1", "2.1.1"}) {
        SCOPED_TRACE(oid);
        std::string element = ber_oid(BER_OID, oid);
        EXPECT_EQ(ber_to_oid(BerReader(element).next()), oid);
    }
    // The first two arcs share one octet, 40 * 1 + 0 = 40 = 28 hex. 9506 is 74 * 128 + 34, written
    // as ca 22 with the high bit marking continuation.
    EXPECT_EQ(to_hex(ber_oid(BER_OID, "1.0.9506.2.3")), "060528ca220203");
}

TEST(Ber, MalformedElementsAreRefused) {
    // The inputs include a tag without a length, contents shorter than announced, the indefinite
    // length 80, a length of five octets, and tag numbers that are cut off or too large.
    for (const char* hex : {"", "30", "3005", "300501", "3080", "3085ffffffffff00", "1f", "1fffffffff7f00",
                            "0284ffffffff00"}) {
        SCOPED_TRACE(hex);
        std::string bytes = from_hex(hex);
        BerReader r(bytes);
        EXPECT_THROW(r.next(), MmsError);
    }
}

TEST(MmsData, NestingDeeperThanTheLimitIsRefused) {
    std::string value = ber_boolean(ber_context(3), true);
    // Each pass wraps the value in one more structure, which takes the depth past the limit. The
    // single level below shows that ordinary nesting still decodes.
    for (int i = 0; i < MMS_MAX_NESTING + 2; ++i) value = ber_element(ber_context_c(2), value);
    EXPECT_THROW(decode_data(BerReader(value).next()), MmsError);
    std::string shallow = ber_element(ber_context_c(2), ber_boolean(ber_context(3), true));
    MmsData d = decode_data(BerReader(shallow).next());
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_TRUE(d.items[0].boolean);
}

TEST(MmsData, ValuesRoundTrip) {
    // The octet string is given its length of 6 because it holds a zero byte, where a plain C
    // string would end.
    MmsData gocb = MmsData::make_structure(
        {MmsData::make_boolean(false), MmsData::make_text(MmsDataKind::visible_string, "events"),
         MmsData::make_unsigned(4098), MmsData::make_integer(-5),
         MmsData::make_text(MmsDataKind::octet_string, std::string("\x01\x0c\xcd\x01\x00\x02", 6))});
    std::string encoded = encode_data(gocb);
    MmsData back = decode_data(BerReader(encoded).next());
    // Comparing the encoded bytes covers every member at once, including those not checked one by
    // one below.
    EXPECT_EQ(encode_data(back), encoded);
    EXPECT_EQ(back.items[2].unsigned_value, 4098u);
    EXPECT_EQ(back.items[3].integer, -5);
}

}  // namespace
}  // namespace kvx::mms
