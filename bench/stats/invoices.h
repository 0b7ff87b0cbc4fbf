// Generated invoices for the benchmarks and the large test database: one INSERT ... SELECT over a
// recursive count, run through the system's own connection (so the table's width checks apply).
#pragma once

#include <string>

#include "runtime/db/transaction.h"
#include "runtime/text/datetime.h"

namespace bench_invoices {

// Adds `count` invoices issued over `days` days from `first` on, in issue order (the day
// grows with the number), in one transaction. Every 50th invoice is the negative invoice of
// the one before it (linked by tpdm/tphm, amounts negated), every 50th another one is void,
// every 500th a voided blank form with no amounts; the rest are normal. Codes change every
// 100,000 forms. False with the database's error text in `error` when a statement failed
// (nothing is kept then).
bool fill(rt::Transaction& db, long count, rt::DateTime first, int days, std::string* error);

// The code and number of the n-th generated invoice (from 0).
std::string code_of(long n);
std::string number_of(long n);

}  // namespace bench_invoices
