// w_vorel_kprcx: invoices whose issuer name contains the typed text (trimmed; empty: every
// invoice that has an issuer name).
#include "queries/query_simple.h"

#include "runtime/text/strings.h"

namespace queries {

namespace dw = rt::dw;

dw::Definition d_vorel_kprcx() {
    dw::Definition d = result_grid("d_vorel_kprcx", {
        {"kpr", 1554, 402},  {"kprq", 270, 416},  {"jddm", 695, 489},  {"jdhm", 1193, 352},
        {"jqbh", 4334, 672, "", false}, {"sfzhm", 1966, 672}, {"cjfy", 2647, 379},
        {"zzssl", 3035, 512}, {"zzsse", 3557, 379}, {"jshj", 3945, 379},
        {"fpbz", 5015, 160, "", false},
    });
    d.arguments = {{"as_kpr", dw::ArgType::Text}};
    d.where = dw::like(dw::col("kpr"), dw::arg("as_kpr"));
    return d;
}

w_vorel_kprcx::w_vorel_kprcx()
    : SimpleQueryWindow(class_name_text),
      st_3(*this, "st_3"),
      cb_exit(*this, "cb_exit"),
      st_2(*this, "st_2"),
      dw_show(*this, "dw_show"),
      cb_query(*this, "cb_query"),
      sle_kpr(*this, "sle_kpr"),
      st_1(*this, "st_1") {
    sle_kpr.set_limit(20);
    style_input(sle_kpr, "请输入开票人名称！", 1435, 631);
    style_label(st_1, "请输入需要查询的发票信息：       开票人：", 137, 1248);
    build_frame({.cb_query = cb_query, .cb_exit = cb_exit, .dw_show = dw_show,
                 .legend = st_2, .caption = st_3, .inputs = {&sle_kpr},
                 .title = "开票人查询", .grid = "d_vorel_kprcx",
                 .grid_tag = "查看发票详细信息！", .exit_tag = "退出开票人查询！"});
}

void w_vorel_kprcx::query() {
    // The field's limit normally keeps a longer text out; the query checks again.
    if (rt::gbk_width(sle_kpr.text()) > 20) {
        criterion_error("开票人名称不应该超过20位字符！");
        sle_kpr.SetFocus();
        return;
    }
    retrieve({like_pattern(rt::trim(sle_kpr.text()))});
}

}  // namespace queries
