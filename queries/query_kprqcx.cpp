// w_vorel_kprqcx: invoices by issue date, from the start day to the end day, both whole days.
#include <cstdio>

#include "queries/query_simple.h"

namespace queries {

namespace dw = rt::dw;

dw::Definition d_vorel_kprqcx() {
    dw::Definition d = result_grid("d_vorel_kprqcx", {
        {"kprq", 270, 416},  {"jddm", 695, 471},  {"jdhm", 1175, 352}, {"jqbh", 4027, 672, "", false},
        {"sfzhm", 1536, 658}, {"cjfy", 2203, 448}, {"zzssl", 2661, 581}, {"zzsse", 3250, 379},
        {"jshj", 3639, 379}, {"fpbz", 4709, 270, "", false},
    });
    // Arguments are filled by position: query() hands retrieve the start bound first and the end
    // bound second, so this order and that call must change together.
    d.arguments = {{"adt_kprq_qs", dw::ArgType::DateTime}, {"adt_kprq_zz", dw::ArgType::DateTime}};
    // Both comparisons include their bound, so covering the end day in full depends on the upper
    // bound that query() takes from day_bounds, not on this clause.
    d.where = dw::all_of({dw::ge(dw::col("kprq"), dw::arg("adt_kprq_qs")),
                          dw::le(dw::col("kprq"), dw::arg("adt_kprq_zz"))});
    // By day as the index on kprq gives them, then as stored, on every engine.
    d.order = {"kprq"};
    return d;
}

w_vorel_kprqcx::w_vorel_kprqcx()
    : SimpleQueryWindow(class_name_text),
      st_3(*this, "st_3"),
      cb_exit(*this, "cb_exit"),
      st_explain(*this, "st_explain"),
      dw_show(*this, "dw_show"),
      cb_query(*this, "cb_query"),
      em_zzrq(*this, "em_zzrq"),
      st_2(*this, "st_2"),
      em_qsrq(*this, "em_qsrq"),
      st_1(*this, "st_1") {
    em_qsrq.set_mask("yyyy-mm-dd");
    style_input(em_qsrq, "请输入开票起始日期", 1312, 457);
    em_zzrq.set_mask("yyyy-mm-dd");
    style_input(em_zzrq, "请输入开票终止时间", 2158, 457);
    style_label(st_1, "请输入需要查询的发票信息：  起始日期：", 137, 1170);
    style_label(st_2, "终止日期：", 1842, 315);
    build_frame({.cb_query = cb_query, .cb_exit = cb_exit, .dw_show = dw_show,
                 .legend = st_explain, .caption = st_3, .inputs = {&em_qsrq, &em_zzrq},
                 .title = "开票日期查询", .grid = "d_vorel_kprqcx",
                 .grid_tag = "查看详细发票信息！", .exit_tag = "退出开票日期查询！"});
}

// The texts set here pass through the same checks as typed ones. On 2024-03-15 the fields hold
// 2024-03-01 and 2024-03-15; on the first of a month both hold the same day, which query()
// accepts.
void w_vorel_kprqcx::defaults() {
    const rt::DateTime today = rt::DateTime::today();
    em_qsrq.set_text(today.first_of_month().date_text());
    em_zzrq.set_text(today.date_text());
}

void w_vorel_kprqcx::query() {
    const std::string from_text = em_qsrq.text();
    const auto from = typed_date(from_text);
    if (!from) {
        criterion_error("请正确填写起始日期！");
        em_qsrq.SetFocus();
        return;
    }
    const std::string to_text = em_zzrq.text();
    const auto to = typed_date(to_text);
    if (!to) {
        criterion_error("请正确填写终止日期！");
        em_zzrq.SetFocus();
        return;
    }
    // Both texts have the mask's fixed form, so text order is date order.
    if (from_text > to_text) {
        // For example, "2024-03-10" is greater than "2024-03-09" at the first digit of the day.
        // Equal days pass and give a one-day query.
        criterion_error("起始日期不应该大于终止日期！");
        em_qsrq.SetFocus();
        return;
    }
    // Both optionals hold a value here, because an empty one has already returned above.
    const DayBounds days = day_bounds(*from, *to);
    retrieve({days.from, days.to});
}

}  // namespace queries
