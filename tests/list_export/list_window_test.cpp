// The monthly list window: the seller read at opening, the month's selection and its bounds,
// the year check, the hand-over to the print window, and the export of the XML list file and
// its CRC file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#ifdef VOREL_TEST_XML_READER
#include <QString>
#include <QXmlStreamReader>
#endif

#include "host/globals.h"
#include "host/session.h"
#include "list_export/list_files.h"
#include "list_export/w_vorel_list.h"
#include "list_export/w_vorel_list_print.h"
#include "runtime/db/transaction.h"
#include "runtime/text/gbk.h"
#include "tests/list_export/fixture.h"
#include "tests/support/database.h"

namespace lxtest {
namespace {

using list_export::w_vorel_list;
using list_export::w_vorel_list_print;
using rt::ui::Answer;

class ListWindowTest : public ListTest {
public:
    w_vorel_list& open() {
        auto* w = dynamic_cast<w_vorel_list*>(rt::ui::Open("w_vorel_list"));
        if (!w) throw std::runtime_error("w_vorel_list did not stay open");
        return *w;
    }
    static std::vector<std::string> numbers(w_vorel_list& w) {
        std::vector<std::string> out;
        for (long r = 1; r <= w.dw_show.RowCount(); ++r)
            out.push_back(w.dw_show.GetItemString(r, "jdhm").value_or("<null>"));
        return out;
    }
    void query(w_vorel_list& w, const std::string& month) {
        w.em_date.set_text(month);
        desk.queue_answer(Answer::Yes);
        w.cb_query.click();
    }
    // Clicks the export button as the host would once it shows it.
    void export_list(w_vorel_list& w) {
        desk.queue_answer(Answer::Yes);
        rt::ui::EventScope scope;
        w.cb_yield_clicked();
    }
};

TEST_F(ListWindowTest, OpeningReadsTheSellerAndListsTheMonthBetweenItsBounds) {
    add_seller();
    host::g().gs_xhdw_dm = "stale";
    store({.jdhm = "00000001", .kprq = "2006-12-01", .kpsj = "2006-12-01 00:00:00.000000"});
    // The last microsecond of the month is inside; midnight of the next month's first day
    // belongs to the next month's list only.
    store({.jdhm = "00000002", .kprq = "2006-12-31", .kpsj = "2006-12-31 23:59:59.999999"});
    store({.jdhm = "00000003", .kprq = "2007-01-01", .kpsj = "2007-01-01 00:00:00.000000"});
    store({.jdhm = "00000009", .kprq = "2007-01-01", .kpsj = "2007-01-01 00:00:01.000000"});
    store({.jdhm = "00000004", .kprq = "2006-11-30", .kpsj = "2006-11-30 23:59:59.999999"});
    // Void and negative invoices, and another seller's or office's, are not listed.
    store({.jdhm = "00000005", .kprq = "2006-12-05", .kpsj = "2006-12-05 10:00:00.000000", .fpbz = "1"});
    store({.jdhm = "00000006", .kprq = "2006-12-05", .kpsj = "2006-12-05 10:00:00.000000", .fpbz = "2"});
    store({.jdhm = "00000007", .kprq = "2006-12-05", .kpsj = "2006-12-05 10:00:00.000000",
           .nsrsbh = rt::Value("110101999999999")});
    store({.jdhm = "00000008", .kprq = "2006-12-05", .kpsj = "2006-12-05 10:00:00.000000",
           .zgswjg_dm = rt::Value("2201019")});

    w_vorel_list& w = open();
    EXPECT_EQ(host::g().gs_xhdw_dm, kSeller);
    EXPECT_EQ(host::g().gs_zgswjg_mc, "长春市国家税务局");
    // The name starts 22 bytes after the code: 7 blanks after a 15-character code.
    EXPECT_EQ(w.sle_dw.text(), "开票单位：220101123456789       长春汽车贸易有限公司");
    EXPECT_EQ(w.sle_swjg.text(), "税务机关：220101001             长春市国家税务局");
    EXPECT_EQ(w.em_date.text(), "2006-12");
    EXPECT_EQ(w.sle_path.text(), folder.string());
    EXPECT_EQ(numbers(w), (std::vector<std::string>{"00000001", "00000002"}));
    EXPECT_EQ(w.d_kprq_zd, *rt::DateTime::make(2007, 1, 1));
    EXPECT_TRUE(w.cb_print.enabled() && w.cb_look.enabled() && w.cb_yield.enabled());
    EXPECT_TRUE(w.cb_yield.visible());  // the operator reaches the export
    EXPECT_EQ(w.focused(), &w.em_date);
    EXPECT_EQ(w.dw_show.display_text(0, "sum_jshj"), "234,000.00");

    query(w, "2007-01");
    EXPECT_EQ(numbers(w), (std::vector<std::string>{"00000003", "00000009"}));
    query(w, "2006-11");
    EXPECT_EQ(numbers(w), std::vector<std::string>{"00000004"});
}

TEST_F(ListWindowTest, AnEmptyMonthDisablesTheButtonsAndALaterMonthEnablesThem) {
    add_seller();
    store({.jdhm = "00000001", .kprq = "2006-11-10", .kpsj = "2006-11-10 09:00:00.000000"});
    w_vorel_list& w = open();
    EXPECT_EQ(w.dw_show.RowCount(), 0);
    EXPECT_FALSE(w.cb_print.enabled() || w.cb_look.enabled() || w.cb_yield.enabled());
    desk.clear_lines();
    w.cb_print.set_enabled(true);
    w.cb_print.click();  // an empty grid hands nothing over
    EXPECT_FALSE(saw("open w_vorel_list_print"));

    query(w, "2006-11");
    EXPECT_EQ(numbers(w), std::vector<std::string>{"00000001"});
    EXPECT_TRUE(w.cb_print.enabled() && w.cb_look.enabled() && w.cb_yield.enabled());
}

TEST_F(ListWindowTest, AYearBelow1950OrNoMonthIsRefusedAndLeavesTheLastPeriod) {
    add_seller();
    store({.jdhm = "00000001", .kprq = "1950-01-02", .kpsj = "1950-01-02 09:00:00.000000"});
    w_vorel_list& w = open();
    query(w, "1950-01");
    EXPECT_EQ(w.dw_show.RowCount(), 1);
    desk.clear_lines();
    struct Case {
        const char* month;
        const char* shown;
    } cases[] = {
        {"1949-12", "请输入的年份应该大于１９５０年！"},
        {"0000-01", "请输入的年份应该大于１９５０年！"},
        {"1950-13", "请输入的月份应该在１到１２之间！"},
        {"1950-00", "请输入的月份应该在１到１２之间！"},
    };
    for (const auto& [month, shown] : cases) {
        desk.clear_lines();
        query(w, month);
        ASSERT_FALSE(boxes().empty()) << month;
        EXPECT_EQ(boxes().back(), std::string("出错信息 | ") + shown + " | stop | OK | OK (default)");
        EXPECT_EQ(w.d_kprq_qd, *rt::DateTime::make(1950, 1, 1)) << month;
        EXPECT_EQ(w.dw_show.RowCount(), 1);
        EXPECT_TRUE(w.cb_print.enabled());
        EXPECT_EQ(w.focused(), &w.em_date);
    }
}

TEST_F(ListWindowTest, PrintHandsOverThe54CharacterParameterAndShowsTheSameList) {
    add_seller();
    store({.jdhm = "00000001", .kprq = "2006-12-01", .kpsj = "2006-12-01 08:00:00.000000"});
    store({.jdhm = "00000002", .kprq = "2006-12-20", .kpsj = "2006-12-20 08:00:00.000000",
           .jshj = rt::Value("-12.34")});
    store({.jdhm = "00000003", .kprq = "2007-01-01", .kpsj = "2007-01-01 00:00:00.000000"});
    w_vorel_list& w = open();
    w.cb_print.click();
    EXPECT_EQ(rt::ui::message().StringParm,
              "2006-12-012007-01-01220101123456789     15220101001 9 ");
    w_vorel_list_print* p = nullptr;
    for (rt::ui::Window* o : rt::ui::open_windows())
        if (auto* found = dynamic_cast<w_vorel_list_print*>(o)) p = found;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dw_print.RowCount(), 2);
    EXPECT_EQ(p->dw_print.Describe("t_year.Text t_month.Text t_nsrsbh.Text t_xhdwmc.Text"),
              "2006\n12\n220101123456789\n长春汽车贸易有限公司");
    EXPECT_EQ(p->dw_print.display_text(0, "sum_jshj"), "116,987.66");
    EXPECT_EQ(w.focused(), &w.em_date);

    // Printing asks, goes through the printer dialog and reports the result; a cancelled
    // dialog prints nothing.
    desk.clear_lines();
    desk.queue_answer(Answer::Yes);
    desk.queue_printer(false);
    p->cb_print.click();
    desk.queue_answer(Answer::Yes);
    desk.queue_print(false);
    p->cb_print.click();
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "确认 | 是否打印？ | question | YesNo | Yes",
                           "确认 | 是否打印？ | question | YesNo | Yes",
                           "提示信息 | 数据打印失败！ | question | OK | OK (default)"}));
    EXPECT_EQ(p->focused(), &p->cb_exit);
}

TEST_F(ListWindowTest, PrintWindowIgnoresAParameterOfTheWrongLength) {
    add_seller();
    store({.jdhm = "00000001", .kprq = "2006-12-01", .kpsj = "2006-12-01 08:00:00.000000"});
    const std::string good = "2006-12-012007-01-01220101123456789     15220101001 9 ";
    for (const std::string& parm : {good.substr(0, 53), good + " "}) {
        auto* p = dynamic_cast<w_vorel_list_print*>(rt::ui::Open("w_vorel_list_print", parm));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->dw_print.RowCount(), 0);
        EXPECT_EQ(p->dw_print.Describe("t_year.Text"), "");
        p->Close();
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ListWindowTest, ExportWritesTheGbkListAndAMatchingCrcFile) {
    add_seller();
    store({.jdhm = "00000001", .kprq = "2006-12-01", .kpsj = "2006-12-01 08:00:00.000000"});
    store({.jdhm = "00000002", .kprq = "2006-12-02", .kpsj = "2006-12-02 08:00:00.000000",
           .jshj = rt::Value(), .xhdwmc = rt::Value("长春&汽车"), .sfzhm = rt::Value(),
           .ghdw = rt::Value()});
    w_vorel_list& w = open();
    w.sle_path.set_text("  " + folder.string() + "/  ");  // blanks and a final separator
    desk.clear_lines();
    export_list(w);

    const std::string list_name = "YSFPCGL2006-12_220101123456789_JK.XML";
    const std::string crc_name = "YSFPCGL2006-12_220101123456789_CRC.XML";
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"GBK\" ?><!DOCTYPE SCHEMA SYSTEM \"YSFPCGLJK.dtd\">\r"
        "<SCHEMA NAME=\"YSFPCGL\" CHSNAME=\"机动车销售统一发票清单\" SSSQ=\"2006-12\" CRC=\"" + crc_name + "\">\r"
        "<TAXPAYER SWSBH=\"220101123456789\" NSRMC=\"长春&amp;汽车\" SBRQ=\"2006-12-15\" RECORDCOUNT=\"2\" "
        "CJLX=\"CGZK\" CJRDM=\"220101123456789\" CJRMC=\"长春&amp;汽车\">\r"
        "<Records>\r"
        "<Record KPRQ=\"2006-12-01\" FPDM=\"122010800111\" FPHM=\"00000001\" KPJE=\"117000\" "
        "XFSWSBH=\"220101123456789\" XFNSRMC=\"长春汽车贸易有限公司\" GFSWSBH=\"220102197505051111\" GFNSRMC=\"张三\"/>\r"
        "<Record KPRQ=\"2006-12-02\" FPDM=\"122010800111\" FPHM=\"00000002\" KPJE=\"0\" "
        "XFSWSBH=\"220101123456789\" XFNSRMC=\"长春&amp;汽车\" GFSWSBH=\"\" GFNSRMC=\"\"/>\r"
        "</Records>\r</TAXPAYER>\r</SCHEMA>";
    const std::string bytes = read_file(folder / list_name);
    EXPECT_EQ(bytes, *rt::to_gbk(expected));  // GBK bytes, no byte-order mark, no final CR

    const auto crc = static_cast<unsigned long>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    EXPECT_EQ(read_file(folder / crc_name), "<CRC>\r<FILE NAME=\"" + list_name + "\" CRCVALUE=\"" +
                                                std::to_string(crc) + "\"/>\r</CRC>");
    EXPECT_EQ(desk.lines(), (std::vector<std::string>{
                                "box 提示信息 | 是否生成发票清单？ | question | YesNo | Yes",
                                "open w_public_show", "close w_public_show",
                                "box " + notice("清单生成完毕！")}));
    EXPECT_EQ(w.focused(), &w.em_date);

    // Again into the same folder: both files replaced, nothing else left there.
    exec("UPDATE BDVORELTYFP SET jshj = 1 WHERE jdhm = '00000001'");
    query(w, "2006-12");
    export_list(w);
    EXPECT_NE(read_file(folder / list_name), bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()), 2);
}

// Every stored text comes back exactly through a strict GBK decoder and a standard XML reader:
// markup characters, quotes, and TAB, CR and LF inside names (a reader turns raw ones into
// blanks, and a raw CR would break the list's lines).
TEST_F(ListWindowTest, AStandardReaderReadsEveryStoredTextBackExactly) {
#ifndef VOREL_TEST_XML_READER
    GTEST_SKIP() << "built without Qt: no XML reader";
#else
    add_seller();
    const std::vector<std::string> buyers = {"李\t四", "王\r\n五", "赵\r六\n", "A&B<C>D\"E'F",
                                             "&amp; &#9; ]]> ￥·é", "　全角　"};
    for (std::size_t i = 0; i < buyers.size(); ++i)
        store({.jdhm = "0000000" + std::to_string(i + 1), .kprq = "2006-12-05",
               .kpsj = "2006-12-05 10:00:00.000000", .xhdwmc = rt::Value("卖方\t" + buyers[i]),
               .ghdw = rt::Value(buyers[i])});
    w_vorel_list& w = open();
    ASSERT_EQ(w.dw_show.RowCount(), long(buyers.size()));
    export_list(w);
    const std::string bytes = read_file(folder / "YSFPCGL2006-12_220101123456789_JK.XML");
    const std::optional<std::string> text = rt::from_gbk(bytes);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::count(text->begin(), text->end(), '\r'), long(6 + buyers.size()));
    EXPECT_EQ(text->find_first_of("\t\n"), std::string::npos);

    QXmlStreamReader xml(QString::fromStdString(*text));
    std::vector<std::string> read, sellers;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QStringLiteral("Record"))
            continue;
        read.push_back(xml.attributes().value("GFNSRMC").toString().toStdString());
        sellers.push_back(xml.attributes().value("XFNSRMC").toString().toStdString());
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    std::sort(read.begin(), read.end());
    std::vector<std::string> want = buyers;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(read, want);
    for (const std::string& s : sellers) EXPECT_TRUE(s.starts_with("卖方\t")) << s;
#endif
}

// A control character XML 1.0 cannot hold, even as a reference, in a stored text (written by
// another program) refuses the export, naming the invoice and the column; no list is made.
TEST_F(ListWindowTest, AControlCharacterInAStoredTextRefusesTheExport) {
    add_seller();
    struct Case {
        const char* column;
        char ch;
        const char* label;  // the grid's heading of the column
    } cases[] = {{"ghdw", '\x01', "购货单位"},
                 {"sfzhm", '\x0B', "身份证号码/组织机构代码"},
                 {"xhdwmc", '\x0C', "销货单位名称"},
                 {"ghdw", '\x1F', "购货单位"},
                 {"ghdw", '\0', "购货单位"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column + std::to_string(int(c.ch)));
        exec("DELETE FROM BDVORELTYFP");
        store({.jdhm = "00000001", .kprq = "2006-12-01", .kpsj = "2006-12-01 08:00:00.000000"});
        store({.jdhm = "00000002", .kprq = "2006-12-02", .kpsj = "2006-12-02 08:00:00.000000"});
        const std::string update = std::string("UPDATE BDVORELTYFP SET ") + c.column + " = ? WHERE jdhm = '00000002'";
        const rt::Value stored(std::string("张") + c.ch + "三");
        if (c.ch == '\0' && vorel_test::on_server()) {
            // The server refuses a NUL in a text, so no stored row can carry one there.
            EXPECT_EQ(host::sqlca().execute(update, {stored}), -1);
            EXPECT_EQ(scalar("SELECT ghdw FROM BDVORELTYFP WHERE jdhm = '00000002'").to_text(), "张三");
            continue;
        }
        exec(update, {stored});
        w_vorel_list& w = open();
        ASSERT_EQ(w.dw_show.RowCount(), 2);
        desk.clear_lines();
        export_list(w);
        EXPECT_EQ(boxes().back(), "出错信息 | 发票代码 " + std::string(kCode) + "，号码 00000002 的" +
                                      c.label + "含有控制字符（代码 " + std::to_string(int(c.ch)) +
                                      "），XML 清单文件不能容纳，没有生成清单！ | stop | OK | OK (default)");
        EXPECT_FALSE(saw("box " + notice("清单生成完毕！")));
        EXPECT_TRUE(saw("close w_public_show"));
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        w.Close();
    }
}

// The old CRC file is gone, on disk, before the new list replaces the old one: at the moment the
// new list stands (where a kill may come) and after a CRC write that fails, the folder holds no
// CRC file beside the new list, never the old list's checksum.
TEST_F(ListWindowTest, AFailedCrcWriteLeavesTheNewListWithoutTheOldCrc) {
    add_seller();
    store({.jdhm = "00000001", .kprq = "2006-12-01", .kpsj = "2006-12-01 08:00:00.000000"});
    w_vorel_list& w = open();
    export_list(w);
    const std::filesystem::path list = folder / "YSFPCGL2006-12_220101123456789_JK.XML";
    const std::filesystem::path crc = folder / "YSFPCGL2006-12_220101123456789_CRC.XML";
    const std::string old_list = read_file(list);
    ASSERT_TRUE(std::filesystem::is_regular_file(crc));

    exec("UPDATE BDVORELTYFP SET jshj = 1 WHERE jdhm = '00000001'");
    query(w, "2006-12");
    int calls = 0;
    list_export::after_list_written = [&](const std::string& list_path, const std::string& crc_path) {
        ++calls;
        EXPECT_EQ(list_path, list.string());
        EXPECT_NE(read_file(list), old_list);            // the new list stands
        EXPECT_FALSE(std::filesystem::exists(crc_path));  // and no CRC beside it
        std::filesystem::create_directory(crc_path);      // the CRC write will fail
    };
    desk.clear_lines();
    export_list(w);
    list_export::after_list_written = nullptr;
    EXPECT_EQ(calls, 1);
    const std::string box = boxes().back();
    EXPECT_TRUE(box.starts_with("出错信息 | 发票清单校验文件 " + crc.string() + " 生成失败！")) << box;
    EXPECT_FALSE(saw("box " + notice("清单生成完毕！")));
    EXPECT_NE(read_file(list), old_list);
    EXPECT_FALSE(std::filesystem::is_regular_file(crc));

    // A CRC name that cannot be removed (a folder) stops the export before the list is touched.
    std::filesystem::create_directory(crc / "inner");
    const std::string kept = read_file(list);
    exec("UPDATE BDVORELTYFP SET jshj = 2 WHERE jdhm = '00000001'");
    query(w, "2006-12");
    export_list(w);
    EXPECT_TRUE(boxes().back().starts_with("出错信息 | 不能删除旧的发票清单校验文件 " + crc.string() +
                                           "，没有生成清单！\\r\\n\\r\\n这是一个文件夹 | stop"))
        << boxes().back();
    EXPECT_EQ(read_file(list), kept);
}

// A folder whose path leaves room for the list's name but is one byte too long for the CRC
// file's: the old CRC file (reached through the folder) is gone whatever write fails, so no
// list stands beside the checksum of another.
TEST_F(ListWindowTest, AFolderTooDeepForTheCrcNameLeavesNoOldCrcBesideTheList) {
    add_seller();
    store({.jdhm = "00000001", .kprq = "2006-12-01", .kpsj = "2006-12-01 08:00:00.000000"});
    const std::string list_name = "YSFPCGL2006-12_220101123456789_JK.XML";
    const std::string crc_name = "YSFPCGL2006-12_220101123456789_CRC.XML";
    // folder + "/" + crc_name is 4,096 bytes: the longest path the system takes is 4,095.
    const std::size_t want = 4096 - 1 - crc_name.size();
    std::string deep = folder.string();
    while (deep.size() < want) deep += "/" + std::string(std::min<std::size_t>(200, want - deep.size() - 1), 'd');
    ASSERT_EQ(deep.size(), want);
    std::filesystem::create_directories(deep);
    const int dfd = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dfd, 0);
    // An old pair in place, written through the folder.
    for (const std::string& name : {list_name, crc_name}) {
        const int fd = ::openat(dfd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "old", 3), 3);
        ::close(fd);
    }
    w_vorel_list& w = open();
    w.sle_path.set_text(deep);
    desk.clear_lines();
    export_list(w);
    const std::string box = boxes().back();
    EXPECT_TRUE(box.starts_with("出错信息 | 发票清单")) << box;
    EXPECT_FALSE(saw("box " + notice("清单生成完毕！")));
    struct stat st {};
    EXPECT_NE(::fstatat(dfd, crc_name.c_str(), &st, 0), 0);  // no CRC of the old list stays
    EXPECT_EQ(errno, ENOENT);
    ::close(dfd);
}

TEST_F(ListWindowTest, ExportUsesTheLastQueriedPeriodNotTheMonthField) {
    add_seller();
    store({.jdhm = "00000001", .kprq = "2006-12-01", .kpsj = "2006-12-01 08:00:00.000000"});
    w_vorel_list& w = open();
    w.em_date.set_text("2006-11");  // typed, not queried
    export_list(w);
    EXPECT_TRUE(std::filesystem::exists(folder / "YSFPCGL2006-12_220101123456789_JK.XML"));
}

TEST_F(ListWindowTest, ExportRefusesAnEmptyOrMissingFolderAndAnEmptyGrid) {
    add_seller();
    store({.jdhm = "00000001", .kprq = "2006-12-01", .kpsj = "2006-12-01 08:00:00.000000"});
    w_vorel_list& w = open();
    const std::string missing = (folder / "nowhere").string();
    struct Case {
        std::string path;
        std::string message;
    };
    for (const Case& c : {Case{"   ", "请选择生成发票清单文件保存路径！"},
                          Case{missing, "路径 " + missing + " 不存在，请选择正确的文件路径！"}}) {
        w.sle_path.set_text(c.path);
        desk.clear_lines();
        export_list(w);
        EXPECT_EQ(boxes().back(), notice(c.message));
        EXPECT_EQ(w.focused(), &w.sle_path);
        EXPECT_FALSE(saw("open w_public_show"));
    }
    w.sle_path.set_text(folder.string());
    w.dw_show.Reset();
    export_list(w);
    EXPECT_EQ(boxes().back(), notice("没有数据要生成清单！"));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A seller id that is no plain run of letters and digits never reaches a file name: the export
// is refused and nothing is written, neither in the folder nor above it.
TEST_F(ListWindowTest, ExportRefusesASellerIdThatCouldSteerTheFileName) {
    const std::filesystem::path inner = folder / "a" / "b";
    // With this folder present, "YSFPCGL2006-12_x/../../S6out_JK.XML" would resolve to a file
    // in folder/a, one above the chosen folder.
    std::filesystem::create_directories(inner / "YSFPCGL2006-12_x");
    host::g().gs_sysdir = inner.string();
    for (const char* seller : {"x/../../S6out", "2201 0112", "2201.0112", "税号"}) {
        SCOPED_TRACE(seller);
        exec("DELETE FROM QTCYXXXHDW");
        exec("DELETE FROM BDVORELTYFP");
        add_seller(seller);
        store({.jdhm = "00000001", .kprq = "2006-12-01", .kpsj = "2006-12-01 08:00:00.000000",
               .nsrsbh = rt::Value(seller)});
        w_vorel_list& w = open();
        ASSERT_EQ(w.dw_show.RowCount(), 1);
        desk.clear_lines();
        export_list(w);
        EXPECT_EQ(boxes().back(), "出错信息 | 纳税人识别号 " + std::string(seller) +
                                      " 或所属期 2006-12 含有字母和数字以外的字符，不能用作发票清单的"
                                      "文件名，没有生成清单！ | stop | OK | OK (default)");
        EXPECT_FALSE(saw("提示信息 | 清单生成完毕！"));
        w.Close();
    }
    // Only the folders made above are there: no file anywhere below the test folder.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        files += e.is_regular_file();
    EXPECT_EQ(files, 0u);
    EXPECT_TRUE(list_export::name_safe("220101123456789Ab"));
    EXPECT_FALSE(list_export::name_safe("a-b"));
}

TEST_F(ListWindowTest, FolderChoiceStoresTheChoiceUntrimmedAndACancelKeepsThePath) {
    add_seller();
    store({.jdhm = "00000001", .kprq = "2006-12-01", .kpsj = "2006-12-01 08:00:00.000000"});
    w_vorel_list& w = open();
    desk.queue_folder(" /data/清单");
    w.cb_look.click();
    EXPECT_EQ(w.sle_path.text(), " /data/清单");
    EXPECT_TRUE(saw("folder-dialog 请选择清单保存路径 →  /data/清单")) << desk.lines().back();
    desk.queue_folder(std::nullopt);
    w.cb_look.click();
    desk.queue_folder("   ");
    w.cb_look.click();
    EXPECT_EQ(w.sle_path.text(), " /data/清单");
}

TEST_F(ListWindowTest, ClosingAsksOnlyWhenTheHostSaysSo) {
    add_seller();
    w_vorel_list& w = open();
    host::g().gb_exit = true;
    desk.queue_answer(Answer::No);
    w.cb_exit.click();
    EXPECT_TRUE(w.is_open());
    host::g().gb_exit = false;
    w.cb_exit.click();
    EXPECT_TRUE(saw("box 提示信息 | 是否退出？ | question | YesNo | No"));
    EXPECT_TRUE(saw("close w_vorel_list"));
}

}  // namespace
}  // namespace lxtest
