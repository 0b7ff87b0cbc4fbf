// The month rule, the print parameter and the texts of the list and CRC files, on plain values.
#include <gtest/gtest.h>

#include "list_export/list_files.h"

namespace {

using namespace list_export;

// For real calendar dates only: the result of make is dereferenced without a check.
rt::DateTime day(int y, int m, int d) { return *rt::DateTime::make(y, m, d); }

// The end is exclusive: next is midnight of the following month's first day, so no month length or
// last-moment time has to be worked out.
TEST(MonthRule, PeriodRunsFromTheFirstToTheFirstOfTheNextMonth) {
    struct Case {
        int year, month;
        const char* first;
        const char* next;
    };
    // December must carry into the next year, and a leap-year February still ends at March 1.
    for (const Case& c : {Case{2006, 12, "2006-12-01", "2007-01-01"},
                          Case{2024, 2, "2024-02-01", "2024-03-01"},
                          Case{1950, 1, "1950-01-01", "1950-02-01"}}) {
        const auto p = month_period(c.year, c.month);
        ASSERT_TRUE(p) << c.year << "-" << c.month;
        EXPECT_EQ(p->first.db_text(), std::string(c.first) + " 00:00:00.000000");
        EXPECT_EQ(p->next.db_text(), std::string(c.next) + " 00:00:00.000000");
    }
    // Months outside 1 to 12 give no period; they are not carried over into a neighbouring year.
    EXPECT_FALSE(month_period(2024, 0));
    EXPECT_FALSE(month_period(2024, 13));
}

// Reading checks no range, so 1949 comes through unchanged and refusing it is left to the caller.
// Each half is read on its own: "abcd-05" loses its year but keeps month 5, and "x1" counts as 0
// as a whole, not as 1.
TEST(MonthRule, MonthTextReadsYearAndMonthWithNonNumbersAsZero) {
    struct Case {
        const char* text;
        int year, month;
    };
    for (const Case& c : {Case{"2006-12", 2006, 12}, Case{"1949-05", 1949, 5},
                          Case{"abcd-05", 0, 5}, Case{"", 0, 0}, Case{"2024-x1", 2024, 0}}) {
        const MonthText m = read_month_text(c.text);
        EXPECT_EQ(m.year, c.year) << c.text;
        EXPECT_EQ(m.month, c.month) << c.text;
    }
}

// The layout is two dates of 10 characters, the seller id padded to 20, its length in 2, the
// office padded to 10 and its length in 2: 10 + 10 + 20 + 2 + 10 + 2 = 54. The third case fills
// both fields, leaving no padding at all.
TEST(ListPrintParm, FixedWidthFieldsAndTheirLengths) {
    struct Case {
        const char* id;
        const char* office;
        const char* parm;
    };
    for (const Case& c : {
             Case{"220101123456789", "220101001",
                  "2006-12-012007-01-01220101123456789     15220101001 9 "},
             Case{"110108123456789012", "2201010",
                  "2006-12-012007-01-01110108123456789012  182201010   7 "},
             Case{"12345678901234567890", "1234567890",
                  "2006-12-012007-01-011234567890123456789020123456789010"},
         }) {
        const std::string parm = make_list_print_parm({day(2006, 12, 1), day(2007, 1, 1), c.id, c.office});
        EXPECT_EQ(parm, c.parm);
        EXPECT_EQ(parm.size(), list_print_parm_size);
        const auto back = read_list_print_parm(parm);
        ASSERT_TRUE(back) << parm;
        EXPECT_EQ(back->first, day(2006, 12, 1));
        EXPECT_EQ(back->next, day(2007, 1, 1));
        EXPECT_EQ(back->seller_id, c.id);
        EXPECT_EQ(back->tax_office, c.office);
    }
}

// This is why the lengths travel along: "12345 " is stored with length 6, so its own blank
// survives while the 14 padding blanks go. Trimming the field would lose it.
TEST(ListPrintParm, AnIdKeepsItsOwnTrailingBlanks) {
    const std::string parm = make_list_print_parm({day(2024, 3, 1), day(2024, 4, 1), "12345 ", "7"});
    const auto back = read_list_print_parm(parm);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->seller_id, "12345 ");
    EXPECT_EQ(back->tax_office, "7");
}

TEST(ListPrintParm, WrongLengthsAndNullAreIgnored) {
    const std::string good = make_list_print_parm({day(2024, 3, 1), day(2024, 4, 1), "220101123456789", "220101001"});
    EXPECT_FALSE(read_list_print_parm(std::nullopt));
    EXPECT_FALSE(read_list_print_parm(good.substr(0, 53)));
    EXPECT_FALSE(read_list_print_parm(good + " "));
    // A seller id beyond its field makes the text too long for the receiver.
    const std::string longer = make_list_print_parm({day(2024, 3, 1), day(2024, 4, 1), "123456789012345678901", "1"});
    // The writer does not cut the id: 21 characters in a field of 20 give 10 + 10 + 21 + 2 + 10 +
    // 2 = 55, and the length check alone turns the text away.
    EXPECT_EQ(longer.size(), 55u);
    EXPECT_FALSE(read_list_print_parm(longer));
}

TEST(ListFile, AmountsInPlainNotation) {
    struct Case {
        rt::Decimal amount;
        const char* text;
    };
    // Decimal takes the unscaled digits and the scale, so (1250, 2) is 12.50. Trailing zeros go,
    // and the point with them when no fraction is left, but the zero before the point stays, as in
    // 0.05. Large amounts get neither grouping nor an exponent.
    for (const Case& c : {Case{rt::Decimal(30000, 2), "300"}, Case{rt::Decimal(1250, 2), "12.5"},
                          Case{rt::Decimal(1234, 2), "12.34"}, Case{rt::Decimal(0, 2), "0"},
                          Case{rt::Decimal(-1234, 2), "-12.34"}, Case{rt::Decimal(5, 2), "0.05"},
                          Case{rt::Decimal(999999999999, 2), "9999999999.99"},
                          Case{rt::Decimal(-11700000, 2), "-117000"}})
        EXPECT_EQ(plain_amount(c.amount), c.text) << c.text;
}

TEST(ListFile, AttributeValuesEscapeMarkupAndLineCharacters) {
    // The apostrophe stays as it is because the attributes are delimited by double quotes.
    EXPECT_EQ(xml_escape("A&B<C\"D>E'F"), "A&amp;B&lt;C&quot;D&gt;E'F");
    EXPECT_EQ(xml_escape("长春&汽车"), "长春&amp;汽车");
    EXPECT_EQ(xml_escape("李\t四\r\n王"), "李&#9;四&#13;&#10;王");
}

// The records differ so that each header value shows its source: the header's name is the second
// record's, so it comes from the last record and not the first. Seller ids and names lose their
// outer blanks, while the invoice number "0000002 " keeps its own. A null amount is written as 0
// and null buyer fields as empty attributes.
TEST(ListFile, TwoRecordsByteForByte) {
    ListRecord first{day(2006, 12, 1), "122010800111", "00000001", rt::Decimal(11700000, 2),
                     " 220101123456789 ", "老名称", "220102197505051111", "张三"};
    // A null amount, null buyer fields, names with markup characters, a number with blanks.
    ListRecord second{day(2006, 12, 31), "122010800111", "0000002 ", std::nullopt,
                      "220101123456789", " A&B<\"汽车\"> ", std::nullopt, std::nullopt};
    // The first date supplies the month in both file names and in SSSQ; the second is only the
    // SBRQ date and may fall in a later month, as here.
    const ListFile f = make_list_file(day(2006, 12, 1), day(2007, 1, 3), {first, second});
    EXPECT_EQ(f.name, "YSFPCGL2006-12_220101123456789_JK.XML");
    EXPECT_EQ(f.crc_name, "YSFPCGL2006-12_220101123456789_CRC.XML");
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"GBK\" ?><!DOCTYPE SCHEMA SYSTEM \"YSFPCGLJK.dtd\">\r"
        "<SCHEMA NAME=\"YSFPCGL\" CHSNAME=\"机动车销售统一发票清单\" SSSQ=\"2006-12\" "
        "CRC=\"YSFPCGL2006-12_220101123456789_CRC.XML\">\r"
        "<TAXPAYER SWSBH=\"220101123456789\" NSRMC=\"A&amp;B&lt;&quot;汽车&quot;&gt;\" SBRQ=\"2007-01-03\" "
        "RECORDCOUNT=\"2\" CJLX=\"CGZK\" CJRDM=\"220101123456789\" CJRMC=\"A&amp;B&lt;&quot;汽车&quot;&gt;\">\r"
        "<Records>\r"
        "<Record KPRQ=\"2006-12-01\" FPDM=\"122010800111\" FPHM=\"00000001\" KPJE=\"117000\" "
        "XFSWSBH=\"220101123456789\" XFNSRMC=\"老名称\" GFSWSBH=\"220102197505051111\" GFNSRMC=\"张三\"/>\r"
        "<Record KPRQ=\"2006-12-31\" FPDM=\"122010800111\" FPHM=\"0000002 \" KPJE=\"0\" "
        "XFSWSBH=\"220101123456789\" XFNSRMC=\"A&amp;B&lt;&quot;汽车&quot;&gt;\" GFSWSBH=\"\" GFNSRMC=\"\"/>\r"
        "</Records>\r"
        "</TAXPAYER>\r"
        "</SCHEMA>";
    EXPECT_EQ(f.text, expected);
}

// Carriage returns separate the lines: six follow the fixed lines and one follows each record, so
// n records give 6 + n, here 7. The last line has none, and no line feed appears anywhere.
TEST(ListFile, OneRecordHasSevenCarriageReturnsAndNoneAtTheEnd) {
    ListRecord r{day(2024, 3, 5), "122010800111", "00000009", rt::Decimal(100, 2), "1", "n", "", ""};
    const ListFile f = make_list_file(day(2024, 3, 1), day(2024, 3, 5), {r});
    EXPECT_EQ(std::count(f.text.begin(), f.text.end(), '\r'), 7);
    EXPECT_EQ(f.text.find('\n'), std::string::npos);
    EXPECT_NE(f.text.back(), '\r');
    EXPECT_TRUE(f.text.ends_with("\r</Records>\r</TAXPAYER>\r</SCHEMA>"));
}

// The checksum arrives as finished decimal text and is copied in, so the caller must compute it
// over the list file's bytes. The name given is the list's, not the CRC file's own.
TEST(ListFile, CrcFileNamesTheListAndItsChecksum) {
    EXPECT_EQ(make_crc_file("YSFPCGL2006-12_1_JK.XML", "3421780262"),
              "<CRC>\r<FILE NAME=\"YSFPCGL2006-12_1_JK.XML\" CRCVALUE=\"3421780262\"/>\r</CRC>");
}

}  // namespace
