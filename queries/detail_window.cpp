// The detail window: opening on invoice_key, the face of the invoice's flag, the stamp of the
// reprint form, and the reprint.
#include "queries/detail_window.h"

#include <memory>

#include "host/functions.h"
#include "host/globals.h"
#include "issuing/entry_behaviours.h"
#include "issuing/invoice_form.h"
#include "runtime/db/transaction.h"
#include "runtime/print/print.h"
#include "runtime/text/strings.h"
#include "runtime/ui/desktop.h"

using rt::ui::Buttons;
using rt::ui::Icon;
using OptText = std::optional<std::string>;

namespace queries {

// The length test comes first because the cuts below assume 1 + 12 + 8 = 21 bytes. A null
// parameter, which invoice_key yields for a row with a null part, ends here too, so open() has a
// single failure to handle.
std::optional<InvoiceKey> parse_invoice_key(const OptText& parm) {
    if (!parm || parm->size() != 21) return std::nullopt;
    // The bytes are read as unsigned char; as a signed char, a byte of 0x80 or more would be
    // negative and slip past the comparison.
    for (unsigned char c : *parm)
        if (c >= 0x80) return std::nullopt;
    // For "0" + "123456789012" + "12345678" the cuts start at 0, 1 and 13 and give those three
    // parts back. Leading zeros survive because the parts stay text.
    return InvoiceKey{parm->substr(0, 1), parm->substr(1, 12), parm->substr(13, 8)};
}

std::string_view detail_layout_for(std::string_view fpbz) {
    if (fpbz == "2") return negative_layout_name;
    if (fpbz == "1") return void_layout_name;
    return normal_layout_name;
}

// A refused definition does not stop the loop: its name and error are added as one line to the
// result, and the remaining definitions, the window class and the print handler are still
// registered.
std::string register_detail() {
    std::string refused;
    for (rt::dw::Definition& d : detail_definitions()) {
        // The name is copied before the definition is moved into the registry, because it is still
        // needed for the error line afterwards.
        const std::string name = d.name;
        const std::string error = rt::dw::registry().add(std::move(d));
        if (!error.empty()) refused += name + ": " + error + "\n";
    }
    // The class is registered under the same text that the query grids pass to Open as
    // detail_class; the two constants must stay equal.
    rt::ui::windows().add(w_vorel_cxfpmx::class_name_text,
                          [] { return std::make_unique<w_vorel_cxfpmx>(); });
    // The reprint goes through the print library.
    rt::print::install_print_handler();
    return refused;
}

}  // namespace queries

namespace {

// Both buttons share one size, so only the place differs. The tag matters beyond this call: open()
// hands it to the tooltip as its text.
void setup_button(rt::ui::Button& b, const char* text, const char* tag, int tab, int x, int y) {
    b.set_text(text);
    b.set_tag(tag);
    b.set_tab_order(tab);
    b.set_geometry(x, y, 340, 96);
}

void notice(const char* text) { rt::ui::MessageBox("提示信息", text, Icon::Question, Buttons::OK, 1); }

}  // namespace

// Members are built in the order the header declares them, whatever the order of this list.
// m_values gets no parent window, unlike the controls above it: it only holds values.
w_vorel_cxfpmx::w_vorel_cxfpmx()
    : rt::ui::Window(class_name_text),
      dw_print(*this, "dw_print"),
      cb_exit(*this, "cb_exit"),
      cb_print(*this, "cb_print"),
      dw_show(*this, "dw_show"),
      m_values("dw_values") {
    set_title(" 发票明细");
    set_control_menu(true);
    set_geometry(0, 0, 4114, 2500);

    dw_print.set_geometry(3700, 40, 200, 100);
    dw_print.set_visible(false);
    dw_print.SetDataObject(queries::reprint_form_name);
    // m_values uses the form of the issuing window, not the reprint form, because the issuing
    // write function fills it and expects that form's columns.
    m_values.SetDataObject(issuing::invoice_form_name);

    dw_show.set_geometry(20, 20, 3620, 2360);
    dw_show.set_tab_order(10);
    // The normal layout is only a starting point; open() replaces it once the flag in the key is
    // known.
    dw_show.SetDataObject(queries::normal_layout_name);

    setup_button(cb_print, "补打[&P]", "打印机动车销售发票明细！", 20, 3700, 1980);
    setup_button(cb_exit, "返回[&X]", "返回发票查询！", 30, 3700, 2140);

    cb_print.clicked = [this] { cb_print_clicked(); };
    cb_exit.clicked = [this] { cb_exit_clicked(); };
    // Both buttons pass their mouse moves to the one tooltip object of the window, which open()
    // loads with their tags.
    for (rt::ui::Button* b : {&cb_print, &cb_exit})
        b->ue_mousemove = [this](rt::ui::Control& c) { issuing::tooltip_relay(iuo_tooltip, c); };
}

void w_vorel_cxfpmx::open() {
    SetRedraw(false);
    // Every early end leaves an empty face: there is nothing to reprint.
    auto nothing_shown = [this] { cb_print.set_enabled(false); };
    // If the window cannot be placed, open() ends before any tooltip is added or any row is read,
    // and only the reprint button is switched off.
    if (!rt::ui::place_window_or_report(*this)) return nothing_shown();

    iuo_tooltip.of_addtool(cb_print, cb_print.tag(), 0);
    iuo_tooltip.of_addtool(cb_exit, cb_exit.tag(), 0);

    const std::optional<queries::InvoiceKey> key = queries::parse_invoice_key(rt::ui::message().StringParm);
    if (!key) return nothing_shown();
    sr_fpbz = key->fpbz;
    sr_jddm = key->jddm;
    sr_jdhm = key->jdhm;

    // The layout is set before the transaction and the retrieval, so the row is read through the
    // definition that fits the flag. The flag itself is not a retrieval argument: only code and
    // number select the invoice.
    dw_show.SetDataObject(queries::detail_layout_for(sr_fpbz));
    rt::Transaction& sqlca = host::sqlca();
    dw_show.SetTransObject(sqlca);
    dw_print.SetTransObject(sqlca);

    dw_show.Reset();
    const long n = dw_show.Retrieve(sr_jddm, sr_jdhm);
    // Below 1 covers both no row and a negative result from a failed retrieval. In either case the
    // heading texts and the stamp are left untouched.
    if (n < 1) return nothing_shown();

    dw_show.SetObjectText("t_fpdm", sr_jddm);
    dw_show.SetObjectText("t_fphm", sr_jdhm);
    // The key's flag shows the void mark; the stored flag decides the stamp and the reprint.
    dw_show.Modify(sr_fpbz == "1" ? "t_fpbz.Visible=1" : "t_fpbz.Visible=0");
    // The two flags can differ. With "0" in the key and "1" now stored, the layout is the normal
    // one and the void mark stays hidden, yet the stamp reads "作废" and no reprint is possible. A
    // null stored flag does not equal "1" and so counts as reprintable.
    if (dw_show.GetItemString(n, "fpbz") == OptText("1")) {
        dw_print.SetObjectText("t_bd", "作废");
        cb_print.set_enabled(false);
    } else {
        dw_print.SetObjectText("t_bd", "补打");
        cb_print.set_enabled(true);
    }
    // The whole layout is disabled, which keeps the shown invoice read only; the reprint button is
    // a separate control and is not affected.
    dw_show.set_enabled(false);
}

void w_vorel_cxfpmx::cb_print_clicked() {
    // Any answer but yes leaves before the reprint form is touched.
    if (rt::ui::MessageBox("提示信息", "是否打印？", Icon::Question, Buttons::YesNo, 2) != rt::ui::answer::yes)
        return;
    // The form is rebuilt at each attempt, so a try after a cancelled dialog or a failed print
    // starts from the shown row again and not from leftovers.
    if (!wf_vorel_write_data()) return;
    // A 0 from the printer dialog ends the reprint without a message and leaves the button
    // enabled, so the user can try again.
    if (host::f_printer_setup(dw_print, true) == 0) return;
    // Only a result of 1 counts as printed. It disables the button until the window is opened
    // again, while a failure keeps it enabled for another try.
    if (dw_print.Print() == 1) {
        notice("发票补打成功！");
        cb_print.set_enabled(false);
    } else {
        notice("发票补打失败！");
    }
}

bool w_vorel_cxfpmx::wf_vorel_write_data() {
    dw_show.AcceptText();
    dw_print.AcceptText();
    // The current row of dw_show is the source, and below 1 there is none. The check stands before
    // the Reset further down, so a refusal leaves the old content of dw_print alone.
    const long source = dw_show.GetRow();
    if (source < 1) return false;

    // The print form of the issuing window applies every value rule to the shown row; this
    // form takes its values column by column (the whole date is its `year`).
    ::wf_vorel_write_data(dw_show, source, m_values);
    // Emptying the form first keeps it at one row; without it, each further attempt would add
    // another row and print them all.
    dw_print.Reset();
    const long target = dw_print.InsertRow(0);
    // Reads row 1 of m_values, so it may run only after the issuing write function has filled it.
    // The value passes as it is, with its type and any null.
    auto copy = [&](std::string_view column, std::string_view from) {
        dw_print.SetItem(target, column, m_values.GetItem(1, from));
    };
    // Reads the shown row directly, not m_values. A null becomes an empty text, so the fitting
    // routines and the head texts get a text in every case.
    auto text_of = [&](std::string_view column) {
        const OptText v = dw_show.GetItemString(source, column);
        return v ? rt::trim(*v) : std::string();
    };
    // A fitted field: its routine sets the box on this form and gives the text to store.
    using Fitting = std::string (w_vorel_cxfpmx::*)(const OptText&);
    // The routine runs while the argument is being worked out, so the box on dw_print is already
    // set when its text is stored in the column.
    auto fit = [&](std::string_view column, Fitting routine) {
        dw_print.SetItem(target, column, rt::Value((this->*routine)(text_of(column))));
    };

    // The only copy here whose source and target names differ; the others read the column of the
    // same name.
    copy("kprq", "year");
    copy("jddm", "jddm");
    // Code and number go out twice: as column values of the row and as head texts, which are
    // objects of the form and not part of its data.
    dw_print.SetObjectText("t_fpdm", text_of("jddm"));
    copy("jdhm", "jdhm");
    dw_print.SetObjectText("t_fphm", text_of("jdhm"));
    fit("ghdw", &w_vorel_cxfpmx::wf_vorel_change_ghdw_height);
    copy("sfzhm", "sfzhm");
    copy("cllx", "cllx");
    fit("cpxh", &w_vorel_cxfpmx::wf_vorel_change_cpxh_height);
    fit("cd", &w_vorel_cxfpmx::wf_vorel_change_cd_height);
    copy("hgzs", "hgzs");
    fit("jkzmsh", &w_vorel_cxfpmx::wf_vorel_change_jkzmsh_height);
    fit("sjdh", &w_vorel_cxfpmx::wf_vorel_change_sjdh_height);
    fit("fdjhm", &w_vorel_cxfpmx::wf_vorel_change_fdjhm_height);
    copy("cjhm", "cjhm");
    copy("jshj_x", "jshj_x");
    copy("jshj_d", "jshj_d");
    fit("xhdwmc", &w_vorel_cxfpmx::wf_vorel_change_xhdw_height);
    // These columns need neither a fitted box nor another source name, so one loop serves them.
    for (const char* column : {"nsrsbh", "dh", "zh"}) copy(column, column);
    fit("dz", &w_vorel_cxfpmx::wf_vorel_change_dz_height);
    fit("khyh", &w_vorel_cxfpmx::wf_vorel_change_khyh_height);
    for (const char* column : {"dw", "xcrs", "zzssl", "cjfy", "zzsse"}) copy(column, column);
    fit("zgswjg_mc", &w_vorel_cxfpmx::wf_vorel_change_zgswjgmc_height);
    copy("zgswjg_dm", "zgswjg_dm");
    copy("kpr", "kpr");
    return true;
}

// This and the wrappers below bind the shared fitting functions to dw_print, which gives them the
// one-argument shape that `fit` needs. The leading :: is required: inside the class the member's
// own name hides the free function.
std::string w_vorel_cxfpmx::wf_vorel_change_ghdw_height(const OptText& as_data) { return ::wf_vorel_change_ghdw_height(dw_print, as_data); }
std::string w_vorel_cxfpmx::wf_vorel_change_dz_height(const OptText& as_data) { return ::wf_vorel_change_dz_height(dw_print, as_data); }
std::string w_vorel_cxfpmx::wf_vorel_change_xhdw_height(const OptText& as_data) { return ::wf_vorel_change_xhdw_height(dw_print, as_data); }
std::string w_vorel_cxfpmx::wf_vorel_change_zgswjgmc_height(const OptText& as_data) { return ::wf_vorel_change_zgswjgmc_height(dw_print, as_data); }
std::string w_vorel_cxfpmx::wf_vorel_change_cpxh_height(const OptText& as_data) { return ::wf_vorel_change_cpxh_height(dw_print, as_data); }
std::string w_vorel_cxfpmx::wf_vorel_change_fdjhm_height(const OptText& as_data) { return ::wf_vorel_change_fdjhm_height(dw_print, as_data); }
std::string w_vorel_cxfpmx::wf_vorel_change_sjdh_height(const OptText& as_data) { return ::wf_vorel_change_sjdh_height(dw_print, as_data); }
std::string w_vorel_cxfpmx::wf_vorel_change_jkzmsh_height(const OptText& as_data) { return ::wf_vorel_change_jkzmsh_height(dw_print, as_data); }
std::string w_vorel_cxfpmx::wf_vorel_change_cd_height(const OptText& as_data) { return ::wf_vorel_change_cd_height(dw_print, as_data); }
std::string w_vorel_cxfpmx::wf_vorel_change_khyh_height(const OptText& as_data) { return ::wf_vorel_change_khyh_height(dw_print, as_data); }
