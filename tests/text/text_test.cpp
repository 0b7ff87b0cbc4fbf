/*
 * Checks that gbk_len counts bytes, 1 for a and 2 for 中.
 */
#include <gtest/gtest.h>

#include "runtime/text/format.h"
#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"

TEST(Gbk, Placeholder) { EXPECT_EQ(rt::gbk_len("a中"), 3u); }
