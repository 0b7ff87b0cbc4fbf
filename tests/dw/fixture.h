// Small definitions over the real schema and an in-memory database for the data-window tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/db/transaction.h"
#include "runtime/dw/datawindow.h"
#include "runtime/dw/definition.h"
#include "schema/schema.h"

namespace dwtest {

// Registers the test definitions once:
//   t_ranges  grid over QTYHXXFPHM, all 7 columns, key jddm+fpqshm+fpzzhm, all updatable; rows
//             light blue when kyzs = 0, the check box of xzbz hidden then; compute_1 = getrow();
//             headings <col>_t in the header band.
//   t_buyers  grid over QTCYXXGHDW (sfzhm key, ghdw), both updatable.
//   t_buyers_note  t_buyers with a third, external column note (password(20), tab order 30).
//   t_ghdw    drop-down list over QTCYXXGHDW: compute_1 = pad_right(sfzhm, 21) + ghdw.
//   t_entry   free form over BDVORELTYFP with a few columns, tab orders and edit styles.
//   t_query   grid over BDVORELTYFP: kprq day range, jddm LIKE, (fpbz = :f OR :f = '9').
void register_definitions();

constexpr rt::dw::Color kLightBlue = rt::dw::rgb(184, 213, 243);

class DwTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement that must succeed.
    void exec(const std::string& sql, std::initializer_list<rt::Value> binds = {});
    // One value of a single-row SELECT, or null.
    rt::Value scalar(const std::string& sql, std::initializer_list<rt::Value> binds = {});
    long count(const std::string& table);
    void add_range(const std::string& jddm, const std::string& from, const std::string& to,
                   const std::string& next, long left, const std::string& flag);
    void add_buyer(const std::string& sfzhm, const std::string& ghdw);
    void add_invoice(const std::string& jddm, const std::string& jdhm, const std::string& kprq,
                     const rt::Value& fpbz, const rt::Value& jshj = rt::Value());

    rt::Transaction db;
};

// Records what the events of a data window were raised with.
struct EventLog {
    std::vector<std::string> lines;
    void attach(rt::DataWindow& dw);
    long count(const std::string& prefix) const;
};

}  // namespace dwtest
