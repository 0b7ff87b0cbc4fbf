// Rows, statuses, retrieve and update of the data-window control against an in-memory database.
#include "tests/dw/fixture.h"
#include "tests/support/database.h"

namespace dwtest {
namespace {

using namespace rt;
using S = ItemStatus;

class RowsTest : public DwTest {
protected:
    void SetUp() override {
        DwTest::SetUp();
        ASSERT_EQ(dw.SetDataObject("T_RANGES"), 1);  // found without regard to case
        dw.SetTransObject(db);
        dw.dberror = [this](int code, const std::string& text, const std::string&, Buffer buffer,
                            long row) {
            errors.push_back({code, text, buffer, row});
            return 1;
        };
    }
    struct Error {
        int code;
        std::string text;
        Buffer buffer;
        long row;
    };
    std::vector<Error> errors;
    DataWindow dw{"dw_other"};
};

TEST_F(RowsTest, StatusesFollowInsertEditDeleteAndUpdate) {
    add_range("111111111111", "00000001", "00000100", "00000001", 100, "1");
    add_range("222222222222", "00000001", "00000100", "00000050", 51, "0");
    ASSERT_EQ(dw.Retrieve(), 2);
    EXPECT_EQ(dw.GetRow(), 1);
    EXPECT_EQ(dw.GetItemStatus(1, 0), S::NotModified);
    EXPECT_EQ(dw.ModifiedCount(), 0);

    ASSERT_EQ(dw.SetItem(2, "jdhm", "00000051"), 1);
    EXPECT_EQ(dw.GetItemStatus(2, 0), S::DataModified);
    EXPECT_EQ(dw.GetItemStatus(2, "jdhm"), S::DataModified);
    EXPECT_EQ(dw.GetItemStatus(2, "kyzs"), S::NotModified);
    EXPECT_EQ(dw.GetItemString(2, "jdhm", Buffer::Primary, true), "00000050");  // original kept

    long r = dw.InsertRow(0);
    ASSERT_EQ(r, 3);
    EXPECT_EQ(dw.GetItemStatus(r, 0), S::New);
    dw.SetItem(r, "jddm", "333333333333");
    dw.SetItem(r, "fpqshm", "00000001");
    dw.SetItem(r, "fpzzhm", "00000010");
    dw.SetItem(r, "xzbz", "0");
    EXPECT_EQ(dw.GetItemStatus(r, 0), S::NewModified);
    EXPECT_EQ(dw.ModifiedCount(), 2);

    long fresh = dw.InsertRow(0);  // a new row that is deleted again writes nothing
    ASSERT_EQ(dw.DeleteRow(fresh), 1);
    ASSERT_EQ(dw.DeleteRow(1), 1);  // a retrieved row goes to the delete buffer
    EXPECT_EQ(dw.DeletedCount(), 1);
    EXPECT_EQ(dw.RowCount(), 2);
    EXPECT_EQ(dw.GetItemString(1, "jddm", Buffer::Delete), "111111111111");

    ASSERT_EQ(dw.Update(), 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(dw.DeletedCount(), 0);
    EXPECT_EQ(dw.ModifiedCount(), 0);
    EXPECT_EQ(dw.GetItemStatus(1, 0), S::NotModified);
    EXPECT_EQ(dw.GetItemStatus(2, 0), S::NotModified);
    EXPECT_EQ(count("QTYHXXFPHM"), 2);
    EXPECT_EQ(scalar("SELECT jdhm FROM QTYHXXFPHM WHERE jddm = '222222222222'"), Value("00000051"));
    EXPECT_EQ(scalar("SELECT kyzs FROM QTYHXXFPHM WHERE jddm = '333333333333'"), Value());

    // Retrieve replaces everything with unmodified rows.
    dw.SetItem(1, "jdhm", "00000099");
    ASSERT_EQ(dw.Retrieve(), 2);
    EXPECT_EQ(dw.ModifiedCount(), 0);
}

TEST_F(RowsTest, ReadingOutsideTheRowsGivesNull) {
    add_range("111111111111", "00000001", "00000100", "00000001", 100, "1");
    ASSERT_EQ(dw.Retrieve(), 1);
    for (long row : {0L, 2L, -1L}) {
        EXPECT_FALSE(dw.GetItemString(row, "jddm")) << row;
        EXPECT_FALSE(dw.GetItemDecimal(row, "kyzs")) << row;
        EXPECT_EQ(dw.SetItem(row, "jddm", "1"), -1) << row;
    }
    EXPECT_FALSE(dw.GetItemString(1, "no_such_column"));
    EXPECT_FALSE(dw.GetItemString(1, 99));
    // Typed reads keep the type and the scale; null stays null.
    EXPECT_EQ(dw.GetItemDecimal(1, "kyzs"), Decimal(100, 0));
    EXPECT_EQ(dw.GetItemNumber(1, "kyzs"), 100.0);
    dw.SetItem(1, "kyzs", Value());
    EXPECT_FALSE(dw.GetItemNumber(1, "kyzs"));
    EXPECT_EQ(dw.GetItemStatus(1, "kyzs"), S::DataModified);
}

TEST_F(RowsTest, SetItemConvertsToTheColumnType) {
    dw.InsertRow(0);
    struct Case {
        const char* column;
        Value in;
        int rc;
        Value held;
    } cases[] = {
        {"zzs", Value(99.999), 1, Value(Decimal(100, 0))},     // double rounded to the scale
        {"zzs", Value("12"), 1, Value(Decimal(12, 0))},        // text read as a number
        {"zzs", Value("abc"), -1, Value(Decimal(12, 0))},      // refused, value kept
        {"jddm", Value(42), 1, Value("42")},                   // number into a text column
        {"jddm", Value(""), 1, Value("")},                     // empty text stays empty, not null
        {"jddm", Value(), 1, Value()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dw.SetItem(1, c.column, c.in), c.rc) << c.column << " " << c.in.to_text();
        EXPECT_EQ(dw.GetItem(1, c.column), c.held) << c.column << " " << c.in.to_text();
    }
}

TEST_F(RowsTest, FailedUpdateKeepsEverythingAndARetrySucceeds) {
    add_range("111111111111", "00000001", "00000100", "00000001", 100, "0");
    add_range("222222222222", "00000001", "00000100", "00000001", 100, "0");
    add_range("999999999999", "00000001", "00000100", "00000001", 100, "0");
    ASSERT_EQ(dw.Retrieve(), 3);
    // Row order from the database is not guaranteed: find the rows by code.
    auto row_of = [&](const std::string& code) {
        for (long r = 1; r <= dw.RowCount(); ++r)
            if (dw.GetItemString(r, "jddm") == code) return r;
        return 0L;
    };
    dw.SetItem(row_of("222222222222"), "jdhm", "00000002");
    dw.DeleteRow(row_of("999999999999"));
    long dup = dw.InsertRow(0);  // the same key as a stored range
    dw.SetItem(dup, "jddm", "111111111111");
    dw.SetItem(dup, "fpqshm", "00000001");
    dw.SetItem(dup, "fpzzhm", "00000100");

    db.set_autocommit(false);
    ASSERT_EQ(dw.Update(), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].buffer, Buffer::Primary);
    EXPECT_EQ(errors[0].row, dup);
    EXPECT_NE(errors[0].text, "");
    // Nothing is forgotten: statuses, originals and the delete buffer stay for a retry.
    EXPECT_EQ(dw.DeletedCount(), 1);
    EXPECT_EQ(dw.ModifiedCount(), 2);
    EXPECT_EQ(dw.GetItemStatus(dup, 0), S::NewModified);
    EXPECT_EQ(dw.GetItemString(row_of("222222222222"), "jdhm", Buffer::Primary, true), "00000001");
    ASSERT_EQ(db.rollback(), 0);

    dw.SetItem(dup, "jddm", "333333333333");
    ASSERT_EQ(dw.Update(), 1);
    ASSERT_EQ(db.commit(), 0);
    EXPECT_EQ(count("QTYHXXFPHM"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM QTYHXXFPHM WHERE jddm = '999999999999'"), Value(0));
    EXPECT_EQ(scalar("SELECT jdhm FROM QTYHXXFPHM WHERE jddm = '222222222222'"), Value("00000002"));
    EXPECT_EQ(dw.DeletedCount(), 0);
    EXPECT_EQ(dw.ModifiedCount(), 0);
}

TEST_F(RowsTest, FaultedStatementFailsTheUpdateWhichIsResentInFull) {
    add_range("111111111111", "00000001", "00000100", "00000001", 100, "0");
    ASSERT_EQ(dw.Retrieve(), 1);
    dw.DeleteRow(1);
    for (const char* code : {"222222222222", "333333333333"}) {
        long r = dw.InsertRow(0);
        dw.SetItem(r, "jddm", code);
        dw.SetItem(r, "fpqshm", "00000001");
        dw.SetItem(r, "fpzzhm", "00000002");
    }
    db.set_autocommit(false);
    db.faults().fail_statement(3, "disk on fire");  // delete, first insert, then this one
    ASSERT_EQ(dw.Update(), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("disk on fire"), std::string::npos);
    EXPECT_EQ(errors[0].row, 2);
    db.rollback();
    EXPECT_EQ(count("QTYHXXFPHM"), 1);

    ASSERT_EQ(dw.Update(), 1);
    db.commit();
    EXPECT_EQ(count("QTYHXXFPHM"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM QTYHXXFPHM WHERE jddm = '111111111111'"), Value(0));
}

TEST_F(RowsTest, WidthIsCheckedBeforeAnyStatement) {
    add_range("111111111111", "00000001", "00000100", "00000001", 100, "0");
    ASSERT_EQ(dw.Retrieve(), 1);
    dw.DeleteRow(1);  // would run first, if anything ran
    long r = dw.InsertRow(0);
    dw.SetItem(r, "jddm", "2222222222");
    dw.SetItem(r, "fpqshm", "00000001");
    dw.SetItem(r, "fpzzhm", "00000002");
    dw.SetItem(r, "xzbz", "是");  // one Chinese character is 2 bytes in a char(1) column
    ASSERT_EQ(dw.Update(), -1);  // auto-commit is on: a statement run would have stayed
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("xzbz"), std::string::npos);
    EXPECT_EQ(errors[0].row, r);
    EXPECT_EQ(count("QTYHXXFPHM"), 1);
    EXPECT_EQ(dw.DeletedCount(), 1);
}

// The tables are plain SQL: the width rule of every text written holds here, in GBK bytes, and
// a text with a character GBK lacks is refused however short it is.
TEST_F(RowsTest, WidthsAreGbkBytesAndATextGbkCannotHoldIsRefused) {
    DataWindow buyers("dw_ghdw");
    buyers.SetDataObject("t_buyers");
    buyers.SetTransObject(db);
    buyers.dberror = dw.dberror;
    std::string forty, ascii80(80, 'a');
    for (int i = 0; i < 40; ++i) forty += "汉";
    struct Case {
        std::string text;
        bool stored;
    };
    const Case cases[] = {
        {forty, true},                  // 80 bytes
        {forty + "汉", false},          // 82
        {forty + "a", false},           // 81
        {ascii80, true},                //
        {ascii80 + "a", false},         //
        {"", true},                     //
        {"税\xF0\x9F\x98\x80", false},  // GBK cannot encode the emoji: 7 UTF-8 bytes
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        errors.clear();
        const std::string key = "9" + std::to_string(i++);
        buyers.Reset();
        const long r = buyers.InsertRow(0);
        buyers.SetItem(r, "sfzhm", key);
        buyers.SetItem(r, "ghdw", c.text);
        EXPECT_EQ(buyers.Update(), c.stored ? 1 : -1);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM QTCYXXGHDW WHERE sfzhm = ?", {key}), Value(c.stored ? 1 : 0));
        if (!c.stored) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].text.find("ghdw"), std::string::npos) << errors[0].text;
        }
    }
    // An update of a stored row is checked the same way.
    add_buyer("110101", "张三");
    ASSERT_EQ(buyers.Retrieve(), 4);
    errors.clear();
    for (long r = 1; r <= buyers.RowCount(); ++r)
        if (buyers.GetItemString(r, "sfzhm") == "110101") buyers.SetItem(r, "ghdw", "王\xF0\x9F\x98\x80");
    EXPECT_EQ(buyers.Update(), -1);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(scalar("SELECT ghdw FROM QTCYXXGHDW WHERE sfzhm = '110101'"), Value("张三"));
}

TEST_F(RowsTest, ChangedKeyIsUpdatedInPlace) {
    DataWindow buyers("dw_ghdw");
    buyers.SetDataObject("t_buyers");
    buyers.SetTransObject(db);
    add_buyer("110101", "张三");
    ASSERT_EQ(buyers.Retrieve(), 1);
    buyers.SetItem(1, "sfzhm", "110102");
    ASSERT_EQ(buyers.Update(), 1);
    EXPECT_EQ(count("QTCYXXGHDW"), 1);
    EXPECT_EQ(scalar("SELECT ghdw FROM QTCYXXGHDW WHERE sfzhm = '110102'"), Value("张三"));
    // The new key is now the original one: a second change finds the row by it.
    buyers.SetItem(1, "ghdw", "李四");
    ASSERT_EQ(buyers.Update(), 1);
    EXPECT_EQ(scalar("SELECT ghdw FROM QTCYXXGHDW WHERE sfzhm = '110102'"), Value("李四"));
}

TEST_F(RowsTest, UpdateOfARowGoneFromTheDatabaseIsAFailure) {
    add_range("111111111111", "00000001", "00000100", "00000001", 100, "0");
    ASSERT_EQ(dw.Retrieve(), 1);
    exec("DELETE FROM QTYHXXFPHM");
    dw.SetItem(1, "jdhm", "00000002");
    EXPECT_EQ(dw.Update(), -1);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(dw.GetItemStatus(1, 0), S::DataModified);
}

// Another workstation may change a row between the Retrieve and the Update: an updated row is
// found by its key and the values as read of the columns this save changes, a deleted one by
// its key and the values as read of all its updatable columns (null-safe), and a DELETE or
// UPDATE that finds nothing fails with its own code, writing nothing.
TEST_F(RowsTest, RowChangedElsewhereSinceItWasReadIsNotOverwritten) {
    const std::string issued = "UPDATE QTYHXXFPHM SET jdhm = '00000008', kyzs = 93";
    struct Case {
        const char* what;
        const char* flag;       // xzbz as stored before the Retrieve ("" for null)
        std::string elsewhere;  // what the other workstation runs after it
        std::function<void(DataWindow&)> here;
        bool stored;
        Buffer buffer;
    };
    const Case cases[] = {
        {"count changed on both", "1", issued,
         [](DataWindow& d) { d.SetItem(1, "fpzzhm", "00000009"); d.SetItem(1, "kyzs", Decimal::from_int(5)); },
         false, Buffer::Primary},
        {"next number changed there, only the flag here", "1", issued,
         [](DataWindow& d) { d.SetItem(1, "xzbz", "0"); }, true, Buffer::Primary},
        {"null flag read and still null", "", "", [](DataWindow& d) { d.SetItem(1, "xzbz", "1"); }, true,
         Buffer::Primary},
        {"null flag read, set there", "", "UPDATE QTYHXXFPHM SET xzbz = '0'",
         [](DataWindow& d) { d.SetItem(1, "xzbz", "1"); }, false, Buffer::Primary},
        {"deleted there, changed here", "1", "DELETE FROM QTYHXXFPHM",
         [](DataWindow& d) { d.SetItem(1, "xzbz", "0"); }, false, Buffer::Primary},
        {"deleted there and here", "1", "DELETE FROM QTYHXXFPHM", [](DataWindow& d) { d.DeleteRow(1); },
         false, Buffer::Delete},
        {"count changed there, changed and deleted here", "1", issued,
         [](DataWindow& d) { d.SetItem(1, "kyzs", Decimal::from_int(0)); d.DeleteRow(1); }, false,
         Buffer::Delete},
        // A delete compares the whole row as read, changed here or not.
        {"next number changed there, deleted unchanged here", "1", issued, [](DataWindow& d) { d.DeleteRow(1); },
         false, Buffer::Delete},
        {"flag set there, deleted unchanged here", "", "UPDATE QTYHXXFPHM SET xzbz = '1'",
         [](DataWindow& d) { d.DeleteRow(1); }, false, Buffer::Delete},
        {"nothing changed there, deleted unchanged here", "", "", [](DataWindow& d) { d.DeleteRow(1); }, true,
         Buffer::Delete},
    };
    auto table = [&] {
        std::string out;
        Statement st = db.prepare("SELECT jdhm, fpzzhm, kyzs, xzbz FROM QTYHXXFPHM ORDER BY rowid");
        while (st.step() == 0)
            for (int i = 0; i < 4; ++i) out += (st.is_null(i) ? "NULL" : std::string(st.text(i))) + "|";
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("DELETE FROM QTYHXXFPHM");
        add_range("111111111111", "00000001", "00000100", "00000005", 96, c.flag);
        if (!*c.flag) exec("UPDATE QTYHXXFPHM SET xzbz = NULL");
        ASSERT_EQ(dw.Retrieve(), 1);
        if (!c.elsewhere.empty()) exec(c.elsewhere);
        c.here(dw);
        const std::string before = table();
        errors.clear();
        ASSERT_EQ(dw.Update(), c.stored ? 1 : -1);
        if (c.stored) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        EXPECT_EQ(table(), before);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, DataWindow::row_changed_code);
        EXPECT_EQ(errors[0].buffer, c.buffer);
        EXPECT_EQ(errors[0].row, 1);
        EXPECT_EQ(errors[0].text, std::string(c.buffer == Buffer::Delete ? "要删除的记录" : "第 1 行") +
                                      "（jddm 111111111111，fpqshm 00000001，fpzzhm 00000100）"
                                      "在读出之后已被其他工作站修改或删除");
        // Kept for a retry, as every failed Update.
        EXPECT_EQ(dw.ModifiedCount() + dw.DeletedCount(), 1);
    }
    // The last case's delete went through: a row as read, null column among them, is found.
    EXPECT_EQ(table(), "");

    // A refused row fails the whole save: what ran before it is rolled back by the caller.
    exec("DELETE FROM QTYHXXFPHM");
    add_range("111111111111", "00000001", "00000100", "00000005", 96, "1");
    add_range("222222222222", "00000001", "00000100", "00000005", 96, "0");
    ASSERT_EQ(dw.Retrieve(), 2);
    exec("UPDATE QTYHXXFPHM SET jdhm = '00000008', kyzs = 93 WHERE jddm = '222222222222'");
    for (long r = 1; r <= 2; ++r) dw.SetItem(r, "kyzs", Decimal::from_int(50));
    db.set_autocommit(false);
    errors.clear();
    EXPECT_EQ(dw.Update(), -1);
    ASSERT_EQ(db.rollback(), 0);
    db.set_autocommit(true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("jddm 222222222222"), std::string::npos) << errors[0].text;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM QTYHXXFPHM WHERE kyzs = 50"), Value(0));
}

// Values another program stored in its own form (a date-time without microseconds, more places
// than the column's scale, a REAL count, a text where a number belongs) read as the column's
// type, and Update compares them as stored: a save over such a row goes through, and a row
// really changed elsewhere since is still refused.
TEST_F(RowsTest, ValuesStoredInAnotherFormAreComparedAsStored) {
    DataWindow inv{"dw_entry"};
    ASSERT_EQ(inv.SetDataObject("t_entry"), 1);
    inv.SetTransObject(db);
    inv.dberror = dw.dberror;
    const std::string insert =
        "INSERT INTO BDVORELTYFP (jddm, jdhm, ghdw, kprq, jshj, zzssl, cjfy, zzsse, fpbz) VALUES "
        "('111111111111', '00000001', '甲', '2026-12-27 10:00:00', 117.005, 0.170000001, ";
    // The server's typed columns hold only their own forms: a text in the number column is
    // refused there, so the server's row has a number and the cases about the text are the
    // file's alone; its rate keeps five places, so the change elsewhere is one it can hold.
    const bool server = vorel_test::on_server();
    if (server) {
        EXPECT_NE(db.execute(insert + "'n/a', 9.0, '0')"), 0);
    }
    const std::string row = insert + (server ? "100.5" : "'n/a'") + ", 9.0, '0')";
    struct Case {
        const char* what;
        std::function<void(DataWindow&)> here;
        std::string elsewhere;  // run after the Retrieve
        bool stored;
        bool file_only = false;
    };
    const Case cases[] = {
        {"date-time set", [](DataWindow& d) { d.SetItem(1, "kprq", *DateTime::parse("2026-12-28")); }, "",
         true},
        {"amount set", [](DataWindow& d) { d.SetItem(1, "jshj", Decimal(11700, 2)); }, "", true},
        {"rate set", [](DataWindow& d) { d.SetItem(1, "zzssl", Decimal(13, 2)); }, "", true},
        {"text in a number column set", [](DataWindow& d) { d.SetItem(1, "cjfy", Decimal(100, 0)); }, "",
         true, true},
        {"deleted", [](DataWindow& d) { d.DeleteRow(1); }, "", true},
        {"amount set, changed there", [](DataWindow& d) { d.SetItem(1, "jshj", Decimal(11700, 2)); },
         "UPDATE BDVORELTYFP SET jshj = 117.004", false},
        {"date-time set, changed there", [](DataWindow& d) { d.SetItem(1, "kprq", *DateTime::parse("2026-12-28")); },
         "UPDATE BDVORELTYFP SET kprq = '2026-12-27 10:00:01'", false},
        {"deleted, rate changed there", [](DataWindow& d) { d.DeleteRow(1); },
         server ? "UPDATE BDVORELTYFP SET zzssl = 0.17001" : "UPDATE BDVORELTYFP SET zzssl = 0.170000002", false},
        {"deleted, text changed there", [](DataWindow& d) { d.DeleteRow(1); },
         "UPDATE BDVORELTYFP SET cjfy = 'n/b'", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (server && c.file_only) continue;
        exec("DELETE FROM BDVORELTYFP");
        exec(row);
        ASSERT_EQ(inv.Retrieve({Value("111111111111"), Value("00000001")}), 1);
        EXPECT_EQ(inv.GetItemDecimal(1, "jshj"), Decimal(11701, 2));  // read at the column's scale
        if (!c.elsewhere.empty()) exec(c.elsewhere);
        c.here(inv);
        errors.clear();
        const int rc = inv.Update();
        EXPECT_EQ(rc, c.stored ? 1 : -1);
        if (c.stored) {
            EXPECT_TRUE(errors.empty());
        } else if (rc == -1) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].code, DataWindow::row_changed_code);
        }
    }

    // A written column is compared as written from then on; one never written keeps its stored
    // form: after the amount is saved, the amount again and then a delete go through.
    exec("DELETE FROM BDVORELTYFP");
    exec(row);
    ASSERT_EQ(inv.Retrieve({Value("111111111111"), Value("00000001")}), 1);
    inv.SetItem(1, "jshj", Decimal(11700, 2));
    ASSERT_EQ(inv.Update(), 1);
    inv.SetItem(1, "jshj", Decimal(11800, 2));
    ASSERT_EQ(inv.Update(), 1);
    inv.DeleteRow(1);
    ASSERT_EQ(inv.Update(), 1);
    EXPECT_EQ(count("BDVORELTYFP"), 0);
}

TEST_F(RowsTest, SetItemStatusFollowsTheTransitionTable) {
    add_range("111111111111", "00000001", "00000100", "00000001", 100, "0");
    ASSERT_EQ(dw.Retrieve(), 1);
    // NotModified -> NewModified makes the retrieved row an insert.
    ASSERT_EQ(dw.SetItemStatus(1, 0, Buffer::Primary, S::NewModified), 1);
    EXPECT_EQ(dw.ModifiedCount(), 1);
    db.set_autocommit(false);
    EXPECT_EQ(dw.Update(), -1);  // the key is stored already
    db.rollback();
    ASSERT_EQ(dw.SetItemStatus(1, 0, Buffer::Primary, S::NotModified), 1);  // -> New
    EXPECT_EQ(dw.GetItemStatus(1, 0), S::New);
    EXPECT_EQ(dw.SetItemStatus(1, 0, Buffer::Primary, S::NotModified), -1);
    EXPECT_EQ(dw.ModifiedCount(), 0);
    errors.clear();
    EXPECT_EQ(dw.Update(), 1);  // a New row writes nothing
    EXPECT_EQ(count("QTYHXXFPHM"), 1);

    // A column marked modified by status alone is written by the update, found by its value
    // as read; once another workstation changed that column it is no longer overwritten.
    ASSERT_EQ(dw.Retrieve(), 1);
    ASSERT_EQ(dw.SetItemStatus(1, "jdhm", Buffer::Primary, S::DataModified), 1);
    EXPECT_EQ(dw.GetItemStatus(1, 0), S::DataModified);
    exec("UPDATE QTYHXXFPHM SET xzbz = xzbz WHERE 1 = 0");  // the row count from 0
    ASSERT_EQ(db.sql_nrows(), 0);
    ASSERT_EQ(dw.Update(), 1);
    EXPECT_EQ(db.sql_nrows(), 1);  // the update's UPDATE wrote the row
    ASSERT_EQ(dw.Retrieve(), 1);
    exec("UPDATE QTYHXXFPHM SET jdhm = '00000077'");
    ASSERT_EQ(dw.SetItemStatus(1, "jdhm", Buffer::Primary, S::DataModified), 1);
    errors.clear();
    EXPECT_EQ(dw.Update(), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, DataWindow::row_changed_code);
    EXPECT_EQ(scalar("SELECT jdhm FROM QTYHXXFPHM"), Value("00000077"));
}

TEST_F(RowsTest, RowsCopyAddsNewModifiedRows) {
    add_range("111111111111", "00000001", "00000100", "00000001", 100, "0");
    ASSERT_EQ(dw.Retrieve(), 1);
    DataWindow other("dw_copy");
    other.SetDataObject("t_ranges");
    ASSERT_EQ(dw.RowsCopy(1, 1, Buffer::Primary, other, 0, Buffer::Primary), 1);
    EXPECT_EQ(other.RowCount(), 1);
    EXPECT_EQ(other.GetItemStatus(1, 0), S::NewModified);
    EXPECT_EQ(other.GetItemDecimal(1, "kyzs"), Decimal(100, 0));
    EXPECT_EQ(dw.RowsCopy(1, 2, Buffer::Primary, other, 0, Buffer::Primary), -1);
}

TEST_F(RowsTest, SwitchingTheDefinitionByName) {
    EXPECT_EQ(dw.SetDataObject("d_vorel_no_such"), -1);
    EXPECT_EQ(dw.DataObject(), "t_ranges");
    ASSERT_EQ(dw.SetDataObject("t_buyers"), 1);
    EXPECT_EQ(dw.DataObject(), "t_buyers");
    EXPECT_EQ(dw.column_count(), 2);
    add_buyer("1", "a");
    EXPECT_EQ(dw.Retrieve(), 1);
}

// ---- A column not in the table --------------------------------------------------------------------

// t_buyers_note: sfzhm (key), ghdw, and note, a column held in memory only. SQLite would read
// an unknown "note" in a SELECT as the text 'note', so a null there shows it was not selected.
TEST_F(RowsTest, ExternalColumnIsNeitherReadNorWritten) {
    ASSERT_EQ(dw.SetDataObject("t_buyers_note"), 1);
    add_buyer("110101", "张三");
    add_buyer("110102", "李四");
    ASSERT_EQ(dw.Retrieve(), 2);
    ASSERT_TRUE(errors.empty());
    for (long r = 1; r <= 2; ++r) EXPECT_TRUE(dw.GetItem(r, "note").is_null()) << r;
    EXPECT_EQ(dw.GetItemString(2, "ghdw"), "李四");

    // Changed like any column; a row changed there only writes nothing (any statement run
    // would fail here).
    ASSERT_EQ(dw.SetItem(1, "note", "secret"), 1);
    EXPECT_EQ(dw.GetItemStatus(1, 0), S::DataModified);
    EXPECT_EQ(dw.GetItemStatus(1, "note"), S::DataModified);
    EXPECT_EQ(dw.display_text(1, "note"), "******");
    db.faults().fail_statement(1, "nothing may be written");
    ASSERT_EQ(dw.Update(), 1);
    db.faults().clear();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(dw.GetItemStatus(1, 0), S::NotModified);

    // Beside other changes it stays out of the UPDATE and the INSERT.
    dw.SetItem(2, "ghdw", "李四二");
    dw.SetItem(2, "note", "x");
    long r = dw.InsertRow(0);
    dw.SetItem(r, "sfzhm", "110103");
    dw.SetItem(r, "note", "y");
    ASSERT_EQ(dw.Update(), 1);
    ASSERT_TRUE(errors.empty()) << errors[0].text;
    EXPECT_EQ(scalar("SELECT ghdw FROM QTCYXXGHDW WHERE sfzhm = '110102'"), Value("李四二"));
    EXPECT_EQ(count("QTCYXXGHDW"), 3);
    EXPECT_EQ(dw.GetItemString(r, "note"), "y");  // the memory keeps it

    // Retrieve replaces what the memory held.
    ASSERT_EQ(dw.Retrieve(), 3);
    for (long i = 1; i <= 3; ++i) EXPECT_TRUE(dw.GetItem(i, "note").is_null()) << i;
}

// A new row given only an external value is not inserted; it stays new, so that giving it a
// key later inserts it (an update by a key never written would find nothing).
TEST_F(RowsTest, NewRowWithOnlyAnExternalValueStaysNew) {
    ASSERT_EQ(dw.SetDataObject("t_buyers_note"), 1);
    long r = dw.InsertRow(0);
    dw.SetItem(r, "note", "secret");
    EXPECT_EQ(dw.GetItemStatus(r, 0), S::NewModified);
    db.faults().fail_statement(1, "nothing may be written");
    ASSERT_EQ(dw.Update(), 1);
    db.faults().clear();
    EXPECT_EQ(count("QTCYXXGHDW"), 0);
    EXPECT_EQ(dw.GetItemStatus(r, 0), S::New);

    dw.SetItem(r, "sfzhm", "110101");
    dw.SetItem(r, "ghdw", "张三");
    ASSERT_EQ(dw.Update(), 1);
    ASSERT_TRUE(errors.empty()) << errors[0].text;
    EXPECT_EQ(scalar("SELECT ghdw FROM QTCYXXGHDW WHERE sfzhm = '110101'"), Value("张三"));

    // A row made new-modified by its status (the restore: flags cleared, then NewModified)
    // has no column flags and is inserted as always.
    long s = dw.InsertRow(0);
    dw.SetItem(s, "sfzhm", "110102");
    dw.SetItem(s, "note", "z");
    ASSERT_EQ(dw.ResetUpdate(), 1);
    ASSERT_EQ(dw.SetItemStatus(s, 0, Buffer::Primary, S::NewModified), 1);
    ASSERT_EQ(dw.Update(), 1);
    EXPECT_EQ(count("QTCYXXGHDW"), 2);
}

// ---- WHERE ---------------------------------------------------------------------------------------

class QueryTest : public DwTest {
protected:
    void SetUp() override {
        DwTest::SetUp();
        dw.SetDataObject("t_query");
        dw.SetTransObject(db);
        add_invoice("123456789012", "00000001", "2024-03-05 00:00:00", "0", Decimal(11700, 2));
        add_invoice("123456789012", "00000002", "2024-03-05 00:00:00", "1", Decimal(2000, 2));
        add_invoice("123456789099", "00000003", "2024-03-06 00:00:00", "2", Decimal(-500, 2));
        add_invoice("", "00000004", "2024-03-05 00:00:00", "0");
        add_invoice("123456789012", "00000005", "2024-04-01 00:00:00", "0");
    }
    long query(const char* from, const char* to, const char* code, const Value& flag) {
        return dw.Retrieve(DateTime::parse(from)->date(), DateTime::parse(to)->end_of_day(), code,
                           flag);
    }
    DataWindow dw{"dw_show"};
};

TEST_F(QueryTest, FlagRuleDayRangeAndLike) {
    struct Case {
        const char* from;
        const char* to;
        const char* code;
        Value flag;
        long rows;
    } cases[] = {
        {"2024-03-05", "2024-03-05", "%", "9", 3},      // one day; "%" matches the empty code
        {"2024-03-05", "2024-03-06", "%", "9", 4},
        {"2024-03-05", "2024-03-06", "%", "2", 1},
        {"2024-03-05", "2024-03-06", "%", "1", 1},
        {"2024-03-05", "2024-03-06", "%9012%", "9", 2},
        {"2024-03-05", "2024-03-06", "%", Value(), 0},  // a null flag matches nothing
        {"2024-03-07", "2024-03-08", "%", "9", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(query(c.from, c.to, c.code, c.flag), c.rows)
            << c.from << ".." << c.to << " " << c.code << " " << c.flag.to_text("null");
}

TEST_F(QueryTest, ARowWithoutFlagIsFoundOnlyByTheAnyFlag) {
    add_invoice("X", "00000009", "2024-03-05 00:00:00", Value());
    EXPECT_EQ(query("2024-03-05", "2024-03-05", "%", "0"), 2);  // the null flag is not "0"
    EXPECT_EQ(query("2024-03-05", "2024-03-05", "%", "9"), 4);  // but "9" takes every row
}

TEST_F(QueryTest, FailedRetrieveRaisesDberrorAndEmptiesTheControl) {
    ASSERT_EQ(query("2024-03-05", "2024-03-06", "%", "9"), 4);
    int raised = 0;
    dw.dberror = [&](int, const std::string&, const std::string&, Buffer, long) {
        ++raised;
        return 1;
    };
    db.faults().fail_statement(1, "gone");
    EXPECT_EQ(query("2024-03-05", "2024-03-06", "%", "9"), -1);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(dw.RowCount(), 0);
}

}  // namespace
}  // namespace dwtest

namespace dwtest {
namespace {

// A row holds only its values that are neither null nor the empty text: every change between
// null, the empty text and a value, in columns on both sides of a 64-column boundary, reads
// back as a plain array of the same values would, and so do the originals kept for a changed
// row.
TEST(CompactRows, NullsAndValuesReadBackInEveryColumn) {
    rt::dw::Definition d;
    d.name = "d_wide_rows";
    d.style = rt::dw::Style::External;
    for (int c = 1; c <= 70; ++c) {
        rt::dw::Column col;
        col.name = "c" + std::to_string(c);
        col.type = rt::dw::ColumnType::chars(0);
        d.columns.push_back(std::move(col));
    }
    ASSERT_EQ(rt::dw::registry().add(d), "");
    rt::DataWindow w("dw_wide");
    ASSERT_EQ(w.SetDataObject("d_wide_rows"), 1);

    std::vector<rt::Value> model(70);
    for (int c = 0; c < 70; c += 3) model[std::size_t(c)] = rt::Value("v" + std::to_string(c));
    model[5] = rt::Value("");
    model[68] = rt::Value("");
    ASSERT_EQ(w.append_row(model, rt::ItemStatus::NotModified), 1);
    const std::vector<rt::Value> original = model;
    struct Change {
        int column;  // from 1
        rt::Value value;
    };
    for (const Change& ch : {Change{1, rt::Value()}, Change{2, rt::Value("")}, Change{64, rt::Value("x")},
                             Change{65, rt::Value("y")}, Change{65, rt::Value()}, Change{70, rt::Value("z")},
                             Change{1, rt::Value("back")}, Change{67, rt::Value("w")},
                             Change{2, rt::Value("now")}, Change{4, rt::Value("")}, Change{4, rt::Value()},
                             Change{66, rt::Value("")}, Change{64, rt::Value("")}}) {
        ASSERT_EQ(w.SetItem(1, ch.column, ch.value), 1);
        model[std::size_t(ch.column - 1)] = ch.value;
        for (int c = 1; c <= 70; ++c) {
            EXPECT_EQ(w.value_at(1, c), model[std::size_t(c - 1)]) << "column " << c;
            EXPECT_EQ(w.GetItem(1, "c" + std::to_string(c), rt::Buffer::Primary, true),
                      original[std::size_t(c - 1)])
                << "original of column " << c;
        }
    }
    EXPECT_TRUE(w.value_at(1, 2).is_text());  // the empty text is a value, not null
    EXPECT_TRUE(w.value_at(1, 64).is_text() && w.value_at(1, 64).text().empty());
    EXPECT_TRUE(w.value_at(1, 71).is_null());
}

}  // namespace
}  // namespace dwtest
