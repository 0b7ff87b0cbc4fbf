/*
 * Gives each voiding test a known starting point and undoes the desktop, the clock and any
 * injected faults afterwards. The log and invoice readers go through the host's connection, so
 * they see whichever database it is on at that moment. A test of a busy database first moves that
 * connection to a file, stores its rows, and only then has the second connection take the write
 * lock. The lock helper depends on that order, because it connects to the path the move has
 * remembered.
 */
#include "tests/voiding/fixture.h"

#include <chrono>

#include <unistd.h>

#include "host/globals.h"
#include "host/session.h"
#include "issuing/bellhaven.h"
#include "runtime/db/transaction.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/window.h"
#include "tests/support/support.h"

namespace voiding_test {

void VoidingTest::SetUp() {
    // The comma expression turns the registration into an initialiser, so it runs once per process
    // however many tests come through here.
    static const bool registered = (bellhaven_register(), true);
    (void)registered;
    // A fatal failure inside a helper only returns from that helper; the wrapper makes SetUp stop
    // here as well.
    ASSERT_NO_FATAL_FAILURE(vorel_test::open_fresh_database());
    vorel_test::install_headless_desktop(desk);
    // The stored void time is compared to the microsecond, as 2024-03-05 16:45:10.500000.
    rt::DateTime::fix_clock(rt::DateTime::make(2024, 3, 5, 16, 45, 10, 500000));

    // Tests change some of these, such as the user name and the exit question, so each is assigned
    // again for every test.
    host::Globals& g = host::g();
    g.gs_yh_id = "kp01";
    g.gs_yh_mc = "王开票";
    g.gs_yh_lx = "1";
    g.gi_kpdwlx = 0;
    g.gb_exit = true;
    g.gs_tooltip = "1";
    vorel_test::set_seller_globals(g);
}

void VoidingTest::TearDown() {
    vorel_test::close_headless_desktop(desk);
    rt::DateTime::fix_clock(std::nullopt);
    // A fault that was armed but not reached would otherwise stay armed on the host's connection.
    host::sqlca().faults().clear();
}

void VoidingTest::use_a_database_file(const std::string& stem) {
    // The process id keeps test programs running side by side off each other's file.
    m_file = std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + ".db");
    // Clears what an earlier run with the same process id may have left; a file that does not
    // exist is no error here.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(m_file.string() + suffix);
    // Rows stored before this point stay behind in the old database, so a test adds its invoices
    // after the move.
    host::sqlca().disconnect();
    std::string error;
    ASSERT_TRUE(host::open_database(m_file.string(), &error)) << error;
}

void VoidingTest::hold_write_lock() {
    ASSERT_TRUE(m_other.connect(m_file.string())) << m_other.sql_err_text();
    // With autocommit off, the transaction begun by the next statement stays open, and so does its
    // lock.
    ASSERT_EQ(m_other.set_autocommit(false), 0);
    // A write inside the open transaction takes the lock.
    ASSERT_EQ(m_other.execute("DELETE FROM VORELLOG WHERE 0"), 0) << m_other.sql_err_text();
}

void VoidingTest::release_write_lock() {
    m_other.rollback();
    m_other.disconnect();
}

void VoidingTest::close_file_database() {
    // Repeats the release even if the test has already done it, so both connections are closed
    // before the files are removed.
    release_write_lock();
    host::sqlca().disconnect();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(m_file.string() + suffix);
}

double VoidingTest::seconds_taken(const std::function<void()>& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void VoidingTest::add_range(const std::string& first, const std::string& last,
                            const std::string& next, int kyzs, const std::string& xzbz,
                            const std::string& code) {
    // zzs is 10 whatever the numbers say, and kyzs is not derived either: for next 00000005 and
    // last 00000010 the caller passes 6 itself.
    exec("INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) "
         "VALUES (?, ?, ?, ?, 10, ?, ?)",
         {code, first, last, next, kyzs, xzbz});
}

std::string VoidingTest::range_row(const std::string& first) {
    return scalar("SELECT jdhm || '/' || kyzs || '/' || xzbz FROM QTYHXXFPHM "
                  "WHERE jddm = ? AND fpqshm = ?",
                  {kCode, first})
        .to_text("<none>");
}

void VoidingTest::add_invoice(const std::string& number, const std::string& fpbz,
                              const std::string& ghdw) {
    // Flag "2" stores a negative invoice, -100 and -17 giving -117, that points to kCode and
    // 00000001 in tpdm and tphm. Other flags store 100, 17 and 117 with both of those null.
    exec("INSERT INTO BDVORELTYFP (jddm, jdhm, jqbh, kprq, kpsj, ghdw, sfzhm, xhdwmc, nsrsbh, "
         "jshj, cjfy, zzsse, zzssl, kpr, fpbz, tpdm, tphm) VALUES (?, ?, '', "
         "'2024-03-01 00:00:00.000000', '2024-03-01 10:00:00.000000', ?, '220102198001011234', "
         "'长春汽车贸易有限公司', '220101123456789', ?, ?, ?, 0.17, '李开票', ?, ?, ?)",
         {kCode, number, ghdw, fpbz == "2" ? -117 : 117, fpbz == "2" ? -100 : 100,
          fpbz == "2" ? -17 : 17, fpbz, fpbz == "2" ? rt::Value(kCode) : rt::Value(),
          fpbz == "2" ? rt::Value("00000001") : rt::Value()});
}

std::vector<std::string> VoidingTest::log() {
    std::vector<std::string> out;
    rt::Statement s = host::sqlca().prepare(
        "SELECT code, operation, table_name, message, user_id, user_type FROM VORELLOG");
    while (s && s.step() == 0) {
        std::string line;
        for (int i = 0; i < 6; ++i)
            line += (i ? "|" : "") + (s.is_null(i) ? std::string("<null>") : std::string(s.text(i)));
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> VoidingTest::boxes() const { return vorel_test::box_lines(desk); }

bool VoidingTest::saw(const std::string& line) const { return vorel_test::saw(desk, line); }

void VoidingTest::exec(const std::string& sql, std::initializer_list<rt::Value> binds) {
    vorel_test::exec(sql, binds);
}

rt::Value VoidingTest::scalar(const std::string& sql, std::initializer_list<rt::Value> binds) {
    return vorel_test::scalar(sql, binds);
}

std::string VoidingTest::invoice(const std::string& number, const std::string& columns) {
    rt::Statement s = host::sqlca().prepare("SELECT " + columns + " FROM BDVORELTYFP WHERE jddm = ? AND jdhm = ?");
    // The function returns a string, so it cannot use an ASSERT macro; it records the failure and
    // returns.
    if (!s) {
        ADD_FAILURE() << columns << ": " << host::sqlca().sql_err_text();
        return "<none>";
    }
    s.bind_all(std::vector<rt::Value>{rt::Value(kCode), rt::Value(number)});
    const int rc = s.step();
    // Only -1 is an error. Another non-zero result means no such invoice, which a test may expect.
    if (rc == -1) ADD_FAILURE() << columns << ": " << host::sqlca().sql_err_text();
    if (rc != 0) return "<none>";
    // Each value as stored: the file's own text, integer or real; on the server a numeric
    // without the zeros its column's places add (117.00 is 117), a timestamp in the file's form.
    std::string out;
    for (int i = 0; i < s.column_count(); ++i) {
        const rt::Value v = s.raw_value(i);
        std::string t = v.to_text("<null>");
        // "117.00" becomes "117." and then "117", while "0.170" becomes "0.17". Text without a
        // point is left alone, or "100" would shrink to "1".
        if (v.type() == rt::Value::Type::Decimal && t.find('.') != std::string::npos) {
            t.erase(t.find_last_not_of('0') + 1);
            if (t.back() == '.') t.pop_back();
        }
        out += (i ? "|" : "") + t;
    }
    return out;
}

std::string ok_box(const std::string& title, const std::string& text, const std::string& icon) {
    return vorel_test::ok_box(title, text, icon);
}

std::string notice_line(const std::string& text) { return vorel_test::notice_line(text); }

}  // namespace voiding_test
