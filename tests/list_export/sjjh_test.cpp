// The backup and restore window: the query form's defaults, checks and bounds, the backup file,
// and the restore into a database with and without the rows.
#include <sched.h>
#include <sys/stat.h>
#include <sys/mount.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>

#include "host/globals.h"
#include "host/session.h"
#include "list_export/list_defs.h"
#include "list_export/w_vorel_sjjh.h"
#include "runtime/db/transaction.h"
#include "tests/list_export/fixture.h"
#include "tests/support/support.h"

namespace lxtest {
namespace {

using list_export::w_vorel_sjjh;
using rt::ui::Answer;

// Drives the backup and restore window through its own controls and judges it by the message
// boxes, the counter, the export button and the rows left in the table. A typical test stores
// invoices, lists them, has the window write fp_bfhf.txt, then changes the table or opens another
// database and restores from the file. The desk, the globals and host::sqlca() are shared state:
// answers and folders must be queued before the click that uses them, and opening another database
// moves the window and the helpers to it together. Table contents read before and after a step
// show whether anything was stored.
class SjjhTest : public ListTest {
public:
    // Throws instead of asserting, because a gtest ASSERT can only be used in a function returning
    // void. The cast gives null both when nothing opened and when a window of another class did.
    w_vorel_sjjh& open() {
        auto* w = dynamic_cast<w_vorel_sjjh*>(rt::ui::Open("w_vorel_sjjh"));
        if (!w) throw std::runtime_error("w_vorel_sjjh did not stay open");
        return *w;
    }
    // The form reuses the invoice columns as bounds: kprq and kpsj hold the first and last date,
    // jdhm and jqbh the first and last number. In the table the same names are the issue date, the
    // issue time, the invoice number and the machine number.
    static void set(w_vorel_sjjh& w, const char* column, const rt::Value& v) {
        w.dw_query.SetItem(1, column, v);
    }
    // A null reads as "<null>", so a test can tell it from an empty text.
    static std::string form(w_vorel_sjjh& w, const char* column) {
        return w.dw_query.GetItem(1, column).to_text("<null>");
    }
    // Reads the grid and not the table, so it shows what the last query or restore put on screen.
    std::vector<std::string> numbers(w_vorel_sjjh& w) {
        std::vector<std::string> out;
        for (long r = 1; r <= w.dw_show.RowCount(); ++r)
            out.push_back(w.dw_show.GetItemString(r, "jddm").value_or("") + "/" +
                          w.dw_show.GetItemString(r, "jdhm").value_or(""));
        std::sort(out.begin(), out.end());  // rows come in the database's order
        return out;
    }
    // Every column of every stored invoice, in key order, as text ("<null>" for null).
    std::vector<std::string> table() {
        // The column list is taken from the program itself, so a column added to the backup is
        // compared here without a change to the test.
        std::string cols;
        for (const std::string& c : list_export::backup_columns()) cols += (cols.empty() ? "" : ", ") + c;
        rt::Statement st = host::sqlca().prepare("SELECT " + cols + " FROM BDVORELTYFP");
        std::vector<std::string> rows;
        while (st.step() == 0) {
            std::string row;
            for (int i = 0; i < st.column_count(); ++i)
                row += st.column_value(i).to_text("<null>") + "|";
            rows.push_back(row);
        }
        // Sorting whole lines gives key order because code and number are the first two columns.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The click first wants a yes and then a folder, so both must be waiting. The file name is not
    // chosen here: the window adds fp_bfhf.txt to the folder.
    void backup(w_vorel_sjjh& w) {
        desk.queue_answer(Answer::Yes);
        desk.queue_folder(folder.string());
        w.cb_export.click();
    }
    // `from` is the folder holding fp_bfhf.txt, not the file itself. The click really reads the
    // file, so a test may alter it between backup and restore.
    void restore(w_vorel_sjjh& w, const std::string& from) {
        desk.queue_answer(Answer::Yes);
        desk.queue_folder(from);
        w.cb_inport.click();
    }
    // A whole invoice row with awkward values: microseconds, five places, a negative amount,
    // an empty text, a tab and a line break inside texts, and nulls in every kind of column.
    void store_full(const std::string& jdhm, const std::string& fpbz) {
        // The flag decides which optional columns are filled: "1" sets zfrq, zfsj and zfr, "2"
        // sets tpdm and tphm, and otherwise these stay null. kprq is midnight of kpsj's day, which
        // both backup and restore insist on. The remark is the three characters a\N: it contains
        // the marker the file uses for null and must still come back as text. Decimal(17000, 5) is
        // 0.17000, so its trailing zeros are tested as well.
        exec("INSERT INTO BDVORELTYFP (jddm, jdhm, jqbh, kprq, kpsj, skm, ghdw, sfzhm, xhdwmc, "
             "nsrsbh, zgswjg_mc, zgswjg_dm, dz, dh, khyh, zh, cpxh, cllx, hgzs, jkzmsh, cd, sjdh, "
             "fdjhm, cjhm, cjfy, zzssl, zzsse, jshj, bz, shdw, kpr, fpbz, zfrq, zfsj, zfr, tpdm, tphm, "
             "dw, xcrs) VALUES (?, ?, '', ?, ?, NULL, '张\t三', '220102197505051111', '长春汽车', "
             "?, '国税局', ?, '长春市\r\n人民大街', '0431-1', '工行', '6222', '捷达', '轿车', 'HG1', "
             "NULL, '长春', NULL, 'EA211', 'LFV2A21K', ?, ?, ?, ?, 'a\\N', NULL, '王开票', ?, ?, ?, ?, "
             "?, ?, '1.5', '5')",
             {rt::Value(kCode), rt::Value(jdhm), rt::Value(*rt::DateTime::make(2024, 2, 29)),
              rt::Value(*rt::DateTime::make(2024, 2, 29, 23, 59, 59, 999999)), rt::Value(kSeller),
              rt::Value(kOffice), rt::Value(rt::Decimal(-10547, 2)), rt::Value(rt::Decimal(17000, 5)),
              rt::Value(rt::Decimal(-1793, 2)), rt::Value(rt::Decimal(-1234, 2)), rt::Value(fpbz),
              fpbz == "1" ? rt::Value(*rt::DateTime::make(2024, 3, 1)) : rt::Value(),
              fpbz == "1" ? rt::Value(*rt::DateTime::make(2024, 3, 1, 8, 0, 0, 1)) : rt::Value(),
              fpbz == "1" ? rt::Value("王作废") : rt::Value(),
              fpbz == "2" ? rt::Value(kCode) : rt::Value(),
              fpbz == "2" ? rt::Value("00000001") : rt::Value()});
    }
    // The stop box of a restore the database ended, with what it said.
    std::string failure_box(const std::string& what) const {
        // The desk records a line break as the visible characters \r\n, hence the doubled
        // backslashes. `what` must bring its own closing full stop.
        return "出错信息 | 文件 " + (folder / "fp_bfhf.txt").string() + " 恢复失败，" + what +
               "\\r\\n\\r\\n没有恢复任何数据。 | stop | OK | OK (default)";
    }
    // Leaves fpbz alone; with the "9" it has on opening, invoices of flags 0, 1 and 2 are all
    // found. The query writes the bounds it used back into the form, so the fields have to be
    // emptied again before each full query.
    void query_all(w_vorel_sjjh& w) {
        set(w, "kprq", rt::Value());
        set(w, "kpsj", rt::Value());
        set(w, "jddm", rt::Value(""));
        set(w, "jdhm", rt::Value(""));
        set(w, "jqbh", rt::Value(""));
        w.cb_query.click();
    }
};

TEST_F(SjjhTest, OpeningFillsTheFormDefaults) {
    rt::DateTime::fix_clock(rt::DateTime::make(2024, 2, 29, 15, 0, 0, 0));
    w_vorel_sjjh& w = open();
    // The defaults run from the first of the month to the current day, both at midnight: a clock
    // at 15:00 on 29 February gives the 1st and the 29th with the time cut off.
    EXPECT_EQ(form(w, "kprq"), "2024-02-01 00:00:00.000000");
    EXPECT_EQ(form(w, "kpsj"), "2024-02-29 00:00:00.000000");
    EXPECT_EQ(form(w, "jddm"), kCode);
    EXPECT_EQ(form(w, "jdhm"), "00000000");
    EXPECT_EQ(form(w, "jqbh"), "00000050");
    EXPECT_EQ(form(w, "fpbz"), "9");
    EXPECT_EQ(w.st_rs.text(), "0");
    EXPECT_FALSE(w.cb_export.enabled());
    EXPECT_EQ(w.dw_show.RowCount(), 0);
    w.Close();

    // A blank gs_fpzzhm leaves no end number to offer, so the form takes the highest one. The
    // window had to be closed first because the defaults are filled on opening.
    host::g().gs_fpzzhm = "   ";
    EXPECT_EQ(form(open(), "jqbh"), "99999999");
}

TEST_F(SjjhTest, QueryChecksStopAtTheFirstFailureInItsColumn) {
    w_vorel_sjjh& w = open();
    struct Case {
        const char* column;
        rt::Value value;
        const char* message;
    };
    // A code may have up to 12 digits, so 13 digits fail, and so does a letter in a shorter code.
    // A number needs exactly 8 digits: both 7 and 9 are refused. The first case puts the start
    // date one day after the end date of 2006-12-15 that the loop sets. An empty flag and a null
    // flag get the same message.
    const Case cases[] = {
        {"kprq", rt::Value(*rt::DateTime::make(2006, 12, 16)), "开票起始日期晚于开票终止日期！"},
        {"jddm", rt::Value("1220108001112"), "发票代码长度最大为１２位数字！"},
        {"jddm", rt::Value("12201A"), "发票代码长度最大为１２位数字！"},
        {"jdhm", rt::Value("1234567"), "发票起始号码长度为８位数字！"},
        {"jdhm", rt::Value("123456789"), "发票起始号码长度为８位数字！"},
        {"jqbh", rt::Value("1"), "发票截止号码长度为８位数字！"},
        {"fpbz", rt::Value(""), "请选择发票类型！"},
        {"fpbz", rt::Value(), "请选择发票类型！"},
    };
    for (const Case& c : cases) {
        // The old value goes back at the end of the case, so each round has one wrong column and
        // the message can come from no other check.
        const rt::Value before = w.dw_query.GetItem(1, c.column);
        set(w, "kpsj", rt::Value(*rt::DateTime::make(2006, 12, 15)));
        set(w, c.column, c.value);
        desk.clear_lines();
        w.cb_query.click();
        // The whole list is compared, not just its last entry: a second box would mean that the
        // checks went on after the first failure.
        EXPECT_EQ(boxes(), std::vector<std::string>{std::string("错误信息 | ") + c.message +
                                                    " | question | OK | OK (default)"});
        // The cursor must stand in the faulty column and the form must have the focus, so the
        // clerk can correct the value at once.
        EXPECT_EQ(w.dw_query.GetColumnName(), c.column);
        EXPECT_EQ(w.focused(), &w.dw_query);
        EXPECT_EQ(w.st_rs.text(), "0");
        set(w, c.column, before);
    }
}

TEST_F(SjjhTest, QueryBoundsCodesNumbersDatesAndFlags) {
    // Issued at 23:00 on the 15th. A query ending on that day must still find it, although the
    // form holds the end date as midnight.
    store({.jdhm = "00000001", .kprq = "2006-12-15", .kpsj = "2006-12-15 23:00:00.000000"});
    store({.jdhm = "00000002", .kprq = "2006-12-16", .kpsj = "2006-12-16 08:00:00.000000", .fpbz = "1"});
    store({.jdhm = "00000003", .kprq = "2006-12-16", .kpsj = "2006-12-16 08:00:00.000000", .fpbz = "2"});
    // This invoice and the next share number and day with the first one and differ in code. The
    // twelve-digit code begins with the excluded "99999999"; the four-digit one shows that a short
    // code is found like a full one.
    store({.jdhm = "00000001", .kprq = "2006-12-15", .kpsj = "2006-12-15 08:00:00.000000",
           .jddm = "999999990001"});
    store({.jdhm = "00000001", .kprq = "2006-12-15", .kpsj = "2006-12-15 08:00:00.000000",
           .jddm = "1220"});
    w_vorel_sjjh& w = open();

    // Both dates and the code emptied: every date, every code but one beginning "99999999".
    query_all(w);
    EXPECT_EQ(numbers(w), (std::vector<std::string>{"1220/00000001", kCode + std::string("/00000001"),
                                                    kCode + std::string("/00000002"),
                                                    kCode + std::string("/00000003")}));
    // The query puts the bounds it used into the form: empty dates become 2000-01-01 and
    // 2999-12-31, empty numbers 00000001 and 99999999.
    EXPECT_EQ(form(w, "kprq"), "2000-01-01 00:00:00.000000");
    EXPECT_EQ(form(w, "kpsj"), "2999-12-31 00:00:00.000000");
    EXPECT_EQ(form(w, "jdhm"), "00000001");
    EXPECT_EQ(form(w, "jqbh"), "99999999");
    EXPECT_EQ(w.st_rs.text(), "4");
    EXPECT_TRUE(w.cb_export.enabled());

    struct Case {
        const char* from;
        const char* to;
        const char* code;
        const char* first;
        const char* last;
        const char* flag;
        long found;
    };
    // Traced against the five stored invoices: the 15th without a code finds number 00000001 under
    // kCode and under 1220, but not the one under 999999990001, so 2. The 16th with flag "1"
    // leaves 00000002 alone. Numbers 00000002 to 00000003 are both included, so 2 again. With the
    // two numbers swapped the range is empty and gives 0 without a complaint, unlike swapped
    // dates.
    for (const Case& c : {Case{"2006-12-15", "2006-12-15", "", "", "", "9", 2},
                          Case{"2006-12-16", "2006-12-16", kCode, "", "", "1", 1},
                          Case{"2006-12-01", "2006-12-31", kCode, "", "", "2", 1},
                          Case{"2006-12-01", "2006-12-31", "1220", "", "", "9", 1},
                          Case{"2006-12-01", "2006-12-31", kCode, "00000002", "00000003", "9", 2},
                          Case{"2006-12-01", "2006-12-31", kCode, "00000003", "00000002", "9", 0}}) {
        set(w, "kprq", rt::Value(*rt::DateTime::parse_date(c.from)));
        set(w, "kpsj", rt::Value(*rt::DateTime::parse_date(c.to)));
        set(w, "jddm", rt::Value(c.code));
        set(w, "jdhm", rt::Value(c.first));
        set(w, "jqbh", rt::Value(c.last));
        set(w, "fpbz", rt::Value(c.flag));
        w.cb_query.click();
        EXPECT_EQ(w.dw_show.RowCount(), c.found) << c.from << " " << c.code << " " << c.first << " " << c.flag;
        EXPECT_EQ(w.st_rs.text(), std::to_string(c.found));
        // There is nothing to back up after an empty result, so the export button has to follow
        // each query, going off and on again.
        EXPECT_EQ(w.cb_export.enabled(), c.found > 0);
    }
    EXPECT_TRUE(boxes().empty());  // nothing found shows no message
}

TEST_F(SjjhTest, GridColoursFollowTheFlag) {
    // Numbers and flags rise together, so grid rows 1, 2 and 3 carry flags 0, 1 and 2, and the row
    // numbers below rely on that.
    store_full("00000001", "0");
    store_full("00000002", "1");
    store_full("00000003", "2");
    w_vorel_sjjh& w = open();
    query_all(w);
    ASSERT_EQ(w.dw_show.RowCount(), 3);
    const rt::DwObjectState* cell = w.dw_show.object("ghdw");
    const rt::DwObjectState* number = w.dw_show.object("compute_1");
    const rt::dw::Color white = rt::dw::kWhite, purple = rt::dw::rgb(234, 194, 237),
                        green = rt::dw::rgb(214, 253, 210);
    EXPECT_EQ(w.dw_show.object_background(*cell, 1), white);
    EXPECT_EQ(w.dw_show.object_background(*cell, 2), purple);
    EXPECT_EQ(w.dw_show.object_background(*cell, 3), green);
    // The two objects differ on purpose in this check: compute_1 takes the purple of flag 1 like
    // ghdw, but stays white for flag 2 where ghdw turns green.
    EXPECT_EQ(w.dw_show.object_background(*number, 2), purple);
    EXPECT_EQ(w.dw_show.object_background(*number, 3), white);
    EXPECT_EQ(w.dw_show.display_text(2, "fpbz"), "作废发票");
    EXPECT_EQ(w.dw_show.display_text(3, "fpbz"), "负数发票");
}

TEST_F(SjjhTest, BackupThenRestoreIntoAnEmptyDatabaseKeepsEveryValue) {
    store_full("00000001", "0");
    store_full("00000002", "1");
    store_full("00000003", "2");
    const std::vector<std::string> before = table();
    ASSERT_EQ(before.size(), 3u);
    w_vorel_sjjh& w = open();
    query_all(w);
    desk.clear_lines();
    backup(w);
    EXPECT_EQ(boxes().back(), "提示 | 数据备份成功！\\r\\n\\r\\n在 " + folder.string() +
                                  " 下生成一个文件： fp_bfhf.txt  ！ | question | OK | OK (default)");

    // Null is \\N, the empty text the empty field; 39 fields a line.
    const std::string file = read_file(folder / "fp_bfhf.txt");
    // Cutting at the first CR and splitting at each TAB works only if neither stands raw inside a
    // text. This invoice has a TAB in the buyer and a CR LF in the address, so an unescaped one
    // would change the count of 39 below.
    const std::string first_line = file.substr(0, file.find('\r'));
    // Starts with one empty field, so 38 tabs give 39 fields and an empty last field is kept.
    std::vector<std::string> fields(1);
    for (char ch : first_line) {
        if (ch == '\t') fields.emplace_back();
        else fields.back() += ch;
    }
    ASSERT_EQ(fields.size(), 39u);
    EXPECT_EQ(fields[2], "");     // jqbh, an empty text
    EXPECT_EQ(fields[5], "\\N");  // skm, null
    EXPECT_EQ(fields[24], "-105.47");
    EXPECT_EQ(fields[32], "\\N");  // zfrq, a null date-time

    exec("DELETE FROM BDVORELTYFP");
    restore(w, folder.string());
    EXPECT_EQ(boxes().back(), notice("数据恢复成功！\\r\\n\\r\\n恢复 3 张发票。", "提示"));
    EXPECT_EQ(w.st_rs.text(), "3");
    EXPECT_TRUE(w.cb_export.enabled());
    // The lines were cleared before the backup, so both entries come from this run: the
    // please-wait window was opened and also closed again.
    EXPECT_TRUE(saw("open w_public_show") && saw("close w_public_show"));
    EXPECT_EQ(table(), before);
    // Equal tables prove little if the awkward values were already lost when the rows were stored.
    // This looks for them in the source rows, including the remark a\N, which must not have turned
    // into a null.
    EXPECT_NE(before[0].find("-105.47|0.17000|-17.93|-12.34|a\\N|"), std::string::npos) << before[0];
    EXPECT_NE(before[1].find("2024-03-01 08:00:00.000001|王作废"), std::string::npos) << before[1];
}

TEST_F(SjjhTest, RestorePassesOverRowsAlreadyStored) {
    store_full("00000001", "0");
    store_full("00000002", "0");
    store_full("00000003", "2");
    w_vorel_sjjh& w = open();
    query_all(w);
    backup(w);

    // Into the same database: nothing changes, even a stored row that now differs.
    exec("UPDATE BDVORELTYFP SET ghdw = '改过' WHERE jdhm = '00000001'");
    exec("DELETE FROM BDVORELTYFP WHERE jdhm = '00000002'");
    // Now the table holds 00000001, altered, and 00000003, while the file holds all three. The
    // restore should add 00000002 and pass over two, so the third row afterwards must equal the
    // second one kept here.
    const std::vector<std::string> kept = table();
    restore(w, folder.string());
    EXPECT_EQ(boxes().back(),
              notice("数据恢复成功！\\r\\n\\r\\n恢复 1 张发票，2 张已在数据库中，未恢复。", "提示"));
    EXPECT_EQ(w.st_rs.text(), "1");  // only what was stored
    const std::vector<std::string> after = table();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_NE(after[0].find("改过"), std::string::npos);  // not overwritten
    EXPECT_EQ(after[2], kept[1]);
    EXPECT_EQ(scalar("SELECT ghdw FROM BDVORELTYFP WHERE jdhm = '00000002'").to_text(), "张\t三");
    // The counter says 1 while the grid shows 3: the grid displays what the file contained,
    // whether stored or passed over.
    EXPECT_EQ(w.dw_show.RowCount(), 3);  // the file's rows, not read back
}

// Invoices restored into the range in use at or past its next number are named at the end: the
// first and the last of them; none there, or no single range in use, adds nothing.
TEST_F(SjjhTest, ARestoreIntoTheRangeInUseNamesTheTakenNumbers) {
    for (const char* n : {"00000001", "00000002", "00000004", "00000006", "00000011"}) store_full(n, "0");
    w_vorel_sjjh& w = open();
    query_all(w);
    backup(w);
    const std::string done = "数据恢复成功！\\r\\n\\r\\n恢复 5 张发票。";
    // Taken numbers are 1, 2, 4, 6 and 11. From next number 3 the range still covers 4 and 6, so
    // two are named, while 11 lies past its end at 10. From 6 the next number itself counts, so
    // first and last are both 6. From 7 nothing in the range is taken and no warning is added.
    struct Case {
        const char* next;  // the range runs 00000001-00000010
        std::string added;
    } cases[] = {
        {"00000003", "\\r\\n\\r\\n注意：正在使用的发票段（发票代码 " + std::string(kCode) +
                         "）从下一个号码 00000003 起已有 2 张发票在数据库中，第一张号码 00000004，最后一张号码 "
                         "00000006。请先在常用信息管理中把发票段的下一个号码移到 00000006 之后，再开具发票！"},
        {"00000006", "\\r\\n\\r\\n注意：正在使用的发票段（发票代码 " + std::string(kCode) +
                         "）从下一个号码 00000006 起已有 1 张发票在数据库中，第一张号码 00000006，最后一张号码 "
                         "00000006。请先在常用信息管理中把发票段的下一个号码移到 00000006 之后，再开具发票！"},
        {"00000007", ""},
        {"00000000", ""},  // used up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        // The table is emptied for each case so that the same five invoices are stored anew and
        // the first part of the message stays the same.
        exec("DELETE FROM BDVORELTYFP");
        vorel_test::use_range(kCode, "00000001", "00000010", c.next);
        desk.clear_lines();
        restore(w, folder.string());
        // The warning also changes the box's icon from question to exclamation, so a test of the
        // text alone would not be enough.
        EXPECT_EQ(boxes().back(), "提示 | " + done + c.added + " | " +
                                      (c.added.empty() ? "question" : "exclamation") + " | OK | OK (default)");
    }
    // Two ranges in use: no next number to speak of.
    exec("DELETE FROM BDVORELTYFP");
    // Goes in beside the range left by the last case, under another code, and is itself marked as
    // in use.
    exec("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) VALUES "
         "('1', '00000001', '00000010', '00000001', 10, 10, '1')");
    restore(w, folder.string());
    EXPECT_EQ(boxes().back(), notice(done, "提示"));
}

TEST_F(SjjhTest, RestoreFailuresNameTheReason) {
    w_vorel_sjjh& w = open();
    const std::filesystem::path empty = folder / "empty";
    const std::filesystem::path broken = folder / "broken";
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(broken);
    std::ofstream(empty / "fp_bfhf.txt").close();
    // Two fields where 39 are due: the message names column 3, the first one missing, and not the
    // end of the line.
    std::ofstream(broken / "fp_bfhf.txt") << "122010800111\t00000001\r\n";
    const std::filesystem::path pipe = folder / "pipe";
    std::filesystem::create_directories(pipe);
    // Opening a pipe for reading blocks until a writer appears, so the restore has to look at the
    // kind of file before it opens it. Without that check this test would hang instead of failing.
    ASSERT_EQ(::mkfifo((pipe / "fp_bfhf.txt").c_str(), 0600), 0);  // no writer: a read would wait
    struct Case {
        std::filesystem::path from;
        const char* reason;
    };
    for (const Case& c : {Case{folder / "none", "不能打开文件 ！\\r\\n\\r\\n文件或文件夹不存在"},
                          Case{empty, "空文件 ！"},
                          Case{pipe, "指定的文件不是文本文件 ！\\r\\n\\r\\n这不是普通文件（管道、设备或套接字）"},
                          Case{broken, "输入无效 ！\\r\\n\\r\\n第 1 行第 3 列（机器编号）："
                                       "字段太少（应为 39 个，只有 2 个）"}}) {
        // Both controls are given the look of an earlier success, so that the checks below prove
        // that a failed restore resets them.
        w.st_rs.set_text("7");
        w.cb_export.set_enabled(true);
        desk.clear_lines();
        restore(w, c.from.string());
        EXPECT_EQ(boxes().back(), notice("文件 " + (c.from / "fp_bfhf.txt").string() + " 恢复失败，" +
                                         c.reason));
        EXPECT_EQ(w.st_rs.text(), "0");
        EXPECT_FALSE(w.cb_export.enabled());
        EXPECT_EQ(w.dw_show.RowCount(), 0);
        EXPECT_FALSE(saw("open w_public_show"));
    }
    store_full("00000001", "0");
    query_all(w);
    // The same pipe as a backup target: writing has to be refused too, and the pipe must still be
    // there afterwards, neither replaced nor removed.
    desk.queue_answer(Answer::Yes);
    desk.queue_folder(pipe.string());
    w.cb_export.click();
    EXPECT_EQ(boxes().back(), "错误信息 | 保存发票主体出错！\\r\\n\\r\\n" + (pipe / "fp_bfhf.txt").string() +
                                  "：这不是普通文件（管道、设备或套接字） | stop | OK | OK (default)");
    EXPECT_TRUE(std::filesystem::is_fifo(pipe / "fp_bfhf.txt"));

    // Called directly to pin the text for single return codes; -11 has no text, so nothing is
    // added to the message for it.
    EXPECT_EQ(list_export::import_reason(-11), "");
    EXPECT_EQ(list_export::import_reason(0), "数据行太多");
    EXPECT_EQ(list_export::import_reason(-10), "指定的文件不是本系统支持的文件");
}

// A backslash in a folder's name is part of the name: the file goes into that folder and every
// message names the path really written and read.
TEST_F(SjjhTest, AFolderNameKeepsItsBackslashes) {
    store_full("00000001", "0");
    w_vorel_sjjh& w = open();
    query_all(w);
    // On Linux a backslash is an ordinary character in a file name, so this is one folder and not
    // two levels.
    const std::filesystem::path odd = folder / "备份\\2024";
    std::filesystem::create_directories(odd);
    desk.queue_answer(Answer::Yes);
    desk.queue_folder(odd.string());
    w.cb_export.click();
    EXPECT_EQ(boxes().back(), "提示 | 数据备份成功！\\r\\n\\r\\n在 " + odd.string() +
                                  " 下生成一个文件： fp_bfhf.txt  ！ | question | OK | OK (default)");
    EXPECT_TRUE(std::filesystem::is_regular_file(odd / "fp_bfhf.txt"));
    // If the backslash were turned into a slash, the file would go to a folder of this name with
    // 2024 inside it.
    EXPECT_FALSE(std::filesystem::exists(folder / "备份"));

    exec("DELETE FROM BDVORELTYFP");
    restore(w, odd.string());
    EXPECT_EQ(boxes().back(), notice("数据恢复成功！\\r\\n\\r\\n恢复 1 张发票。", "提示"));
    std::filesystem::remove(odd / "fp_bfhf.txt");
    restore(w, odd.string());
    EXPECT_EQ(boxes().back(), notice("文件 " + (odd / "fp_bfhf.txt").string() +
                                     " 恢复失败，不能打开文件 ！\\r\\n\\r\\n文件或文件夹不存在"));
}

TEST_F(SjjhTest, CancelledFolderChoicesChangeNothing) {
    store_full("00000001", "0");
    w_vorel_sjjh& w = open();
    query_all(w);
    desk.queue_answer(Answer::Yes);
    // nullopt is a closed folder dialogue, the two blanks further down a folder name with nothing
    // in it. Both must end the action after the yes has been given, with the grid and the counter
    // as they were.
    desk.queue_folder(std::nullopt);
    w.cb_inport.click();
    desk.queue_answer(Answer::Yes);
    desk.queue_folder("  ");
    w.cb_export.click();
    EXPECT_EQ(w.st_rs.text(), "1");
    EXPECT_TRUE(w.cb_export.enabled());
    EXPECT_EQ(w.dw_show.RowCount(), 1);
    // The export was answered with a yes but got no usable folder, so no file may appear here.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(SjjhTest, AFailedCommitOfTheRestoreIsReportedAndStoresNothing) {
    store_full("00000001", "0");
    w_vorel_sjjh& w = open();
    query_all(w);
    backup(w);
    exec("DELETE FROM BDVORELTYFP");
    // Armed after the DELETE, right before the restore, so the commit it hits is the one that ends
    // the restore.
    host::sqlca().faults().fail_next_commit("disk I/O error");
    restore(w, folder.string());
    EXPECT_EQ(boxes().back(), failure_box("提交时数据库出错：数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM BDVORELTYFP").to_integer(), 0);
    // The session shares this connection, so the restore must hand it back in autocommit;
    // otherwise later statements would sit in an open transaction.
    EXPECT_TRUE(host::sqlca().autocommit());
    EXPECT_EQ(w.st_rs.text(), "0");
    EXPECT_FALSE(w.cb_export.enabled());
}

TEST_F(SjjhTest, HeadingClickRaisesItsBorderAndARowClickKeepsTheRow) {
    store_full("00000001", "0");
    store_full("00000002", "0");
    w_vorel_sjjh& w = open();
    query_all(w);
    int x = 0, y = 0;
    const rt::DwObjectState* head = w.dw_show.object("ghdw_t");
    ASSERT_NE(head, nullptr);
    {
        rt::ui::EventScope scope;
        // Five units inside the heading's corner, to hit the heading itself and not an edge. Press
        // and release are sent separately because a click consists of both.
        w.dw_show.mouse_down(head->geom.x + 5, head->geom.y + 5);
        w.dw_show.mouse_up(head->geom.x + 5, head->geom.y + 5);
    }
    EXPECT_EQ(w.dw_show.Describe("ghdw_t.Border"), "6");
    EXPECT_TRUE(w.is_clickedtitle.empty());
    EXPECT_EQ(numbers(w).front(), kCode + std::string("/00000001"));  // nothing sorted

    // The click goes to a cell of row 2, yet the current row must stay what it was before.
    const long row = w.dw_show.GetRow();
    ASSERT_TRUE(w.dw_show.object_point("ghdw", 2, x, y));
    {
        rt::ui::EventScope scope;
        w.dw_show.mouse_down(x, y);
        w.dw_show.mouse_up(x, y);
    }
    EXPECT_EQ(w.dw_show.GetRow(), row);
}

TEST_F(SjjhTest, EnterInTheFormFollowsTheUsersOption) {
    w_vorel_sjjh& w = open();
    // A null and "1" both let Enter go on from kprq to the next field, kpsj; "0" alone keeps the
    // cursor in place. An option that was never set therefore behaves as switched on.
    for (const host::Text& option : {host::Text(), host::Text("1"), host::Text("0")}) {
        host::g().gs_isenter = option;
        rt::ui::EventScope scope;
        w.dw_query.SetFocus();
        w.dw_query.SetColumn("kprq");
        w.key(rt::ui::Key::Enter);
        EXPECT_EQ(w.dw_query.GetColumnName(), option == "0" ? "kprq" : "kpsj")
            << option.value_or("<null>");
    }
}

// The backup file's lines as fields, to alter one of them.
std::vector<std::vector<std::string>> file_fields(const std::string& file) {
    // Splits at raw TAB and CR LF without undoing any escapes, so a field reads exactly as it
    // stands in the file, for example \N for null.
    std::vector<std::vector<std::string>> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find("\r\n", start);
        std::string line = file.substr(start, end - start);
        // A last line without CR LF is still taken: find gives npos, substr runs to the end of the
        // text and the loop stops.
        start = end == std::string::npos ? file.size() : end + 2;
        std::vector<std::string> fields(1);
        for (char ch : line) {
            if (ch == '\t') fields.emplace_back();
            else fields.back() += ch;
        }
        lines.push_back(std::move(fields));
    }
    return lines;
}

// Writes the fields as they are, with no escaping. A value may therefore carry an escape sequence
// or a raw TAB into the file, which is how a test makes a line with one field too many. Binary
// mode keeps the bytes and the CR LF untouched.
void write_fields(const std::filesystem::path& p, const std::vector<std::vector<std::string>>& lines) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    for (const auto& fields : lines) {
        for (std::size_t i = 0; i < fields.size(); ++i) out << (i ? "\t" : "") << fields[i];
        out << "\r\n";
    }
}

// A file whose second line breaks a rule is refused whole, naming the line, the field and why;
// nothing is inserted and the please-wait window never opens.
TEST_F(SjjhTest, ABadLineRefusesTheWholeFileBeforeAnyInsert) {
    store_full("00000001", "0");
    store_full("00000002", "0");
    w_vorel_sjjh& w = open();
    query_all(w);
    backup(w);
    // The invoice of the first, faultless line is now missing from the table. A restore that
    // inserted line by line would store it before reaching the bad second line, and the comparison
    // with `before` would show it.
    exec("DELETE FROM BDVORELTYFP WHERE jdhm = '00000001'");
    const std::vector<std::string> before = table();
    const std::filesystem::path file = folder / "fp_bfhf.txt";
    const auto good = file_fields(read_file(file));
    ASSERT_EQ(good.size(), 2u);

    struct Case {
        int column;  // from 1
        std::string value;
        std::string shown;  // the message after "第 2 行"
    };
    // Widths count GBK bytes: 79 letters and one two-byte character make 81. The written \0 is an
    // escape for the character with code 0 and is refused as such. The literal "a\x01" "b" is
    // split because the compiler would otherwise read \x01b as a single character. Changing kpsj
    // alone is reported at column 4, since kprq then no longer fits it. "5\t6" in the last field
    // makes a fortieth one.
    const std::vector<Case> cases = {
        {7, std::string(81, 'x'), "第 7 列（购货单位（人））：文本长 81 字节，超过本列的 80 字节"},
        {7, std::string(79, 'x') + "\xBA\xBA", "第 7 列（购货单位（人））：文本长 81 字节，超过本列的 80 字节"},  // GBK
        {32, "00", "第 32 列（发票标志）：文本长 2 字节，超过本列的 1 字节"},
        {32, "3", "第 32 列（发票标志）：发票标志只能是 0、1 或 2"},
        {32, "\\N", "第 32 列（发票标志）：发票标志只能是 0、1 或 2"},
        {2, "0000 002", "第 2 列（发票号码）：发票代码和号码不能含有空格"},
        {1, "", "第 1 列（发票代码）：发票代码和号码不能为空"},
        {29, "a\\0b", "第 29 列（备注）：含有控制字符（代码 0）"},
        {13, "a\x01" "b", "第 13 列（地址）：含有控制字符（代码 1）"},
        {4, "2024-02-30 00:00:00.000000", "第 4 列（开票日期）：不是日期时间"},
        // kprq is midnight of kpsj's day (23:59:59.999999 on 2024-02-29 in the file).
        {4, "2024-02-29 10:00:00.000000",
         "第 4 列（开票日期）：开票日期应为开票时间 2024-02-29 23:59:59.999999 当天的零点 2024-02-29 00:00:00.000000"},
        {4, "2024-02-28", "第 4 列（开票日期）：开票日期应为开票时间 2024-02-29 23:59:59.999999 当天的零点 2024-02-29 00:00:00.000000"},
        {4, "\\N", "第 4 列（开票日期）：开票日期应为开票时间 2024-02-29 23:59:59.999999 当天的零点 2024-02-29 00:00:00.000000"},
        {5, "2024-03-01 00:00:00.000000",
         "第 4 列（开票日期）：开票日期应为开票时间 2024-03-01 00:00:00.000000 当天的零点 2024-03-01 00:00:00.000000"},
        {5, "\\N", "第 5 列（开票时间）：开票时间不能为空"},
        {25, "1.234", "第 25 列（不含价税）：小数位数超过 2 位"},
        {25, "123456789012345.67", "第 25 列（不含价税）：整数部分有 15 位，超过本列的 13 位"},
        // The first line's key again: refused naming both lines, though neither is stored.
        {2, "00000001", "第 1 列（发票代码）：与第 1 行的发票代码、发票号码相同，文件中一个键只能出现一次"},
        {39, "5\t6", "第 40 列：字段太多（应为 39 个）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto lines = good;
        // Columns count from 1 as in the messages, the vector from 0; lines[1] is the second line.
        // It starts from a fresh copy each time, so no fault carries over into the next case.
        lines[1][std::size_t(c.column - 1)] = c.value;
        write_fields(file, lines);
        desk.clear_lines();
        restore(w, folder.string());
        EXPECT_EQ(boxes().back(), notice("文件 " + file.string() +
                                         " 恢复失败，输入无效 ！\\r\\n\\r\\n第 2 行" + c.shown));
        EXPECT_FALSE(saw("open w_public_show"));
        EXPECT_EQ(table(), before);
        EXPECT_EQ(w.dw_show.RowCount(), 0);
        EXPECT_EQ(w.st_rs.text(), "0");
    }

    // kprq as a date alone is midnight: taken, and stored in the system's own form.
    auto lines = good;
    // Changes the first line, whose invoice was deleted above. The second one is already stored
    // and would be passed over without its date ever being written.
    lines[0][3] = "2024-02-29";
    write_fields(file, lines);
    restore(w, folder.string());
    EXPECT_EQ(boxes().back(), notice("数据恢复成功！\\r\\n\\r\\n恢复 1 张发票，1 张已在数据库中，未恢复。", "提示"));
    // As stored: the file's text itself; the server's timestamp in the file's form.
    rt::Statement kprq = host::sqlca().prepare("SELECT kprq FROM BDVORELTYFP WHERE jdhm = '00000001'");
    // raw_value gives the column as the database holds it. A value already converted to a
    // date-time would look the same however it had been stored.
    ASSERT_TRUE(kprq && kprq.step() == 0) << host::sqlca().sql_err_text();
    EXPECT_EQ(kprq.raw_value(0).to_text(), "2024-02-29 00:00:00.000000");
}

// A database that refuses a row on its way in, or the COMMIT: the restore ends, everything is
// rolled back and the reason is shown; afterwards a clean restore stores every missing row.
TEST_F(SjjhTest, ARefusedRowOrCommitRestoresNothing) {
    for (const char* n : {"00000001", "00000002", "00000003", "00000004", "00000005"}) store_full(n, "0");
    w_vorel_sjjh& w = open();
    query_all(w);
    backup(w);
    // Leaves the first and the last of the five, so the missing rows lie in the middle. Record
    // numbers in the messages count the file's lines, not the rows inserted: 00000003 is record 3
    // although it would be the second one stored.
    exec("DELETE FROM BDVORELTYFP WHERE jdhm IN ('00000002', '00000003', '00000004')");
    const std::vector<std::string> before = table();
    ASSERT_EQ(before.size(), 2u);
    rt::Transaction& sqlca = host::sqlca();
    const std::string key = std::string("（发票代码 ") + kCode + "，号码 ";

    struct Case {
        const char* what;
        std::function<void()> arm;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"the database's own rollback at the third row",
         [&] {
             // In SQLite RAISE(ROLLBACK) ends the whole transaction by itself, so the restore
             // meets a transaction that is already gone when it cleans up. The trigger is a TEMP
             // one and belongs to this connection.
             if (!vorel_test::on_server()) {
                 exec("CREATE TEMP TRIGGER refuse_third BEFORE INSERT ON BDVORELTYFP "
                      "WHEN NEW.jdhm = '00000003' BEGIN SELECT RAISE(ROLLBACK, 'row 3 refused'); END");
                 return;
             }
             // The server's trigger refuses the row as a failed check; the restore rolls back.
             exec("CREATE OR REPLACE FUNCTION refuse_third() RETURNS trigger LANGUAGE plpgsql AS "
                  "'BEGIN RAISE EXCEPTION ''row 3 refused'' USING ERRCODE = ''check_violation''; END'");
             exec("CREATE TRIGGER refuse_third BEFORE INSERT ON BDVORELTYFP FOR EACH ROW "
                  "WHEN (NEW.jdhm = '00000003') EXECUTE FUNCTION refuse_third()");
         },
         "数据库拒绝了第 3 条记录" + key + "00000003）：数据不符合数据库的约束条件，数据没有写入。"},
        {"an I/O error on the second row",
         [&] { sqlca.faults().fail_statement(2, "disk I/O error"); },
         "数据库拒绝了第 2 条记录" + key + "00000002）：数据库文件读写出错（磁盘或文件系统故障），数据没有写入。"},
        {"a failed COMMIT", [&] { sqlca.faults().fail_next_commit("database or disk is full"); },
         "提交时数据库出错：磁盘已满，数据没有写入。请清理磁盘空间后再试。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arm();
        desk.clear_lines();
        restore(w, folder.string());
        ASSERT_FALSE(boxes().empty());
        const std::string box = boxes().back();
        const std::string expected = failure_box(c.shown);
        // rfind with position 0 asks whether the box begins with the text. It is compared up to
        // the first line break only, so the box may carry further details before the closing
        // sentence.
        EXPECT_EQ(box.rfind(expected.substr(0, expected.find("\\r\\n")), 0), 0u) << box;
        EXPECT_NE(box.find("没有恢复任何数据。"), std::string::npos);
        for (const std::string& b : boxes()) EXPECT_EQ(b.find("数据恢复成功"), std::string::npos);
        EXPECT_EQ(table(), before);
        EXPECT_EQ(w.st_rs.text(), "0");
        EXPECT_FALSE(w.cb_export.enabled());
        EXPECT_TRUE(sqlca.autocommit());
        EXPECT_FALSE(sqlca.in_transaction());
        // Has to go before the next case, or the trigger would refuse row 3 there too. IF EXISTS
        // is needed because just the first case creates it.
        exec(vorel_test::on_server() ? "DROP TRIGGER IF EXISTS refuse_third ON BDVORELTYFP"
                                     : "DROP TRIGGER IF EXISTS refuse_third");
        // Drops a fault that was not used up, so that it cannot strike the next case or the clean
        // restore at the end.
        sqlca.faults().clear();
    }
    restore(w, folder.string());
    EXPECT_EQ(boxes().back(),
              notice("数据恢复成功！\\r\\n\\r\\n恢复 3 张发票，2 张已在数据库中，未恢复。", "提示"));
    EXPECT_EQ(table().size(), 5u);
}

// Another workstation holds a lock past the busy wait (the file's write lock; on the server the
// lock of the row it deletes): nothing is stored and the database's reason is shown; once the
// lock is gone the same restore stores every row.
TEST_F(SjjhTest, ABusyDatabaseRestoresNothingUntilTheLockIsReleased) {
    // The lock needs a second connection to the same database, which a private in-memory SQLite
    // database cannot offer, so this test opens one of its own.
    const std::string path = vorel_test::fresh_database_target((folder / "db" / "vorel.db").string());
    std::string error;
    ASSERT_TRUE(host::open_database(path, &error)) << error;
    for (const char* n : {"00000001", "00000002", "00000003"}) store_full(n, "0");
    w_vorel_sjjh& w = open();
    query_all(w);
    backup(w);
    // Keeps just the row that the other connection is about to delete: its row lock on the server
    // matters only if the restore comes across that key.
    exec("DELETE FROM BDVORELTYFP WHERE jdhm <> '00000002'");
    const std::vector<std::string> before = table();

    rt::Transaction other;
    ASSERT_TRUE(other.connect(path));
    // With autocommit off the DELETE stays uncommitted, and its lock is held until the rollback
    // further down.
    other.set_autocommit(false);
    ASSERT_EQ(other.execute("DELETE FROM BDVORELTYFP WHERE jdhm = '00000002'"), 0);  // holds the lock
    desk.clear_lines();
    restore(w, folder.string());
    // The file refuses the first row already; the server the row whose lock is held.
    EXPECT_NE(boxes().back().find(vorel_test::on_server() ? "恢复失败，数据库拒绝了第" : "恢复失败，数据库拒绝了第 1 条记录"),
              std::string::npos)
        << boxes().back();
    // In the clerk's words: another workstation holds the database.
    EXPECT_NE(boxes().back().find("另一台工作站正在保存数据，数据库暂时被占用。请稍候再试。"), std::string::npos) << boxes().back();
    // Reading works while the lock is held and still finds 00000002, because the other
    // connection's DELETE has not been committed.
    EXPECT_EQ(table(), before);
    EXPECT_EQ(w.st_rs.text(), "0");

    // Undoes the DELETE as well as freeing the lock. 00000002 is therefore still stored, and the
    // restore adds two rows and passes over one.
    ASSERT_EQ(other.rollback(), 0);
    restore(w, folder.string());
    EXPECT_EQ(boxes().back(),
              notice("数据恢复成功！\\r\\n\\r\\n恢复 2 张发票，1 张已在数据库中，未恢复。", "提示"));
    EXPECT_EQ(table().size(), 3u);
    EXPECT_EQ(w.st_rs.text(), "2");
}

// A disk that fills up while the rows go in: a small tmpfs of its own where this process may
// mount one, otherwise the database's "disk full" through the fault hooks.
TEST_F(SjjhTest, AFullDiskRestoresNothing) {
    for (int i = 1; i <= 1500; ++i) {
        // Eight digits and the closing zero byte.
        char number[9];
        std::snprintf(number, sizeof number, "%08d", i);
        store_full(number, "0");
    }
    w_vorel_sjjh& w = open();
    query_all(w);
    backup(w);
    ASSERT_EQ(w.dw_show.RowCount(), 1500);

    const std::filesystem::path disk = folder / "small";
    std::filesystem::create_directories(disk);
    // The steps depend on each other: a mount namespace of its own, then private propagation so
    // that the mount does not reach the rest of the system, then the tmpfs. These need rights a
    // test run may lack; if one of them fails, the rest is skipped and the fault hook takes over.
    const bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=192k") == 0;
    std::string error;
    ASSERT_TRUE(host::open_database((disk / "vorel.db").string(), &error)) << error;
    // A row stored before the disk fills up. It must survive the failed restore, so the rollback
    // is shown to remove the new rows and nothing else.
    store_full("00000007", "0");
    const std::vector<std::string> before = table();
    // Statement 700 of a restore of 1500 rows: many rows have gone in by then and have to be taken
    // back.
    if (!mounted) host::sqlca().faults().fail_statement(700, "database or disk is full");
    std::cout << (mounted ? "[ on a 192 KiB tmpfs ]\n" : "[ through the fault hooks ]\n");

    desk.clear_lines();
    restore(w, folder.string());
    EXPECT_NE(boxes().back().find("磁盘已满，数据没有写入。请清理磁盘空间后再试。"), std::string::npos) << boxes().back();
    EXPECT_NE(boxes().back().find("没有恢复任何数据。"), std::string::npos);
    EXPECT_EQ(table(), before);
    EXPECT_EQ(w.st_rs.text(), "0");
    // The database file lies on the small disk, so the connection is closed before the disk is
    // unmounted.
    host::sqlca().disconnect();
    if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
}

// Backup from one database and restore into a fresh one: the sqlite3 shell shows the same
// rows, byte for byte and type for type (an empty text stays empty, a null stays null).
// Rows written by another program: what the restore would refuse refuses the backup, naming the
// invoice, the column and why, and leaves no file; every backup reported as made restores into
// a fresh database, row for row.
TEST_F(SjjhTest, ABackupIsMadeOnlyOfRowsItsRestoreTakes) {
    // The character takes two bytes in GBK but three in UTF-8. The limit of 80 counts GBK, so 45
    // of them make 90 and are refused, while the 40 below make exactly 80 and pass although they
    // are 120 bytes in UTF-8.
    std::string chinese;
    for (int i = 0; i < 45; ++i) chinese += "张";  // 90 GBK bytes
    std::string fits;
    for (int i = 0; i < 40; ++i) fits += "张";  // exactly 80
    struct Case {
        const char* name;
        std::string set;              // applied to invoice 00000002 by raw SQL
        std::vector<rt::Value> binds;
        // The expected text starts with the column's title. 1e14 is 100000000000000, which has 15
        // digits before the point where 13 are allowed. The last two cases are unusual but valid
        // and must go through backup and restore.
        std::string refusal;          // "" when the backup must be made and restore
    } cases[] = {
        {"over-wide text", "ghdw = ?", {rt::Value(chinese)},
         "购货单位（人）：文本长 90 字节，超过本列的 80 字节"},
        {"control character", "bz = ?", {rt::Value("备\x01注")}, "备注：含有控制字符（代码 1）"},
        {"too many digits", "jshj = ?", {rt::Value(1e14)}, "价税合计：整数部分有 15 位，超过本列的 13 位"},
        {"no GBK", "cd = ?", {rt::Value("长春€")}, "产地：含有 GBK 不能表示的字符“€”"},
        {"day not of its time", "kprq = '2024-02-28 00:00:00.000000'", {},
         "开票日期：开票日期应为开票时间 2024-02-29 23:59:59.999999 当天的零点 2024-02-29 00:00:00.000000"},
        {"text at its width", "ghdw = ?", {rt::Value(fits)}, ""},
        {"REAL amount, time without microseconds", "cjfy = 9.5, kpsj = '2024-02-29 23:59:59'", {}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = (folder / ("from" + std::to_string(n) + ".db")).string();
        const std::string into = (folder / ("into" + std::to_string(n) + ".db")).string();
        // The increment stands in the last of the three names, so the two databases and the folder
        // of one case share a number and no case meets another's file.
        const std::filesystem::path out = folder / ("out" + std::to_string(n++));
        std::filesystem::create_directories(out);
        std::string error;
        ASSERT_TRUE(host::open_database(from, &error)) << error;
        store_full("00000001", "0");
        store_full("00000002", "1");
        // Written by a plain UPDATE, past the checks of the restore, as another program would
        // leave it.
        ASSERT_EQ(host::sqlca().execute("UPDATE BDVORELTYFP SET " + c.set + " WHERE jdhm = '00000002'",
                                        c.binds),
                  0)
            << host::sqlca().sql_err_text();
        w_vorel_sjjh& w = open();
        query_all(w);
        ASSERT_EQ(w.dw_show.RowCount(), 2);
        desk.clear_lines();
        desk.queue_answer(Answer::Yes);
        desk.queue_folder(out.string());
        w.cb_export.click();
        if (!c.refusal.empty()) {
            const std::string box = boxes().back();
            EXPECT_TRUE(box.starts_with("错误信息 | 备份失败，发票代码 " + std::string(kCode) +
                                        "，号码 00000002 的" + c.refusal))
                << box;
            EXPECT_NE(box.find("没有生成备份文件。 | stop"), std::string::npos) << box;
            // The refusal has to leave no partial file, since a later restore would find it under
            // the usual name.
            EXPECT_TRUE(std::filesystem::is_empty(out));
            w.Close();
            continue;
        }
        EXPECT_EQ(boxes().back(), "提示 | 数据备份成功！\\r\\n\\r\\n在 " + out.string() +
                                      " 下生成一个文件： fp_bfhf.txt  ！ | question | OK | OK (default)");
        // Has to be read before the next line, which moves the session to the empty database; the
        // window and table() then work on that one.
        const std::vector<std::string> before = table();
        ASSERT_TRUE(host::open_database(into, &error)) << error;
        restore(w, out.string());
        EXPECT_EQ(boxes().back(), notice("数据恢复成功！\\r\\n\\r\\n恢复 2 张发票。", "提示"));
        EXPECT_EQ(table(), before);
        w.Close();
    }
}

TEST_F(SjjhTest, AFreshDatabaseRestoredFromABackupHoldsTheSameRows) {
    const std::string a = (folder / "a.db").string();
    const std::string b = (folder / "b.db").string();
    std::string error;
    ASSERT_TRUE(host::open_database(a, &error)) << error;
    store_full("00000001", "0");
    store_full("00000002", "1");
    store_full("00000003", "2");
    // Unlike the rows of store_full it has a null machine number and a null total, with an empty
    // buyer, so null and empty text change places against the other three.
    store({.jdhm = "00000004", .kprq = "2024-01-02", .kpsj = "2024-01-02 10:00:00.000001",
           .jshj = rt::Value(), .ghdw = rt::Value("")});
    w_vorel_sjjh& w = open();
    query_all(w);
    backup(w);
    ASSERT_TRUE(host::open_database(b, &error)) << error;
    restore(w, folder.string());
    EXPECT_EQ(boxes().back(), notice("数据恢复成功！\\r\\n\\r\\n恢复 4 张发票。", "提示"));
    // The shell opens the files from outside, so the session lets go of them first.
    host::sqlca().disconnect();

    // Asks a program that shares no code with the restore. Quote mode prints NULL and ''
    // differently, and typeof shows whether an amount was stored as text or as a number, which a
    // comparison of texts would miss.
    auto shell = [](const std::string& db) {
        const std::string cmd = "sqlite3 -readonly '" + db +
                                "' '.mode quote' 'SELECT *, typeof(jshj), typeof(cjfy) FROM "
                                "BDVORELTYFP ORDER BY jddm, jdhm' 2>&1";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    };
    const std::string from = shell(a);
    EXPECT_EQ(shell(b), from);
    // Errors of the shell land in the same output, so two identical error messages would pass the
    // comparison above. Finding each key shows that real rows were compared.
    for (const char* n : {"00000001", "00000002", "00000003", "00000004"})
        EXPECT_NE(from.find(std::string("'") + kCode + "','" + n + "'"), std::string::npos) << n;
    EXPECT_NE(from.find("'00000001','',"), std::string::npos) << from;  // jqbh, an empty text
    EXPECT_NE(from.find("'00000004',NULL,"), std::string::npos) << from;  // jqbh, null
    EXPECT_NE(from.find("'张\t三'"), std::string::npos) << from;
}

}  // namespace
}  // namespace lxtest
