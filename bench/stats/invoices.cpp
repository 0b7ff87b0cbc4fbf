/*
 * Fills the invoice table with one parameterised statement, so each row follows from its position
 * alone and the same arguments give the same invoices. The statement numbers rows from 0 and
 * derives day, kind, price and linked invoice from that number; fill binds its parameters and
 * wraps it in a transaction. code_of and number_of repeat in C++ the two printf formulas of the
 * statement, so a change to either side must be made in both.
 */
#include "bench/stats/invoices.h"

#include <cstdio>

namespace bench_invoices {

namespace {

// ?1 count, ?2 first day "YYYY-MM-DD", ?3 days. For each i: o is the invoice whose amounts it
// carries (a negative invoice those of the one before it), c its price in cents.
constexpr const char* kFill = R"sql(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1),
g AS (
  SELECT i,
         CASE WHEN i % 50 = 49 THEN '2' WHEN i % 50 = 23 OR i % 500 = 223 THEN '1' ELSE '0' END AS f,
         date(?2, '+' || (i * ?3 / ?1) || ' days') AS d,
         5000000 + ((CASE WHEN i % 50 = 49 THEN i - 1 ELSE i END) * 2654435761) % 95000000 AS c
  FROM n)
INSERT INTO BDVORELTYFP (jddm, jdhm, jqbh, kprq, kpsj, skm, ghdw, sfzhm, xhdwmc, nsrsbh, zgswjg_mc,
    zgswjg_dm, dz, dh, khyh, zh, cpxh, cllx, hgzs, jkzmsh, cd, sjdh, fdjhm, cjhm, cjfy, zzssl, zzsse,
    jshj, bz, shdw, kpr, fpbz, zfrq, zfsj, zfr, tpdm, tphm, dw, xcrs)
SELECT printf('%012d', 144001100000 + i / 100000), printf('%08d', i % 100000 + 1), 'SK0001',
       d || ' 00:00:00.000000',
       d || printf(' %02d:%02d:%02d.%06d', 8 + i % 10, i % 60, i * 7 % 60, i * 7919 % 1000000),
       printf('%040d', i * 104729 % 1000000007),
       substr('张王李赵刘陈杨黄吴周徐孙马朱胡林郭何高罗', 1 + i % 20, 1) ||
           substr('伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平', 1 + i / 20 % 20, 1) ||
           CASE WHEN i % 3 = 0 THEN '汽车服务有限公司' ELSE '' END,
       printf('110101%012d', i * 7919 % 1000000000000), '北京市海淀区汽车销售有限公司',
       '110108700000123', '北京市海淀区国家税务局', '1110108', '北京市海淀区中关村大街1号',
       '010-62345678', '中国工商银行北京中关村支行', '0200001234567890123',
       substr('大众丰田本田日产别克福特现代起亚', 1 + i % 8 * 2, 2) || '牌SVW' || printf('%04d', i % 10000),
       '轿车', printf('WAC%012d', i), '', '上海', '', printf('EA%08d', i), printf('LSV%014d', i),
       CASE WHEN f = '1' AND i % 500 = 223 THEN NULL
            ELSE (CASE WHEN f = '2' THEN -c ELSE c END) / 100.0 END,
       CASE WHEN f = '1' AND i % 500 = 223 THEN NULL ELSE 0.13 END,
       CASE WHEN f = '1' AND i % 500 = 223 THEN NULL
            ELSE (CASE WHEN f = '2' THEN -1 ELSE 1 END) * (c * 13 / 100) / 100.0 END,
       CASE WHEN f = '1' AND i % 500 = 223 THEN NULL
            ELSE (CASE WHEN f = '2' THEN -1 ELSE 1 END) * (c + c * 13 / 100) / 100.0 END,
       '', '', substr('王开票李开票赵开票', 1 + i % 3 * 3, 3), f,
       CASE WHEN f = '1' THEN d || ' 00:00:00.000000' END,
       CASE WHEN f = '1' THEN d || ' 17:30:00.000000' END,
       CASE WHEN f = '1' THEN '王开票' END,
       CASE WHEN f = '2' THEN printf('%012d', 144001100000 + (i - 1) / 100000) END,
       CASE WHEN f = '2' THEN printf('%08d', (i - 1) % 100000 + 1) END,
       '辆', '5'
FROM g
)sql";

}  // namespace

std::string code_of(long n) {
    char s[16];
    // The form number starts again when the code steps: n = 99999 gives 144001100000 with
    // 00100000, n = 100000 gives 144001100001 with 00000001.
    std::snprintf(s, sizeof s, "%012ld", 144001100000L + n / 100000);
    return s;
}

std::string number_of(long n) {
    char s[16];
    std::snprintf(s, sizeof s, "%08ld", n % 100000 + 1);
    return s;
}

// The count must be at least 1, because the recursion emits row 0 before it compares with the
// count.
bool fill(rt::Transaction& db, long count, rt::DateTime first, int days, std::string* error) {
    const bool was_autocommit = db.autocommit();
    db.set_autocommit(false);
    // Integer division spreads the days: with 20,000 invoices over 3653 days, rows 0 to 5 fall on
    // day 0, row 6 on day 1 and row 19999 on day 3652, the last.
    bool ok = db.execute(kFill, {rt::Value(std::int64_t(count)), rt::Value(first.date_text()),
                                 rt::Value(std::int64_t(days))}) == rt::sql_ok;
    // A failed commit takes the same path as a failed insert.
    if (ok) ok = db.commit() == rt::sql_ok;
    if (!ok) {
        // The text is copied before the rollback, which is itself a database call and could
        // replace it.
        if (error) *error = db.sql_err_text();
        db.rollback();
    }
    // Success and failure both pass here, so the caller's connection gets its own mode back.
    db.set_autocommit(was_autocommit);
    return ok;
}

}  // namespace bench_invoices
