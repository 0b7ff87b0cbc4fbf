// make_invoice_db: a database file of the system with many generated invoices, for measuring
// the windows at the size of a long-used installation.
//
//   make_invoice_db FILE [COUNT [FIRST-DAY [DAYS]]]     default 1000000 2015-01-01 3653
//
// The file must not exist. It gets the system's tables and indexes, COUNT invoices spread
// evenly over DAYS days from FIRST-DAY (bench/stats/invoices.h), the seller and a number range
// in use after the generated codes, so that the issuing path can store on it. It has no user:
// the program's first start asks for one.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/stats/invoices.h"
#include "runtime/db/transaction.h"
#include "schema/schema.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: %s FILE [COUNT [FIRST-DAY [DAYS]]]\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const long count = argc > 2 ? std::atol(argv[2]) : 1'000'000;
    const std::optional<rt::DateTime> first = rt::DateTime::parse_date(argc > 3 ? argv[3] : "2015-01-01");
    const int days = argc > 4 ? std::atoi(argv[4]) : 3653;
    if (count <= 0 || !first || days <= 0) {
        std::fprintf(stderr, "%s: COUNT and DAYS must be positive, FIRST-DAY a date YYYY-MM-DD\n", argv[0]);
        return 2;
    }
    if (std::filesystem::exists(file)) {
        std::fprintf(stderr, "%s: %s exists; it is not overwritten\n", argv[0], file.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    rt::Transaction db;
    std::string error;
    if (!db.connect(file) || !schema::create_or_check(db, &error)) {
        std::fprintf(stderr, "%s: %s%s\n", argv[0], error.c_str(), db.sql_err_text().c_str());
        return 1;
    }
    if (!bench_invoices::fill(db, count, *first, days, &error)) {
        std::fprintf(stderr, "%s: the invoices: %s\n", argv[0], error.c_str());
        return 1;
    }
    // The seller and the range in use (the code after the generated ones). No user: the first
    // start asks for one.
    const std::string range_code = bench_invoices::code_of(count + 100'000);
    const struct {
        const char* sql;
        std::vector<rt::Value> binds;
    } rows[] = {
        {"INSERT INTO QTCYXXXHDW (nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl) "
         "VALUES ('110108700000123', '北京市海淀区汽车销售有限公司', '010-62345678', '0200001234567890123', "
         "'北京市海淀区中关村大街1号', '中国工商银行北京中关村支行', '1110108', '北京市海淀区国家税务局', 0.13)",
         {}},
        {"INSERT INTO QTYHXXFPHM (jddm, fpqshm, fpzzhm, jdhm, zzs, kyzs, xzbz) "
         "VALUES (?, '00000001', '00900000', '00000001', 900000, 900000, '1')",
         {rt::Value(range_code)}},
    };
    for (const auto& r : rows) {
        if (db.execute(r.sql, r.binds) != rt::sql_ok) {
            std::fprintf(stderr, "%s: %s\n", argv[0], db.sql_err_text().c_str());
            return 1;
        }
    }
    db.disconnect();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %ld invoices from %s over %d days, range %s in use; %.1f s, %.0f MB\n", file.c_str(), count,
                first->date_text().c_str(), days, range_code.c_str(), seconds,
                double(std::filesystem::file_size(file)) / (1024.0 * 1024.0));
    return 0;
}
