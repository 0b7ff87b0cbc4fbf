// The check inside the issuing window: a locking rule leaves only the exit, a cursor rule keeps
// the form editable for the next print, and the cleaned values are what is stored.
#include <gtest/gtest.h>

#include <string>

#include "host/globals.h"
#include "host/session.h"
#include "issuing/bellhaven.h"
#include "issuing/w_vorel_fpkj.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/headless_desktop.h"
#include "runtime/ui/window.h"
#include "tests/support/database.h"

namespace checktest {
namespace {

// Drives the issuing window from the print button to the database, with message boxes answered by
// a headless desktop. SetUp builds the globals, a fresh database with one invoice range and a
// complete sale on the window's row. A test then spoils one column, calls print and looks at the
// boxes shown, the controls' state and the stored rows.
class WindowCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A local static is initialised once per process, so the window classes are registered a
        // single time however many tests run.
        static const bool registered = (bellhaven_register(), true);
        (void)registered;
        host::reset_globals();
        std::string error;
        ASSERT_TRUE(host::open_database(vorel_test::fresh_database_target(), &error)) << error;
        // Has to come before the window is opened, so that any box goes to desk.
        rt::ui::install_desktop(&desk);
        host::Globals& g = host::g();
        g.gs_jddm = "144001100001";
        g.gs_qsfphm = "00000001";
        g.gs_fpzzhm = "00000010";
        g.gs_jdhm = "00000005";
        g.gs_xzbz = "1";
        // Agrees with the range: numbers 00000005 to 00000010 are still free, which makes 6. The
        // row inserted below repeats the same figures.
        g.gi_kyzs = 6;
        g.gi_kpdwlx = 0;
        g.gb_exit = false;
        g.gs_yh_mc = "张三";
        g.gs_xhdw_dm = "110108700000123";
        g.gs_xhdw_mc = "青山汽车贸易有限公司";
        g.gs_dh = "010-62345678";
        g.gs_zh = "0200001234567890123";
        g.gs_dz = "北京市海淀区长青路8号";
        g.gs_khyh = "工商银行长青路支行";
        g.gs_zgswjg_dm = "1110108";
        g.gs_zgswjg_mc = "海淀区税务局";
        g.gd_zzssl = 0.17;
        ASSERT_EQ(host::sqlca().execute(
                      "INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) "
                      "VALUES ('144001100001', '00000001', '00000010', '00000005', 10, 6, '1')"),
                  0);

        w = dynamic_cast<w_vorel_fpkj*>(rt::ui::Open("w_vorel_fpkj"));
        ASSERT_NE(w, nullptr);
        // The operator's sale on the prepared row.
        const std::pair<const char*, rt::Value> sale[] = {
            {"ghdw", " 李四 "}, {"sfzhm", "11010119900101123x"}, {"cllx", "轿车"},
            {"cpxh", "星河SV7"}, {"cd", "上海"}, {"jshj", 117.0}, {"cjfy", 100.0}, {"zzsse", 17.0},
        };
        for (const auto& [column, value] : sale) ASSERT_EQ(w->dw_show.SetItem(1, column, value), 1);
        // Drops whatever opening the window wrote, so shown sees only what the test causes.
        desk.clear_lines();
    }
    void TearDown() override {
        // Windows close while the desktop is still installed; desk is a member of the fixture, so
        // it is uninstalled before it is destroyed.
        rt::ui::shutdown_windows();
        rt::ui::install_desktop(nullptr);
    }

    void print() {
        // Queued before the click, because the box is answered while click is still running.
        desk.queue_answer(rt::ui::Answer::Yes);  // 是否打印？
        w->cb_print.click();
    }
    bool shown(const std::string& text) const {
        // The separators on both sides make the whole message match, not a part of a longer one.
        for (const auto& l : desk.lines())
            if (l.find(" | " + text + " | ") != std::string::npos) return true;
        return false;
    }
    rt::Value stored(const std::string& sql) {
        rt::Value v;
        host::sqlca().select_into(sql, {}, {&v});
        return v;
    }

    rt::ui::HeadlessDesktop desk;
    w_vorel_fpkj* w = nullptr;
};

TEST_F(WindowCheckTest, ACodeWithATrailingBlankLocksTheWindow) {
    // Twelve digits and a blank make 13 characters: the blank counts against the code and is not
    // trimmed away.
    ASSERT_EQ(w->dw_show.SetItem(1, "jddm", "144001100001 "), 1);
    print();
    EXPECT_TRUE(shown("机打代码为12位数字！请重新进入本页面！"));
    EXPECT_FALSE(w->dw_show.enabled());
    EXPECT_FALSE(w->cb_print.enabled());
    EXPECT_FALSE(w->cb_next.enabled());
    EXPECT_EQ(w->focused(), &w->cb_exit);
    EXPECT_EQ(stored("SELECT count(*) FROM BDVORELTYFP"), rt::Value(0));
    // The refused print leaves the current invoice number where it was.
    EXPECT_EQ(host::g().gs_jdhm, "00000005");
}

TEST_F(WindowCheckTest, AnEmptyTelephoneKeepsTheFormEditableAndTheNextPrintStoresTheCleanRow) {
    ASSERT_EQ(w->dw_show.SetItem(1, "dh", ""), 1);
    print();
    EXPECT_TRUE(shown("电话不能为空！请重新进入本页面！"));
    EXPECT_TRUE(w->dw_show.enabled());
    EXPECT_TRUE(w->cb_print.enabled());
    EXPECT_EQ(w->focused(), &w->dw_show);
    EXPECT_EQ(stored("SELECT count(*) FROM BDVORELTYFP"), rt::Value(0));

    ASSERT_EQ(w->dw_show.SetItem(1, "dh", " 010-1 "), 1);
    // Without this, the lines of the first, refused print would still be searched.
    desk.clear_lines();
    print();
    EXPECT_TRUE(shown("发票打印成功！"));
    // Found under 00000005, so the refused attempt used up no number. The blanks around the name
    // and telephone are gone and the final x of the identity number is a capital.
    EXPECT_EQ(stored("SELECT ghdw || '|' || sfzhm || '|' || dh FROM BDVORELTYFP WHERE jdhm = '00000005'"),
              rt::Value("李四|11010119900101123X|010-1"));
    // What was printed is the cleaned row too.
    EXPECT_EQ(w->dw_print.GetItem(1, "ghdw"), rt::Value("李四"));
    EXPECT_EQ(w->dw_print.GetItem(1, "jshj_x"), rt::Value("￥117.00"));
}

}  // namespace
}  // namespace checktest
