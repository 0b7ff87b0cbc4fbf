// w_vorel_fpdmcx: invoices by code and number. An empty field places no condition on its column;
// a given code must be the full 12 digits and a given number the full 8.
#include "queries/query_simple.h"

#include "host/functions.h"
#include "runtime/text/strings.h"

namespace queries {

namespace dw = rt::dw;

// jqbh and fpbz sit to the right of the last visible heading (jshj ends at 3611 + 379 = 3990) and
// have hidden headings. fpbz must stay in the list even so: the row colours and the invoice key
// both read it.
dw::Definition d_vorel_fpdmcx() {
    dw::Definition d = result_grid("d_vorel_fpdmcx", {
        {"kprq", 270, 384},  {"jddm", 663, 544},  {"jdhm", 1216, 352}, {"jqbh", 4000, 672, "", false},
        {"sfzhm", 1577, 658}, {"cjfy", 2245, 407}, {"zzssl", 2661, 553}, {"zzsse", 3223, 379},
        {"jshj", 3611, 379}, {"fpbz", 4681, 233, "", false},
    });
    // The arguments are matched by position, so this order must be the one in which query() passes
    // its patterns.
    d.arguments = {{"as_jddm", dw::ArgType::Text}, {"as_jdhm", dw::ArgType::Text}};
    d.where = dw::all_of({dw::like(dw::col("jddm"), dw::arg("as_jddm")),
                          dw::like(dw::col("jdhm"), dw::arg("as_jdhm"))});
    return d;
}

w_vorel_fpdmcx::w_vorel_fpdmcx()
    : SimpleQueryWindow(class_name_text),
      cb_exit(*this, "cb_exit"),
      st_watch(*this, "st_watch"),
      st_explain(*this, "st_explain"),
      dw_show(*this, "dw_show"),
      cb_query(*this, "cb_query"),
      em_fphm(*this, "em_fphm"),
      st_2(*this, "st_2"),
      em_fpdm(*this, "em_fpdm"),
      st_1(*this, "st_1") {
    // Twelve places here and eight below match the widths that query() demands. The mask alone
    // does not ensure a full entry, hence the checks there.
    em_fpdm.set_mask("############");
    style_input(em_fpdm, "请输入12位数字的发票代码！", 1312, 457);
    em_fphm.set_mask("########");
    style_input(em_fphm, "请输入8位数字的发票号码！", 2158, 457);
    style_label(st_1, "请输入需要查询的发票信息：  发票代码：", 137, 1170);
    style_label(st_2, "发票号码：", 1842, 315);
    // The order of the inputs sets the focus and the Enter chain: code, then number, then the
    // query button. It also gives the tab orders 10 and 20, with 30 for the button.
    build_frame({.cb_query = cb_query, .cb_exit = cb_exit, .dw_show = dw_show,
                 .legend = st_watch, .caption = st_explain, .inputs = {&em_fpdm, &em_fphm},
                 .title = "发票号码查询", .grid = "d_vorel_fpdmcx",
                 .grid_tag = "查看发票详细信息！", .exit_tag = "退出发票代码查询！"});
}

void w_vorel_fpdmcx::query() {
    const std::string code = em_fpdm.text();
    const std::string number = em_fphm.text();
    // An empty code skips the check, while "12345" is refused for its width of 5. The first bad
    // field ends the query, so only one message appears and the focus lands on the field to
    // correct.
    if (!code.empty() && (!host::f_isfphm(code) || rt::gbk_width(code) != 12)) {
        criterion_error("机打代码是固定长度的１２位数字！");
        em_fpdm.SetFocus();
        return;
    }
    if (!number.empty() && (!host::f_isfphm(number) || rt::gbk_width(number) != 8)) {
        criterion_error("机打号码是固定长度的８位数字！");
        em_fphm.SetFocus();
        return;
    }
    // With both fields empty each pattern is "%", and the query returns all invoices whose code
    // and number are not null.
    retrieve({like_pattern(code), like_pattern(number)});
}

}  // namespace queries
