// w_vorel_zhcx, "组合查询": the combined invoice query. A one-row query form with nine criteria
// (issue-day range, code, number range, buyer, seller, issuer, flag), the count of invoices found,
// the result grid with its heading sort and detail hand-over, and the print of the grid.
//
// The criteria are checked and normalised by zhcx_criteria, apart from the window, so that the
// rules can be read (and tested) in one place.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/tooltip.h"
#include "queries/query_frame.h"

namespace queries {

// ---- The criteria --------------------------------------------------------------------------------

// The form's row as read: kpsj holds the END of the day range, jdhm the first and jqbh the last
// number of the number range.
struct ZhcxForm {
    std::optional<rt::DateTime> kprq, kpsj;
    std::optional<std::string> jddm, jdhm, jqbh, sfzhm, nsrsbh, kpr, fpbz;
};

// A criterion refused: the message and the form column that gets the cursor.
struct ZhcxRefusal {
    std::string column;
    std::string message;
};

// A query that passed every check: the values written back into the form and the nine
// retrieval arguments.
struct ZhcxCriteria {
    // Written back.
    rt::DateTime first_day, last_day;        // at 00:00
    std::string first_number, last_number;   // defaults 00000001 / 99999999
    std::optional<std::string> kpr;          // trimmed; null only when no name was to be had
    std::optional<std::string> sfzhm, nsrsbh;  // in capitals; null: not written back (empty)

    // Arguments, in the definition's order.
    DayBounds days;
    std::string jddm_pattern, fpbz, sfzhm_pattern, nsrsbh_pattern, kpr_pattern;
    std::vector<rt::Value> arguments() const;
};

// The checks in their order (first failure only), the defaults and the patterns. A null issuer
// becomes `logged_in_name` (gs_yh_mc).
std::variant<ZhcxCriteria, ZhcxRefusal> zhcx_criteria(
    const ZhcxForm& form, const std::optional<std::string>& logged_in_name);

// ---- The window ----------------------------------------------------------------------------------

class w_vorel_zhcx : public rt::ui::Window {
public:
    static constexpr const char* class_name_text = "w_vorel_zhcx";
    w_vorel_zhcx();

    // Controls, in creation order.
    rt::ui::Button cb_print;
    rt::ui::StaticText st_3;       // caption of the grid
    rt::ui::StaticText st_2;       // caption of the form
    rt::ui::StaticText st_1;       // the colour legend
    rt::ui::StaticText st_result;  // invoices found
    rt::ui::Button cb_exit;
    rt::ui::Button cb_query;
    rt::DataWindow dw_show;   // d_vorel_zhcx
    rt::DataWindow dw_query;  // d_vorel_zhcxtj, one row
    rt::ui::GroupBox gb_1;
    rt::ui::GroupBox gb_2;

    // Instance variables.
    host::uo_tooltip iuo_tooltip;
    int ii_id_query = 0;
    std::string is_colname;
    std::string is_clickedtitle;
    int ii_sorttype = 1;

    void open() override;
    int closequery() override;

    void cb_query_clicked();
    void cb_print_clicked();

private:
    void dw_query_mousemove(const rt::DwObject& object);
};

// The query form d_vorel_zhcxtj, the issuer list d_vorel_zhcx_kpr and the grid d_vorel_zhcx.
std::vector<rt::dw::Definition> zhcx_definitions();

}  // namespace queries
