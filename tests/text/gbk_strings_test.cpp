// GBK lengths and conversions, blanks, case and cuts by GBK bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/text/gbk.h"
#include "runtime/text/strings.h"

namespace {

std::string utf8(char32_t c) {
    std::string s;
    rt::utf8_append(s, c);
    return s;
}

// The bytes iconv itself gives for one code point; nullopt when it refuses it.
std::optional<std::string> iconv_gbk(iconv_t cd, char32_t c) {
    unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                           static_cast<unsigned char>(c >> 16), 0};
    char out[8];
    char* ip = reinterpret_cast<char*>(in);
    char* op = out;
    std::size_t il = 4, ol = sizeof out;
    if (iconv(cd, &ip, &il, &op, &ol) == std::size_t(-1)) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return std::nullopt;
    }
    return std::string(out, std::size_t(op - out));
}

}  // namespace

TEST(Gbk, ByteLengthOfMixedAndUnencodableTexts) {
    struct Case {
        const char* text;
        std::optional<std::size_t> len;
    } cases[] = {
        {"", 0},
        {"ABC 123", 7},
        {"机动车销售统一发票", 18},
        {"a中b", 4},
        {"Ａ　１", 6},           // full-width letter, ideographic space, full-width digit
        {"é", 2},                // pinyin letters are in GBK
        {"·", 2},
        {"€", std::nullopt},     // the code page's 0x80, outside GBK proper
        {"a😀", std::nullopt},   // outside the code page
        {"©", std::nullopt},
        {"¥", std::nullopt},        // the half-width yen sign; the full-width ￥ is in
        {"￥", 2},
        {"\u00A0", std::nullopt},   // no-break space
        {"\u2022", std::nullopt},   // bullet
        {"\uE000", std::nullopt},   // private use
        {"\U000E0041", std::nullopt},  // a tag character iconv would drop silently
        {"ab\xff", std::nullopt},      // not UTF-8
        {"\xc0\xaf", std::nullopt},    // overlong '/'
        {"\xed\xa0\x80", std::nullopt},  // a surrogate
        {"\xe4\xb8", std::nullopt},      // cut short
    };
    for (const Case& c : cases) EXPECT_EQ(rt::gbk_len(c.text), c.len) << c.text;
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "车";
    EXPECT_EQ(rt::gbk_len(forty), 80u);
    EXPECT_EQ(rt::gbk_len(forty + "车"), 82u);
}

// The table must give exactly what iconv gives, for every character but the code page's "€".
TEST(Gbk, TableAgreesWithIconvOnEveryCodePoint) {
    iconv_t cd = iconv_open("CP936", "UTF-32LE");
    ASSERT_NE(cd, iconv_t(-1));
    std::size_t encodable = 0;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        auto expected = iconv_gbk(cd, c);
        if (c == 0x20AC) {
            ASSERT_EQ(expected, std::string("\x80"));  // a single byte strict readers refuse
            expected.reset();
        }
        auto got = rt::to_gbk(utf8(c));
        ASSERT_EQ(got, expected) << "U+" << std::hex << unsigned(c);
        ASSERT_EQ(rt::gbk_char_len(c), expected ? int(expected->size()) : 0);
        encodable += expected.has_value();
    }
    EXPECT_GT(encodable, 21000u);
    // Outside the plane iconv refuses, except the tag characters, which it drops.
    for (char32_t c : {0x1F600u, 0x20000u, 0x10000u}) EXPECT_FALSE(iconv_gbk(cd, c)) << unsigned(c);
    EXPECT_EQ(iconv_gbk(cd, 0xE0041), std::string());
    iconv_close(cd);
}

// Decoding gives what iconv gives for every pair of bytes with a lead above ASCII, where iconv
// reads the pair as one character of GBK proper; every other pair, and each such byte alone, is
// refused (iconv reads 0x80 as "€").
TEST(Gbk, DecodingAgreesWithIconvOnEveryPairOfBytes) {
    iconv_t cd = iconv_open("UTF-8", "CP936");
    ASSERT_NE(cd, iconv_t(-1));
    std::size_t decoded = 0;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        const std::string alone(1, char(lead));
        ASSERT_FALSE(rt::from_gbk(alone)) << std::hex << lead;
        ASSERT_FALSE(rt::from_gbk("ab" + alone)) << std::hex << lead;
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            char in[2] = {char(lead), char(trail)};
            char out[16];
            char* ip = in;
            char* op = out;
            std::size_t il = 2, ol = sizeof out;
            const bool read = iconv(cd, &ip, &il, &op, &ol) != std::size_t(-1) && il == 0;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            std::optional<std::string> expected;
            const std::string text(out, std::size_t(op - out));
            if (read && rt::utf8_count(text) == 1) expected = text;
            const std::optional<std::string> got = rt::from_gbk(std::string_view(in, 2));
            ASSERT_EQ(got, expected) << std::hex << lead << " " << trail;
            if (got) {
                ASSERT_EQ(rt::to_gbk(*got), std::string(in, 2));
                ++decoded;
            }
        }
    }
    EXPECT_EQ(decoded, 21791u);
    iconv_close(cd);
}

TEST(Gbk, EncodeDecodeAndErrors) {
    EXPECT_EQ(rt::to_gbk("a中"), std::string("a\xD6\xD0"));
    std::string mixed = "发票 No.00012 车价 ￥1,234.50 é";
    auto encoded = rt::to_gbk(mixed);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->size(), *rt::gbk_len(mixed));
    EXPECT_EQ(rt::from_gbk(*encoded), mixed);

    std::string error;
    EXPECT_FALSE(rt::to_gbk("ab😀c", &error));
    EXPECT_NE(error.find("U+1F600"), std::string::npos) << error;
    EXPECT_EQ(error, "第 2 字节处的字符“😀”（U+1F600）不在GBK字符集中");
    EXPECT_FALSE(rt::to_gbk("ab\xff", &error));
    EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;

    EXPECT_FALSE(rt::from_gbk("a\xD6", &error));  // cut inside a character
    EXPECT_EQ(error, "第 1 字节处的GBK文本不完整（\\xD6）");
    EXPECT_FALSE(rt::from_gbk("\xFF\xFF", &error));
    EXPECT_FALSE(rt::from_gbk("a\x80" "b", &error));  // the code page's "€"
    EXPECT_EQ(error, "第 1 字节处不是有效的GBK编码（\\x80）");
    EXPECT_FALSE(rt::to_gbk("a€", &error));
    EXPECT_NE(error.find("U+20AC"), std::string::npos) << error;
    EXPECT_EQ(rt::from_gbk(""), std::string());

    std::string bad;
    EXPECT_TRUE(rt::gbk_encodable("中文ABC", &bad));
    EXPECT_FALSE(rt::gbk_encodable("中€文", &bad));
    EXPECT_EQ(bad, "€");
    EXPECT_FALSE(rt::gbk_encodable("中😀文", &bad));
    EXPECT_EQ(bad, "😀");
    EXPECT_FALSE(rt::gbk_encodable("中\xff", &bad));
    EXPECT_EQ(bad, "\\xFF");
}

// The sort key is the GBK text itself where GBK holds every character; characters it lacks
// and invalid bytes sort after every GBK character, in code-point order.
TEST(Gbk, SortKeyOrdersAsGbkBytes) {
    auto key = [](std::string_view s) {
        std::string k = "#";  // appends after what is there
        rt::gbk_sort_key(k, s);
        return k.substr(1);
    };
    for (const char* s : {"", "abc", "张三", "a中b", "发票 No.00012 ￥1,234.50 é"})
        EXPECT_EQ(key(s), *rt::to_gbk(s)) << s;
    // Ascending, each before the next: ASCII, pinyin order, then what GBK lacks (©, €, U+FFFD,
    // an emoji) by code point, and an invalid byte last.
    const std::vector<std::string> texts = {"",   "A",    "B1",   "a",    "阿",           "阿明",
                                            "李四", "王五", "张",   "张三", "赵六",         "齄",
                                            "©",  "€",    "\xEF\xBF\xBD", "😀", "😀a", "\xff"};
    for (std::size_t i = 0; i + 1 < texts.size(); ++i)
        EXPECT_LT(key(texts[i]), key(texts[i + 1])) << texts[i] << " / " << texts[i + 1];
}

TEST(Strings, TrimRemovesAsciiBlanksOnly) {
    EXPECT_EQ(rt::trim("  a b  "), "a b");
    EXPECT_EQ(rt::trim("\ta\n"), "\ta\n");
    EXPECT_EQ(rt::trim("　中　"), "　中　");  // ideographic spaces stay
    EXPECT_EQ(rt::trim("   "), "");
    EXPECT_EQ(rt::ltrim("  a  "), "a  ");
    EXPECT_EQ(rt::rtrim("  a  "), "  a");
}

TEST(Strings, UpperCaseTouchesAsciiLettersOnly) {
    EXPECT_EQ(rt::upper_ascii("abc-xyz09"), "ABC-XYZ09");
    EXPECT_EQ(rt::upper_ascii("ａｂ中文éß"), "ａｂ中文éß");  // full-width, Chinese, Latin-1 unchanged
    EXPECT_EQ(rt::upper_ascii("a中b"), "A中B");
}

TEST(Strings, CutsByGbkBytesNeverSplitACharacter) {
    const std::string s = "a中b文";  // bytes: a=1, 中=2-3, b=4, 文=5-6
    struct Case {
        std::string got, want;
    } cases[] = {
        {rt::left_bytes(s, 0), ""},
        {rt::left_bytes(s, 2), "a"},
        {rt::left_bytes(s, 3), "a中"},
        {rt::left_bytes(s, 99), s},
        {rt::right_bytes(s, 1), ""},
        {rt::right_bytes(s, 2), "文"},
        {rt::right_bytes(s, 4), "b文"},
        {rt::right_bytes(s, 5), "中b文"},
        {rt::mid_bytes(s, 2, 2), "中"},
        {rt::mid_bytes(s, 3, 2), "b"},  // starts inside 中: 中 is left out
        {rt::mid_bytes(s, 2, 3), "中b"},
        {rt::mid_bytes(s, 4), "b文"},
        {rt::mid_bytes(s, 1, 5), "a中b"},
        {rt::mid_bytes(s, 7), ""},
        {rt::pad_right("中", 5), "中   "},
        {rt::pad_right("abcdef", 3), "abcdef"},
        {rt::left_bytes("ab😀c", 4), "ab😀"},  // an unencodable character counts 2 here
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(rt::gbk_width(s), 6u);
}

TEST(Strings, Utf8Characters) {
    EXPECT_EQ(rt::utf8_chars("a中😀"), (std::vector<std::string>{"a", "中", "😀"}));
    EXPECT_EQ(rt::utf8_count("a中😀"), 3u);
    EXPECT_TRUE(rt::utf8_valid("a中😀"));
    EXPECT_FALSE(rt::utf8_valid("a\x80"));
    EXPECT_TRUE(rt::all_ascii_digits(""));
    EXPECT_FALSE(rt::all_ascii_digits("12３"));
    EXPECT_TRUE(rt::all_ascii_alnum("ab12XY"));
    EXPECT_FALSE(rt::all_ascii_alnum("ab-1"));
}
