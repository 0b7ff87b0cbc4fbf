// The list, its CRC file and the backup of the same invoices come out byte for byte the same
// from the embedded file and from the server. Needs the test cluster (VOREL_TEST_PG).
#include <filesystem>
#include <map>

#include "host/globals.h"
#include "host/session.h"
#include "list_export/w_vorel_list.h"
#include "list_export/w_vorel_sjjh.h"
#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/ui/window.h"
#include "schema/schema.h"
#include "tests/list_export/fixture.h"
#include "tests/support/server_database.h"
#include "tests/support/support.h"

namespace lxtest {
namespace {

using rt::Value;
using rt::ui::Answer;

class SameFilesTest : public ListTest {
public:
    // A whole invoice; texts with markup, TAB, CR LF, trailing blanks, the empty text and null.
    void invoice(const std::string& code, const std::string& number, const rt::DateTime& when,
                 const Value& total, const std::string& buyer, const std::string& flag) {
        exec("INSERT INTO BDVORELTYFP (jddm, jdhm, jqbh, kprq, kpsj, skm, ghdw, sfzhm, xhdwmc, nsrsbh, "
             "zgswjg_mc, zgswjg_dm, dz, cpxh, cllx, cd, cjfy, zzssl, zzsse, jshj, bz, kpr, fpbz, tpdm, tphm) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {Value(code), Value(number), Value(""), Value(when.date()), Value(when), Value(),
              Value(buyer), Value("220102197505051111"), Value("长春&<汽车>\"贸易\""), Value(kSeller),
              Value("长春市国家税务局"), Value(kOffice), Value("长春市\r\n人民大街\t1号"), Value("捷达 FV7160"),
              Value("轿车"), Value("长春"), Value(rt::Decimal(-10547, 2)), Value(rt::Decimal(17000, 5)),
              Value(rt::Decimal(-1793, 2)), total, Value("备注  "), Value("王开票"), Value(flag),
              flag == "2" ? Value(kCode) : Value(), flag == "2" ? Value("00000001") : Value()});
    }

    // The same invoices on the connection `target`, then the month's list and the backup of
    // everything written into their own folder: every file there by name.
    std::map<std::string, std::string> files_from(const std::string& target, const std::string& sub) {
        rt::Transaction& db = host::sqlca();
        db.disconnect();
        EXPECT_TRUE(db.connect(target)) << db.sql_err_text();
        std::string error;
        EXPECT_TRUE(schema::create_or_check(db, &error)) << error;
        add_seller();
        using DT = rt::DateTime;
        invoice(kCode, "00000001", *DT::make(2024, 2, 1, 9, 0, 0, 1), Value(rt::Decimal(11700000, 2)), "张三\t甲",
                "0");
        // Issued earlier that day but stored later; the same moment under another code.
        invoice(kCode, "00000002", *DT::make(2024, 2, 1, 8, 30, 0, 0), Value(rt::Decimal(10, 2)), "李四", "0");
        invoice("122010800112", "00000001", *DT::make(2024, 2, 1, 9, 0, 0, 1), Value(), "", "0");
        invoice(kCode, "00000003", *DT::make(2024, 2, 29, 23, 59, 59, 999999), Value(rt::Decimal(-1234, 2)),
                "王五", "2");
        invoice(kCode, "00000004", *DT::make(2024, 2, 15, 12, 0, 0, 500000),
                Value(rt::Decimal(99999999999LL, 2)), "赵六", "0");
        invoice(kCode, "00000005", *DT::make(2024, 3, 1, 0, 0, 0, 0), Value(rt::Decimal(100, 2)), "孙七", "0");
        // Changed after the others were stored (the server then keeps the row elsewhere).
        exec("UPDATE BDVORELTYFP SET ghdw = ? WHERE jddm = ? AND jdhm = ?",
             {Value("张三  "), Value(kCode), Value("00000001")});
        exec("UPDATE BDVORELTYFP SET fpbz = ?, zfrq = ?, zfsj = ?, zfr = ? WHERE jddm = ? AND jdhm = ?",
             {Value("1"), Value(*DT::make(2024, 2, 16)), Value(*DT::make(2024, 2, 16, 8, 0, 0, 1)), Value("王作废"),
              Value(kCode), Value("00000004")});

        const std::filesystem::path out = folder / sub;
        std::filesystem::create_directory(out);
        {
            auto* w = dynamic_cast<list_export::w_vorel_list*>(rt::ui::Open("w_vorel_list"));
            EXPECT_NE(w, nullptr);
            if (!w) return {};
            w->em_date.set_text("2024-02");
            desk.queue_answer(Answer::Yes);
            w->cb_query.click();
            EXPECT_EQ(w->dw_show.RowCount(), 3);
            w->sle_path.set_text(out.string());
            desk.queue_answer(Answer::Yes);
            {
                rt::ui::EventScope scope;
                w->cb_yield_clicked();
            }
            w->Close();
        }
        {
            auto* w = dynamic_cast<list_export::w_vorel_sjjh*>(rt::ui::Open("w_vorel_sjjh"));
            EXPECT_NE(w, nullptr);
            if (!w) return {};
            for (const char* c : {"kprq", "kpsj"}) w->dw_query.SetItem(1, c, Value());
            for (const char* c : {"jddm", "jdhm", "jqbh"}) w->dw_query.SetItem(1, c, Value(""));
            w->cb_query.click();
            EXPECT_EQ(w->dw_show.RowCount(), 6);
            desk.queue_answer(Answer::Yes);
            desk.queue_folder(out.string());
            w->cb_export.click();
            w->Close();
        }
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(out))
            files[e.path().filename().string()] = read_file(e.path());
        db.disconnect();
        return files;
    }
};

TEST_F(SameFilesTest, TheListItsCrcFileAndTheBackupAreTheSameBytesOnTheFileAndOnTheServer) {
    vorel_test::ServerDatabase server("vorel_files");
    REQUIRE_SERVER(server);
    const auto on_file = files_from(":memory:", "file");
    const auto on_server = files_from(server.target(), "server");
    ASSERT_EQ(on_file.size(), 3u) << "the list, its CRC file and the backup";
    for (const char* name : {"YSFPCGL2024-02_220101123456789_JK.XML", "YSFPCGL2024-02_220101123456789_CRC.XML",
                             "fp_bfhf.txt"})
        EXPECT_TRUE(on_file.count(name)) << name;
    ASSERT_EQ(on_server.size(), on_file.size());
    for (const auto& [name, bytes] : on_file) {
        ASSERT_TRUE(on_server.count(name)) << name;
        EXPECT_EQ(on_server.at(name), bytes) << name;
    }
    // The rows in the list's order: by day, issue time, code and number.
    const std::string& backup = on_file.at("fp_bfhf.txt");
    std::vector<std::string> keys;
    for (std::size_t at = 0; at < backup.size();) {
        const std::size_t end = backup.find("\r\n", at);
        const std::string line = backup.substr(at, end - at);
        const std::size_t tab = line.find('\t');
        keys.push_back(line.substr(0, tab) + "/" + line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
        at = end == std::string::npos ? backup.size() : end + 2;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "122010800111/00000002", "122010800111/00000001", "122010800112/00000001",
                        "122010800111/00000004", "122010800111/00000003", "122010800111/00000005"}));
}

// A grid without an order of its own gives the rows as they were stored, also a row changed
// since (which the server keeps elsewhere in its table).
TEST_F(SameFilesTest, AGridGivesTheRowsInTheOrderTheyWereStoredOnBothEngines) {
    vorel_test::ServerDatabase server("vorel_order");
    REQUIRE_SERVER(server);
    for (const std::string& target : {std::string(":memory:"), server.target()}) {
        SCOPED_TRACE(target);
        rt::Transaction& db = host::sqlca();
        db.disconnect();
        ASSERT_TRUE(db.connect(target)) << db.sql_err_text();
        std::string error;
        ASSERT_TRUE(schema::create_or_check(db, &error)) << error;
        for (const char* id : {"3", "1", "2"})
            exec("INSERT INTO QTCYXXGHDW (sfzhm, ghdw) VALUES (?, ?)", {Value(id), Value("单位")});
        exec("UPDATE QTCYXXGHDW SET ghdw = ? WHERE sfzhm = ?", {Value("改过的单位"), Value("3")});
        rt::DataWindow dw("dw_order");
        ASSERT_EQ(dw.SetDataObject("d_vorel_qtxxghdw"), 1);
        dw.SetTransObject(db);
        ASSERT_EQ(dw.Retrieve(), 3);
        std::string ids;
        for (long r = 1; r <= 3; ++r) ids += dw.GetItemString(r, "sfzhm").value_or("?");
        EXPECT_EQ(ids, "312");
    }
}

}  // namespace
}  // namespace lxtest
