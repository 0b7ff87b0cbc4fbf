// The list and backup windows on a fresh in-memory database, a headless desktop, a fixed clock
// and a temporary folder; a stand-in please-wait window that records its opening and closing;
// helpers to store invoices and read files back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/text/value.h"
#include "runtime/ui/headless_desktop.h"

namespace lxtest {

inline constexpr const char* kSeller = "220101123456789";  // 15 characters
inline constexpr const char* kOffice = "220101001";        // 9 characters
inline constexpr const char* kCode = "122010800111";

// One stored invoice: the columns a test cares about; the rest stay null.
struct Invoice {
    std::string jdhm;
    std::string kprq;  // "YYYY-MM-DD"
    std::string kpsj;  // "YYYY-MM-DD HH:MM:SS.ffffff"
    std::string fpbz = "0";
    rt::Value jshj = rt::Value("117000.00");
    rt::Value nsrsbh = rt::Value(kSeller);
    rt::Value zgswjg_dm = rt::Value(kOffice);
    rt::Value xhdwmc = rt::Value("长春汽车贸易有限公司");
    rt::Value sfzhm = rt::Value("220102197505051111");
    rt::Value ghdw = rt::Value("张三");
    std::string jddm = kCode;
};

class ListTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    void exec(const std::string& sql, std::initializer_list<rt::Value> binds = {});
    rt::Value scalar(const std::string& sql, std::initializer_list<rt::Value> binds = {});
    void add_seller(const std::string& nsrsbh = kSeller, const std::string& office = kOffice);
    void store(const Invoice& inv);

    // The transcript lines starting with "box ", without that word.
    std::vector<std::string> boxes() const;
    bool saw(const std::string& line) const;

    static std::string read_file(const std::filesystem::path& p);

    rt::ui::HeadlessDesktop desk;
    std::filesystem::path folder;  // a fresh empty folder
};

// "提示信息 | TEXT | question | OK | OK (default)".
std::string notice(const std::string& text, const std::string& title = "提示信息");

}  // namespace lxtest
