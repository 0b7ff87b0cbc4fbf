/*
 * Checks that make_verifier turns a password into a salted text which verify_password accepts for
 * exactly that password.
 */
#include "host/password.h"

#include <gtest/gtest.h>

namespace {

TEST(Password, VerifiersAreSaltedAndVerify) {
    const auto a = host::make_verifier("s3cret 口令");
    const auto b = host::make_verifier("s3cret 口令");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);  // a fresh salt each time
    EXPECT_EQ(a->rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(a->find("s3cret"), std::string::npos);
    EXPECT_TRUE(host::verify_password("s3cret 口令", *a));
    EXPECT_TRUE(host::verify_password("s3cret 口令", *b));
    // A trailing space counts: passwords are not trimmed.
    EXPECT_FALSE(host::verify_password("s3cret 口令 ", *a));
    EXPECT_FALSE(host::verify_password("S3cret 口令", *a));
    EXPECT_FALSE(host::verify_password("", *a));
}

TEST(Password, MalformedVerifiersNeverVerify) {
    const std::string good = *host::make_verifier("pw");
    // The last entry has a NUL byte inserted after 20 characters; the explicit length 1 keeps it
    // in the string, so text after a NUL is covered too.
    const std::string malformed[] = {
        "", "pw", "$argon2id$", good.substr(0, good.size() - 4), good + "x",
        std::string(200, 'a'), good.substr(0, 20) + std::string("\0", 1) + good.substr(20),
    };
    for (const std::string& v : malformed) EXPECT_FALSE(host::verify_password("pw", v)) << v;
    EXPECT_TRUE(host::verify_password("pw", good));
}

}  // namespace
