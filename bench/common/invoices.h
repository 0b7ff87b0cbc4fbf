// The invoices the benchmarks work on, and the raw engine's way of storing them: one
// deterministic sequence of rows of the 39-column table BDVORELTYFP (random buyers, amounts,
// dates with microseconds, a few void and negative invoices), the same every run.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/text/datetime.h"
#include "runtime/text/decimal.h"
#include "runtime/text/value.h"
#include "schema/schema.h"

namespace bench {

using rt::DateTime;
using rt::Decimal;
using rt::Value;

inline const schema::Table& invoice_table() {
    const schema::Table* t = schema::find_table(schema::invoice_table);
    if (!t) throw std::runtime_error("no invoice table in the schema");
    return *t;
}

inline int column_of(std::string_view name) { return invoice_table().index_of(name); }

inline std::string digits(std::mt19937& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('0' + rng() % 10);
    return s;
}

inline std::string chinese(std::mt19937& rng, int min_chars, int max_chars) {
    static const char* pool[] = {"北", "京", "上", "海", "汽", "车", "销", "售", "有", "限", "公",
                                 "司", "张", "王", "李", "赵", "刘", "陈", "杨", "黄", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "林", "郭", "何", "高", "罗"};
    int n = min_chars + int(rng() % unsigned(max_chars - min_chars + 1));
    std::string s;
    for (int i = 0; i < n; ++i) s += pool[rng() % std::size(pool)];
    return s;
}

// The invoices, one after another, as the engine holds them (texts, Decimals at their scales,
// DateTimes); the same sequence every time.
class InvoiceMaker {
public:
    std::vector<Value> next() {
        const long i = m_i++;
        std::mt19937& rng = m_rng;
        std::vector<Value> r(invoice_table().columns.size());
        auto set = [&](std::string_view name, Value v) { r[std::size_t(column_of(name))] = std::move(v); };
        char code[24], number[24];
        std::snprintf(code, sizeof code, "%012ld", 110024000000L + i / 10000);
        std::snprintf(number, sizeof number, "%08ld", i % 10000 + 1);
        const int flag = int(rng() % 20) == 0 ? 1 : int(rng() % 20) == 0 ? 2 : 0;
        const DateTime day = start.add_days(int(i % 366));
        const std::int64_t price = (1'000'000 + std::int64_t(rng() % 99'000'000)) * (flag == 2 ? -1 : 1);
        const Decimal cjfy(price, 2);
        const Decimal zzsse = Decimal::from_double(cjfy.to_double() * 0.17, 2);
        set("jddm", Value(code));
        set("jdhm", Value(number));
        set("jqbh", Value(""));
        set("kprq", Value(day));
        set("kpsj", Value(day.add_microseconds(std::int64_t(rng() % 86'400'000'000ULL))));
        set("ghdw", Value(chinese(rng, 2, 20)));
        set("sfzhm", Value(digits(rng, 18)));
        set("xhdwmc", Value("北京市海淀区汽车销售有限公司"));
        set("nsrsbh", Value("110108" + digits(rng, 9)));
        set("zgswjg_mc", Value("北京市海淀区国家税务局"));
        set("zgswjg_dm", Value("1110108"));
        set("dz", Value("北京市海淀区中关村大街1号"));
        set("dh", Value("010-62345678"));
        set("khyh", Value("中国工商银行北京中关村支行"));
        set("zh", Value("0200" + digits(rng, 15)));
        set("cpxh", Value(chinese(rng, 2, 6) + "牌SVW" + digits(rng, 4)));
        set("cllx", Value("轿车"));
        set("hgzs", Value("WAC" + digits(rng, 12)));
        set("cd", Value(chinese(rng, 2, 4)));
        set("fdjhm", Value(digits(rng, 10)));
        set("cjhm", Value("LSV" + digits(rng, 14)));
        set("cjfy", Value(cjfy));
        set("zzssl", Value(Decimal(17000, 5)));
        set("zzsse", Value(zzsse));
        set("jshj", Value(cjfy + zzsse));
        if (rng() % 4 == 0) set("bz", Value(chinese(rng, 4, 30)));
        set("kpr", Value(chinese(rng, 2, 3)));
        set("fpbz", Value(std::to_string(flag)));
        if (flag == 1) {
            set("zfrq", Value(day.add_days(3)));
            set("zfsj", Value(day.add_days(3).add_microseconds(36'000'000'123LL)));
            set("zfr", Value(chinese(rng, 2, 3)));
        }
        if (flag == 2) {
            set("tpdm", Value(code));
            set("tphm", Value(number));
        }
        set("dw", Value("1.5"));
        set("xcrs", Value("5"));
        return r;
    }

private:
    std::mt19937 m_rng{20240229};
    long m_i = 0;
    const DateTime start = *DateTime::make(2024, 1, 1);
};

// A row as a hand-written program would bind it: DateTimes as their stored text, Decimals as
// numbers (integral ones as integers, as the engine stores them).
inline std::vector<Value> raw_form(const std::vector<Value>& r) {
    std::vector<Value> o;
    o.reserve(r.size());
    for (const Value& v : r) {
        if (v.type() == Value::Type::DateTime) o.emplace_back(v.datetime().db_text());
        else if (v.type() == Value::Type::Decimal && v.decimal().rescaled(0) != v.decimal())
            o.emplace_back(v.decimal().to_double());
        else if (v.type() == Value::Type::Decimal)
            o.emplace_back(static_cast<long long>(v.decimal().rescaled(0).mantissa()));
        else o.push_back(v);
    }
    return o;
}

inline std::string column_list() {
    std::string s;
    for (const auto& c : invoice_table().columns) {
        if (!s.empty()) s += ", ";
        s += c.name;
    }
    return s;
}

inline std::string insert_sql() {
    std::string q;
    for (std::size_t i = 0; i < invoice_table().columns.size(); ++i) q += i ? ", ?" : "?";
    return "INSERT INTO BDVORELTYFP (" + column_list() + ") VALUES (" + q + ")";
}

// ---- The raw engine -----------------------------------------------------------------------------

inline sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return st;
}

inline void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

inline void raw_bind(sqlite3_stmt* st, const std::vector<Value>& r) {
    for (int i = 0; i < int(r.size()); ++i) {
        const Value& v = r[std::size_t(i)];
        switch (v.type()) {
        case Value::Type::Null: sqlite3_bind_null(st, i + 1); break;
        case Value::Type::Text:
            sqlite3_bind_text(st, i + 1, v.text().data(), int(v.text().size()), SQLITE_STATIC);
            break;
        case Value::Type::Integer: sqlite3_bind_int64(st, i + 1, v.integer()); break;
        case Value::Type::Double: sqlite3_bind_double(st, i + 1, v.real()); break;
        default: throw std::runtime_error("unexpected value in raw rows");
        }
    }
}

inline void raw_step(sqlite3* db, sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(st);
}

}  // namespace bench
