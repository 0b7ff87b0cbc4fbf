// A lookup page's save that fails part-way (a later statement of the batch, or its COMMIT)
// leaves the table as it was and the grid's pending changes as they were, tells the failure
// and no success, and goes through unchanged on the retry.
#include <algorithm>
#include <utility>
#include <vector>

#include "host/globals.h"
#include "runtime/db/transaction.h"
#include "runtime/ui/window.h"
#include "tests/lookups/fixture.h"
#include "tests/support/support.h"

namespace lookuptest {
namespace {

using rt::ui::Answer;

struct PageCase {
    int page;
    const char* table;
    const char* insert;  // the seed rows
    const char* column;  // the column changed on the first row left
    std::vector<std::pair<const char*, const char*>> new_row;  // column, text
    const char* success;
};

const PageCase pages[] = {
    {common_info::page_ghdw, "QTCYXXGHDW",
     "INSERT INTO QTCYXXGHDW VALUES ('110108199001011111', '甲'), ('110108199001012222', '乙'), "
     "('110108199001013333', '丙')",
     "ghdw", {{"sfzhm", "110108199001014444"}, {"ghdw", "新"}}, "购货单位（人）信息保存成功！"},
    {common_info::page_cpxh, "QTCYXXCPXH", "INSERT INTO QTCYXXCPXH VALUES ('甲型'), ('乙型'), ('丙型')", "cpxh",
     {{"cpxh", "新"}}, "厂牌型号信息保存成功！"},
    {common_info::page_cllx, "QTCYXXCLLX", "INSERT INTO QTCYXXCLLX VALUES ('轿车'), ('客车'), ('货车')", "cllx",
     {{"cllx", "新"}}, "车辆类型信息保存成功！"},
    {common_info::page_cd, "QTCYXXCD", "INSERT INTO QTCYXXCD VALUES ('北京'), ('上海'), ('广州')", "cd",
     {{"cd", "新"}}, "产地信息保存成功！"},
};

struct Fault {
    const char* name;
    int statement;  // 0: the COMMIT fails
};

const Fault faults[] = {{"the second statement", 2}, {"the third statement", 3}, {"the COMMIT", 0}};

class LookupSaveFaults : public LookupTest {};

TEST_F(LookupSaveFaults, AFailedSaveWritesNothingAndKeepsThePendingRows) {
    for (const PageCase& pc : pages) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(pc.table) + ", " + f.name);
            exec(std::string("DELETE FROM ") + pc.table);
            exec(pc.insert);
            const std::vector<std::string> stored = table(pc.table);
            list_page& p = open_page(pc.page);

            // One deletion, one change and one new row: three statements.
            p.dw.SetRow(1);
            desk.queue_answer(Answer::Yes);
            click(p.cb_del);
            type_into(p.dw, 1, pc.column, "改");
            click(p.cb_add);
            for (const auto& [column, text] : pc.new_row) type_into(p.dw, p.dw.RowCount(), column, text);
            p.dw.AcceptText();
            const std::vector<std::string> shown = rows(p.dw);
            ASSERT_EQ(p.dw.DeletedCount(), 1);
            ASSERT_EQ(p.dw.ModifiedCount(), 2);
            clear();

            vorel_test::fail_save_at(f.statement);
            click(p.cb_save);

            // A failed statement or COMMIT is told once, by the page, with the reason in the
            // clerk's words. Never a success.
            EXPECT_EQ(boxes(), std::vector<std::string>{"出错信息 | 保存数据失败！\\r\\n\\r\\n数据库文件读写出错（磁盘或文件系统故障），数据没有写入。 | stop | OK | OK (default)"});
            EXPECT_EQ(table(pc.table), stored);
            EXPECT_EQ(rows(p.dw), shown);
            EXPECT_TRUE(p.cb_save.enabled());
            EXPECT_FALSE(window().b_save);
            vorel_test::expect_pending_for_retry(p.dw, 1, 2);

            // The retry sends the same changes and they are stored.
            clear();
            click(p.cb_save);
            EXPECT_EQ(boxes(), std::vector<std::string>{"提示 | " + std::string(pc.success) +
                                                        " | question | OK | OK (default)"});
            std::vector<std::string> now = table(pc.table), want = shown;
            std::sort(now.begin(), now.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(now, want);
            EXPECT_EQ(p.dw.ModifiedCount() + p.dw.DeletedCount(), 0);
            rt::ui::shutdown_windows();
        }
    }
}

}  // namespace
}  // namespace lookuptest
