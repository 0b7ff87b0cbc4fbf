// A save over a row that another workstation changed or deleted since the page read it: refused
// with a box naming the row, nothing of the save written, and the page loaded afresh. The seller
// list, the own-seller record and the four lookup pages (ranges and users: tests/ranges_users).
#include "tests/common_info/fixture.h"

#include <unistd.h>

#include <filesystem>

#include "host/globals.h"
#include "host/session.h"

namespace citest {
namespace {

using namespace common_info;

// The box as the transcript writes it (line breaks escaped).
std::string changed_box(const std::string& failure, const std::string& row) {
    return "出错信息 | " + failure + "\\r\\n\\r\\n" + row +
           "在读出之后已被其他工作站修改或删除，本次保存没有写入任何数据。\\r\\n\\r\\n"
           "将重新读取本页数据，请核对后重新修改。 | stop | OK | OK (default)";
}

TEST_F(ManagerTest, SaveOverARowChangedElsewhereWritesNothingNamesTheRowAndReloads) {
    struct Case {
        const char* what;
        int page;
        int kpdwlx;              // gi_kpdwlx at the open; 0: the own-seller record
        const char* table;
        std::string seed;        // the stored row
        const char* column;      // what the operator retypes in row 1
        const char* typed;       // nullptr: the operator deletes row 1 (whose column held `gone`)
        std::string elsewhere;   // the other workstation, after the page was read
        std::string row;         // how the box names row 1
        const char* reloaded;    // row 1's column as the other workstation left it; nullptr: deleted
        const char* gone = "";   // what row 1's column held when the operator deleted it
    };
    const std::string seller =
        "INSERT INTO QTCYXXXHDW VALUES ('111111111111111', '甲', '010-1', '6222', '北京', '工行', "
        "'1234567', '国税局', 0.17)";
    const Case cases[] = {
        {"seller list, name changed there", page_xhdw, 1, "QTCYXXXHDW", seller, "xhdwmc", "乙",
         "UPDATE QTCYXXXHDW SET xhdwmc = '丙'", "第 1 行（纳税人识别号 111111111111111）", "丙"},
        {"own seller, deleted there", page_xhdw, 0, "QTCYXXXHDW", seller, "xhdwmc", "乙",
         "DELETE FROM QTCYXXXHDW", "第 1 行（纳税人识别号 111111111111111）", nullptr},
        {"buyers, name changed there", page_ghdw, 1, "QTCYXXGHDW",
         "INSERT INTO QTCYXXGHDW VALUES ('110101199001011234', '张三')", "ghdw", "李四",
         "UPDATE QTCYXXGHDW SET ghdw = '王五'", "第 1 行（身份证号码/组织机构代码 110101199001011234）",
         "王五"},
        {"brand models, deleted there", page_cpxh, 1, "QTCYXXCPXH", "INSERT INTO QTCYXXCPXH VALUES ('红旗')",
         "cpxh", "红旗H5", "DELETE FROM QTCYXXCPXH", "第 1 行（厂牌型号 红旗）", nullptr},
        {"vehicle types, renamed there", page_cllx, 1, "QTCYXXCLLX", "INSERT INTO QTCYXXCLLX VALUES ('轿车')",
         "cllx", "客车", "UPDATE QTCYXXCLLX SET cllx = '货车'", "第 1 行（车辆类型 轿车）", "货车"},
        {"origins, renamed there", page_cd, 1, "QTCYXXCD", "INSERT INTO QTCYXXCD VALUES ('上海')", "cd",
         "天津", "UPDATE QTCYXXCD SET cd = '北京'", "第 1 行（产地 上海）", "北京"},
        {"origins, deleted here, renamed there", page_cd, 1, "QTCYXXCD", "INSERT INTO QTCYXXCD VALUES ('上海')",
         "cd", nullptr, "UPDATE QTCYXXCD SET cd = '北京'", "要删除的记录（产地 上海）", "北京", "上海"},
        // A delete compares the whole row as read, not only its key.
        {"seller list, deleted here, telephone changed there", page_xhdw, 1, "QTCYXXXHDW", seller, "dh",
         nullptr, "UPDATE QTCYXXXHDW SET dh = '010-2'", "要删除的记录（纳税人识别号 111111111111111）",
         "010-2", "010-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec(std::string("DELETE FROM ") + c.table);
        exec(c.seed);
        host::g().gi_kpdwlx = c.kpdwlx;
        auto& w = open();
        w.tab_code.press(page_administrator);
        w.tab_code.press(c.page);
        auto& p = *w.tab_code.page(c.page);
        ASSERT_EQ(p.dw.RowCount(), 1);
        if (c.typed) {
            type_into(p.dw, 1, c.column, c.typed);
            ASSERT_EQ(p.dw.AcceptText(), 1);
            ASSERT_EQ(p.dw.ModifiedCount(), 1);
        } else {
            p.dw.SetRow(1);
            desk.queue_answer(rt::ui::Answer::Yes);
            p.cb_del.click();
            ASSERT_EQ(p.dw.DeletedCount(), 1);
        }
        exec(c.elsewhere);
        clear();

        if (c.kpdwlx == 0)
            w.tab_code.tabpage_xhdw.cb_zkxhdw_save.click();
        else
            p.cb_save.click();

        EXPECT_EQ(boxes(), std::vector<std::string>{changed_box("保存数据失败！", c.row)});
        // Nothing written: the table holds what the other workstation left.
        const std::string where = std::string(c.table) + " WHERE " + c.column + " = ";
        EXPECT_EQ(count(where + "'" + (c.typed ? c.typed : c.gone) + "'"), 0);
        EXPECT_EQ(count(c.table), c.reloaded ? 1 : 0);
        if (c.reloaded) {
            EXPECT_EQ(count(where + "'" + c.reloaded + "'"), 1);
        }
        EXPECT_FALSE(host::sqlca().in_transaction());
        EXPECT_TRUE(host::sqlca().autocommit());
        // The page shows the rows as they are stored now, with nothing pending.
        EXPECT_EQ(p.dw.ModifiedCount() + p.dw.DeletedCount(), 0);
        EXPECT_TRUE(w.b_save);
        if (c.reloaded) {
            ASSERT_EQ(p.dw.RowCount(), 1);
            EXPECT_EQ(p.dw.GetItemString(1, c.column), c.reloaded);
        } else if (c.kpdwlx == 0) {
            // The own-seller form of an empty table: its blank record.
            ASSERT_EQ(p.dw.RowCount(), 1);
            EXPECT_EQ(p.dw.GetItemString(1, "nsrsbh"), std::nullopt);
        } else {
            EXPECT_EQ(p.dw.RowCount(), 0);
        }
        rt::ui::shutdown_windows();
    }
}


// Own-seller mode, an empty seller table, two workstations on one file: each reads the table
// empty and types a first seller. The save that comes second finds the table no longer empty
// inside its transaction and is refused like a stale save: nothing written, the page reloaded
// with the other's seller. One seller is left, so issuing goes on.
TEST_F(ManagerTest, TwoFirstSellersSavedAtOnceLeaveOneSeller) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("vorel_first_seller_" + std::to_string(::getpid()) + ".db");
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    host::sqlca().disconnect();
    std::string error;
    ASSERT_TRUE(host::open_database(file.string(), &error)) << error;
    rt::Transaction other;
    ASSERT_TRUE(other.connect(file.string())) << other.sql_err_text();
    host::g().gi_kpdwlx = 0;

    auto& w = open();
    auto& p = w.tab_code.tabpage_xhdw;
    ASSERT_EQ(p.dw.RowCount(), 1);  // the blank record of an empty table
    const std::pair<const char*, const char*> typed[] = {
        {"nsrsbh", "ABCDEFGHIJ12345"}, {"xhdwmc", "自有单位"}, {"dh", "010-2"}, {"zh", "6222"},
        {"dz", "北京"}, {"khyh", "工行"}, {"zgswjgdm", "1234567"}, {"zgswjgmc", "国税局"}};
    for (const auto& [column, text] : typed) type_into(p.dw, 1, column, text);
    p.dw.SetFocus();
    p.dw.SetColumn("zzssl");
    p.dw.PickValue("0.04000");
    ASSERT_EQ(p.dw.AcceptText(), 1);

    // The other workstation saves its first seller in the meantime.
    ASSERT_EQ(other.execute("INSERT INTO QTCYXXXHDW (nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, "
                            "zgswjgmc, zzssl) VALUES ('222222222222222', '他方', '010-1', '6222', "
                            "'北京', '工行', '1234567', '国税局', 0.17)"),
              0)
        << other.sql_err_text();
    clear();
    p.cb_zkxhdw_save.click();

    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "出错信息 | 保存数据失败！\\r\\n\\r\\n第 1 行（纳税人识别号 ABCDEFGHIJ12345）：本页"
                           "读出时还没有销货单位记录，之后其他工作站已保存了一条，本次保存没有写入任何数据。"
                           "\\r\\n\\r\\n将重新读取本页数据，请核对后重新修改。 | stop | OK | OK (default)"});
    EXPECT_EQ(count("QTCYXXXHDW"), 1);
    EXPECT_EQ(count("QTCYXXXHDW WHERE nsrsbh = '222222222222222'"), 1);
    ASSERT_EQ(p.dw.RowCount(), 1);  // reloaded: the other's seller
    EXPECT_EQ(p.dw.GetItemString(1, "nsrsbh"), std::optional<std::string>("222222222222222"));

    rt::ui::shutdown_windows();
    other.disconnect();
    host::sqlca().disconnect();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}

// The manager's connection and another workstation's (`a`) on one database file.
class ManagerTwoWorkstations : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        host::sqlca().disconnect();
        std::string error;
        ASSERT_TRUE(host::open_database(file.string(), &error)) << error;
        ASSERT_TRUE(a.connect(file.string())) << a.sql_err_text();
    }
    void TearDown() override {
        a.disconnect();
        ManagerTest::TearDown();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    }
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("vorel_manager_" + std::to_string(getpid()) + ".db");
    rt::Transaction a;
};

// A buyer corrected on the other workstation is not deleted from a grid read before.
TEST_F(ManagerTwoWorkstations, BuyerCorrectedElsewhereIsNotDeletedFromAnOlderGrid) {
    exec("INSERT INTO QTCYXXGHDW VALUES ('110101199001011234', '张三'), ('110101199001015678', '李四')");
    auto& w = open();
    w.tab_code.press(page_administrator);
    w.tab_code.press(page_ghdw);
    auto& p = *w.tab_code.page(page_ghdw);
    ASSERT_EQ(p.dw.RowCount(), 2);
    ASSERT_EQ(p.dw.GetItemString(1, "sfzhm"), "110101199001011234");
    ASSERT_EQ(a.execute("UPDATE QTCYXXGHDW SET ghdw = '张叁' WHERE sfzhm = '110101199001011234'"), 0);
    ASSERT_EQ(a.sql_nrows(), 1);
    p.dw.SetRow(1);
    desk.queue_answer(rt::ui::Answer::Yes);
    p.cb_del.click();
    ASSERT_EQ(p.dw.DeletedCount(), 1);
    clear();

    p.cb_save.click();

    EXPECT_EQ(boxes(), std::vector<std::string>{changed_box(
                           "保存数据失败！", "要删除的记录（身份证号码/组织机构代码 110101199001011234）")});
    EXPECT_EQ(count("QTCYXXGHDW WHERE ghdw = '张叁'"), 1);
    EXPECT_EQ(count("QTCYXXGHDW"), 2);
    ASSERT_EQ(p.dw.RowCount(), 2);
    EXPECT_EQ(p.dw.GetItemString(1, "ghdw"), "张叁");
    EXPECT_EQ(p.dw.ModifiedCount() + p.dw.DeletedCount(), 0);

    // Deleted from the grid as it is now, the buyer goes.
    p.dw.SetRow(1);
    desk.queue_answer(rt::ui::Answer::Yes);
    p.cb_del.click();
    p.cb_save.click();
    EXPECT_EQ(count("QTCYXXGHDW"), 1);
}

}  // namespace
}  // namespace citest
