/*
 * Gives a script interpreter the commands that operate windows on a headless desktop and report
 * what they show. A command looks up its control in the active window, checks that the step is
 * possible, then drives the control through its own methods; a check that does not hold ends in
 * c.fail, which the helpers rely on not to return. The Driver connects the desktop's callbacks to
 * the interpreter, installs that desktop for its own lifetime and puts the earlier one back at the
 * end. Prints come back through a hook and are written as numbered files in the print folder.
 */
#include "runtime/script/driver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <system_error>

#include "runtime/dw/datawindow.h"
#include "runtime/io/atomic_file.h"
#include "runtime/print/document.h"
#include "runtime/script/interpreter.h"
#include "runtime/text/datetime.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

namespace rt::script {

namespace fs = std::filesystem;
using ui::Control;
using ui::Kind;
using ui::Window;

namespace {

// One writer shared by all drivers, created on first use. As long as it is empty, write_print
// produces the listing alone.
PdfWriter& pdf_writer() {
    static PdfWriter writer;
    return writer;
}

// ---- Finding what a command names ---------------------------------------------------------------

Window& active(const Call& c) {
    // Looked up afresh by each command, since the command before may have opened or closed a
    // window. The pointer is dereferenced right after the check, so c.fail must not come back.
    Window* w = ui::active_window();
    if (!w) c.fail("no window is open");
    return *w;
}

Control& control(const Call& c, std::string_view name) {
    Window& w = active(c);
    Control* found = w.find(name);
    if (!found) c.fail("no control \"" + std::string(name) + "\" in " + w.class_name());
    return *found;
}

DataWindow& data_window(const Call& c, std::string_view name) {
    // The cast gives null for a control of another kind, so a wrong kind and an unknown name get
    // different messages.
    auto* dw = dynamic_cast<DataWindow*>(&control(c, name));
    if (!dw) c.fail("\"" + std::string(name) + "\" is not a data window");
    return *dw;
}

// "dw_1.col" -> ("dw_1", "col"); no dot -> (name, "").
std::pair<std::string, std::string> split_dotted(const std::string& text) {
    // Splits at the first dot only: "dw_1.a.b" gives ("dw_1", "a.b"). A trailing dot, as in
    // "dw_1.", gives an empty second part, which callers treat like no dot at all.
    const auto dot = text.find('.');
    if (dot == std::string::npos) return {text, ""};
    return {text.substr(0, dot), text.substr(dot + 1)};
}

// Visibility is tested first, so a control that is both hidden and disabled is reported as not
// visible.
void usable(const Call& c, const Control& ctl) {
    if (!ctl.effectively_visible()) c.fail(ctl.name() + " is not visible");
    if (!ctl.effectively_enabled()) c.fail(ctl.name() + " is disabled");
}

// Rows count from 1, so 0 fails, and with no rows every number fails. The range is tested on the
// 64-bit value; after that the cast to long cannot lose anything.
long row_arg(const Call& c, std::size_t i, const DataWindow& dw) {
    const std::int64_t row = c.integer(i, "the row");
    if (row < 1 || row > dw.RowCount())
        c.fail(dw.name() + " has no row " + std::to_string(row) + " (" + std::to_string(dw.RowCount()) + " rows)");
    return static_cast<long>(row);
}

const DwObjectState& dw_object(const Call& c, const DataWindow& dw, std::string_view name) {
    const DwObjectState* obj = dw.object(name);
    if (!obj) c.fail(dw.name() + " has no object \"" + std::string(name) + "\"");
    return *obj;
}

// The first visible column of the detail band: where a row click without an object lands.
std::string first_detail_column(const Call& c, const DataWindow& dw) {
    // First means first in the order of objects(), which need not be the leftmost column on
    // screen.
    for (const DwObjectState& o : dw.objects())
        if (o.kind == DwObjectState::Kind::Column && o.band == dw::Band::Detail && o.visible) return o.name;
    c.fail(dw.name() + " shows no column to click on");
}

// Where the mouse goes for an object at a row, in the control's coordinates.
std::pair<int, int> point_of(const Call& c, const DataWindow& dw, std::string_view object, long row) {
    // Callers pass row 0 for an object outside the detail band; the message then leaves the row
    // out.
    int x = 0, y = 0;
    if (!dw.object_point(object, row, x, y))
        c.fail(std::string(object) + " of " + dw.name() + " is not on screen" +
               (row > 0 ? " at row " + std::to_string(row) : ""));
    return {x, y};
}

// ---- Output ---------------------------------------------------------------------------------------

std::string shown(const Value& v) { return v.is_null() ? "<null>" : v.to_text(); }

std::string_view status_name(ItemStatus s) {
    switch (s) {
        case ItemStatus::New: return "new";
        case ItemStatus::NewModified: return "new-modified";
        case ItemStatus::DataModified: return "data-modified";
        case ItemStatus::NotModified: return "not-modified";
    }
    // Reached only by a value outside the four cases, as each of them returns.
    return "?";
}

// For a data window the answer depends on the column that is current now, so it changes as the
// focus moves from column to column. GetColumn() counts from 1 and the vector from 0, hence the
// range test before the - 1; with no definition or no current column the answer is false.
bool secret_field(const Control* ctl) {
    if (!ctl) return false;
    if (auto* sle = dynamic_cast<const ui::SingleLineEdit*>(ctl)) return sle->password();
    if (auto* dw = dynamic_cast<const DataWindow*>(ctl)) {
        const dw::Definition* def = dw->definition();
        const int col = dw->GetColumn();
        return def && col >= 1 && col <= static_cast<int>(def->columns.size()) &&
               def->columns[col - 1].edit.kind == dw::EditKind::Password;
    }
    return false;
}

// What a control shows as its text; a password entry never shows what was typed.
std::string shown_text(const Control& ctl) {
    if (auto* sle = dynamic_cast<const ui::SingleLineEdit*>(&ctl)) return sle->display_text();
    return ctl.text();
}

// Gives "focus dw_1.city 3" for a data window with a current column, and just the control's name
// when the column name is empty or the control is of another kind.
std::string focus_text(const Window& w) {
    const Control* f = w.focused();
    if (!f) return "focus <none>";
    if (auto* dw = dynamic_cast<const DataWindow*>(f)) {
        const std::string column = dw->GetColumnName();
        if (!column.empty()) return "focus " + dw->name() + "." + column + " " + std::to_string(dw->GetRow());
    }
    return "focus " + f->name();
}

// Turns a job name into a file name part: "Order 12/a" becomes "Order_12_a". It works byte by
// byte, so a character of two UTF-8 bytes becomes two underscores, and different jobs can end up
// with the same part. An empty name becomes "print".
std::string safe_file_part(std::string_view job) {
    std::string out;
    for (char ch : job) {
        // isalnum is undefined for negative values, which a plain char can hold; the u < 0x80 test
        // keeps out letters that a locale may add above ASCII.
        const auto u = static_cast<unsigned char>(ch);
        out += (std::isalnum(u) && u < 0x80) || ch == '_' || ch == '-' ? ch : '_';
    }
    return out.empty() ? "print" : out;
}

// Wraps the body of a command so that closed windows are collected only after run has returned,
// when its own references to windows and controls are no longer used. A max_args of -1 goes with
// an open-ended list, as in answer.
Command action(std::string usage, int min_args, int max_args, std::function<void(Call&)> run) {
    return Command{std::move(usage), min_args, max_args, false,
                   [run = std::move(run)](Call& c) {
                       run(c);
                       ui::collect_closed();  // between actions: windows closed meanwhile go
                   },
                   {}};
}

}  // namespace

// Takes effect for existing drivers too, because write_print reads the writer anew at each print.
void set_pdf_writer(PdfWriter writer) { pdf_writer() = std::move(writer); }

// The callbacks hold this, so the Driver must stay at its address while its desktop is installed.
// They are all set before install_desktop, so that no window can reach the desktop while a hook is
// still empty.
Driver::Driver(Interpreter& script, fs::path print_dir) : m_script(script), m_print_dir(std::move(print_dir)) {
    m_desktop.sink = [this](const std::string& line) { m_script.transcript().line(line); };
    // The script itself serves as the modal loop: its commands go on running inside this call
    // until w is no longer open. Holding w by reference is enough, as the condition is used only
    // during the call.
    m_desktop.modal_driver = [this](Window& w) { m_script.run_while([&w] { return w.is_open(); }); };
    // No Call is at hand in this callback, so the reason goes to the interpreter instead of
    // through c.fail.
    m_desktop.on_mismatch = [this](const std::string& reason) { m_script.defer_error(reason); };
    m_desktop.print_hook = [this](const rt::print::Document& doc, std::string_view job, bool ok) {
        return write_print(doc, job, ok);
    };
    m_previous = ui::install_desktop(&m_desktop);
    add_commands();
}

// Puts back the desktop found at construction. Drivers that overlap must therefore end in reverse
// order, or a later one reinstalls the desktop of one already gone.
Driver::~Driver() { ui::install_desktop(m_previous); }

// Picks an unused number, writes the listing, then the PDF if a writer is set. Errors are both
// deferred to the script and marked as failed in the result, so that the printing window learns of
// them too.
ui::HeadlessDesktop::PrintOutput Driver::write_print(const rt::print::Document& doc, std::string_view job,
                                                    bool ok) {
    if (!ok) return {};  // the job failed: nothing was printed
    // The next number whose files do not exist yet: a print folder used before keeps its prints.
    std::string base;
    std::error_code ec;
    // m_jobs is shared by all job names and never goes back: a first job "inv" gets inv-001 and a
    // following "list" gets list-002. Either file alone is enough to skip a number. If exists()
    // itself fails it returns false through ec, which ends the loop instead of throwing.
    do {
        char number[16];
        // Pads to at least three digits: 7 gives "007", while 1000 stays "1000".
        std::snprintf(number, sizeof number, "%03d", ++m_jobs);
        base = safe_file_part(job) + "-" + number;
    } while (fs::exists(m_print_dir / (base + ".txt"), ec) || fs::exists(m_print_dir / (base + ".pdf"), ec));
    // The print counts only once its output is written: otherwise the job fails, and the
    // window says so.
    const fs::path listing = m_print_dir / (base + ".txt");
    ui::HeadlessDesktop::PrintOutput out(base + ".txt");
    if (!io::write_file(listing.string(), rt::print::listing(doc))) {
        m_script.defer_error("cannot write the print listing " + listing.string());
        // Starts over with an empty result, so that it does not name a listing that could not be
        // written.
        out = ui::HeadlessDesktop::PrintOutput();
        out.failed = true;
        return out;
    }
    // Comes after the listing, which is already on disk here. When the PDF fails, the result
    // therefore keeps the listing's name and is only marked as failed.
    if (pdf_writer() && !pdf_writer()(doc, m_print_dir / (base + ".pdf"))) {
        m_script.defer_error("cannot write the print file " + (m_print_dir / (base + ".pdf")).string());
        out.failed = true;
    }
    return out;
}

void Driver::add_commands() {
    Interpreter& s = m_script;
    // The set-up and answer commands capture this reference to m_desktop, so the interpreter must
    // not run them once the Driver is gone.
    ui::HeadlessDesktop& d = m_desktop;

    // ---- Set-up ---------------------------------------------------------------------------------
    s.add("screen", action("screen W H | screen fail", 1, 2, [&d](Call& c) {
        // With a single word only "fail" is accepted, and it leaves the desktop without a screen
        // size.
        if (c.size() == 1) {
            if (c.text(0) != "fail") c.fail("usage: screen W H | screen fail");
            d.set_screen(std::nullopt);
            return;
        }
        const auto w = c.integer(0, "the width"), h = c.integer(1, "the height");
        // The upper bound is tested on the 64-bit values, so the casts to int below cannot
        // overflow.
        if (w <= 0 || h <= 0 || w > 100000 || h > 100000) c.fail("the screen size must be positive");
        d.set_screen(ui::Size{static_cast<int>(w), static_cast<int>(h)});
    }));

    s.add("today", action("today YYYY-MM-DD [HH:MM:SS.ffffff]", 1, 2, [](Call& c) {
        std::string text = c.text(0, "the date");
        if (c.size() == 2) text += " " + c.text(1, "the time");
        // A date alone and a date with a time go through different parsers; the joined text has
        // one space between the two parts. The clock is touched only after the parse has
        // succeeded.
        const auto when = c.size() == 2 ? DateTime::parse(text) : DateTime::parse_date(text);
        if (!when) c.fail("not a date and time: \"" + text + "\"");
        DateTime::fix_clock(*when);
    }));

    // ---- Answers ----------------------------------------------------------------------------------
    s.add("answer", action("answer BUTTON...", 1, -1, [&d](Call& c) {
        // All names are read before the first is queued: "answer Yes Maybe" fails without leaving
        // a Yes behind for a later question.
        std::vector<ui::Answer> answers;
        for (std::size_t i = 0; i < c.size(); ++i) {
            const auto a = ui::answer_from_name(c.text(i, "the answer"));
            if (!a) c.fail("unknown answer \"" + c.text(i) + "\" (OK, Cancel, Yes, No)");
            answers.push_back(*a);
        }
        for (ui::Answer a : answers) d.queue_answer(a);
    }));
    s.add("printer", action("printer ok|cancel", 1, 1, [&d](Call& c) {
        const std::string& t = c.text(0);
        // Checked explicitly because the comparison below would take any misspelt word as a
        // cancel.
        if (t != "ok" && t != "cancel") c.fail("usage: printer ok|cancel");
        d.queue_printer(t == "ok");
    }));
    s.add("printresult", action("printresult ok|fail", 1, 1, [&d](Call& c) {
        const std::string& t = c.text(0);
        if (t != "ok" && t != "fail") c.fail("usage: printresult ok|fail");
        d.queue_print(t == "ok");
    }));
    s.add("folder", action("folder PATH|cancel", 1, 1, [&d](Call& c) {
        const Word& w = c.word(0);
        if (w.is_null) c.fail("the folder cannot be <null>");
        // A quoted "cancel" is a folder of that name.
        d.queue_folder(!w.quoted && w.text == "cancel" ? std::nullopt : std::optional<std::string>(w.text));
    }));

    // ---- Operator actions -------------------------------------------------------------------------
    s.add("open", action("open WINDOW [PARAMETER]", 1, 2, [](Call& c) {
        const std::string& name = c.text(0, "the window");
        if (!ui::windows().contains(name)) c.fail("no window class \"" + name + "\"");
        // An omitted parameter and a <null> one both reach the window as no value; an empty quoted
        // text is still passed on.
        std::optional<std::string> parm;
        if (c.size() == 2 && !c.word(1).is_null) parm = c.word(1).text;
        ui::Open(name, std::move(parm));
    }));

    s.add("click", action("click CONTROL", 1, 1, [](Call& c) {
        Control& ctl = control(c, c.text(0, "the control"));
        usable(c, ctl);
        if (!ctl.click()) c.fail(ctl.name() + " takes no clicks");
    }));

    s.add("focus", action("focus CONTROL | focus DW.COLUMN [ROW]", 1, 2, [](Call& c) {
        const auto [name, column] = split_dotted(c.text(0, "the control"));
        if (column.empty()) {
            if (c.size() == 2) c.fail("a row goes with DW.COLUMN only");
            Control& ctl = control(c, name);
            if (ctl.SetFocus() != 1) c.fail(ctl.name() + " cannot take the focus");
            return;
        }
        DataWindow& dw = data_window(c, name);
        ui::EventScope scope;
        // Without ROW the current row is kept. Only then can row be 0, meaning that no row is
        // current, and row 1 is taken if there is one.
        long row = c.size() == 2 ? row_arg(c, 1, dw) : dw.GetRow();
        if (row == 0) {
            if (dw.RowCount() == 0) c.fail(dw.name() + " has no rows");
            row = 1;
        }
        // Row, then column, then focus, and any of the three may be refused. A refusal stops the
        // command but does not undo the steps already taken.
        if (dw.SetRow(row) != 1) c.fail(dw.name() + " refused to move to row " + std::to_string(row));
        if (dw.SetColumn(column) != 1) c.fail(dw.name() + " cannot enter the column \"" + column + "\"");
        if (dw.SetFocus() != 1) c.fail(dw.name() + " cannot take the focus");
    }));

    Command type = action("type TEXT", 1, 1, [](Call& c) {
        Window& w = active(c);
        const std::string& text = c.text(0, "the text");
        if (!w.focused()) c.fail("no control of " + w.class_name() + " has the focus");
        w.type(text);
    });
    // Returns the positions of the arguments to keep secret, here 0 for the text when a password
    // field has the focus. It asks for the window directly and not through active(), so having no
    // window gives an empty list instead of a failure.
    type.secret = [](const Call&) {
        const Window* w = ui::active_window();
        return secret_field(w ? w->focused() : nullptr) ? std::vector<std::size_t>{0} : std::vector<std::size_t>{};
    };
    s.add("type", std::move(type));

    s.add("key", action("key NAME", 1, 1, [](Call& c) {
        Window& w = active(c);
        std::string name = c.text(0, "the key");
        ui::Mods mods;
        // Matches at the start only: "Shift+Tab" is looked up as "Tab" with shift set. The error
        // below quotes c.text(0), since name has lost its prefix by then.
        if (name.rfind("Shift+", 0) == 0) {
            mods.shift = true;
            name.erase(0, 6);
        }
        const auto k = ui::key_from_name(name);
        if (!k) c.fail("unknown key \"" + c.text(0) + "\"");
        w.key(*k, mods);
    }));

    s.add("pick", action("pick DW.COLUMN VALUE | pick LISTBOX ITEM", 2, 2, [](Call& c) {
        const auto [name, column] = split_dotted(c.text(0, "the field"));
        const std::string& value = c.text(1, "the value");
        if (column.empty()) {
            auto* list = dynamic_cast<ui::DropDownListBox*>(&control(c, name));
            if (!list) c.fail(name + " is not a drop-down list; name a data-window column as DW.COLUMN");
            usable(c, *list);
            // Items count from 1, so 0 is free to mean not found. Of several items with the same
            // text the first is picked.
            int index = 0;
            for (int i = 1; i <= list->TotalItems(); ++i)
                if (list->Text(i) == value) {
                    index = i;
                    break;
                }
            if (index == 0) c.fail(name + " has no item \"" + value + "\"");
            ui::EventScope scope;
            if (list->SetFocus() != 1) c.fail(name + " cannot take the focus");
            list->pick(index);
            return;
        }
        DataWindow& dw = data_window(c, name);
        ui::EventScope scope;
        // The row is never named in this command: it is the current one, or row 1 when none is
        // current.
        long row = dw.GetRow();
        if (row == 0) {
            if (dw.RowCount() == 0) c.fail(dw.name() + " has no rows");
            row = 1;
            if (dw.SetRow(row) != 1) c.fail(dw.name() + " refused to move to row 1");
        }
        if (dw.SetColumn(column) != 1) c.fail(dw.name() + " cannot enter the column \"" + column + "\"");
        // The focus is set only if the data window lacks it, unlike in the focus command, which
        // sets it each time.
        if (!dw.has_focus() && dw.SetFocus() != 1) c.fail(dw.name() + " cannot take the focus");
        if (dw.PickValue(value) != 1) c.fail(dw.name() + "." + column + " has no entry stored as \"" + value + "\"");
    }));

    s.add("tab", action("tab CONTROL INDEX", 2, 2, [](Call& c) {
        auto* tab = dynamic_cast<ui::Tab*>(&control(c, c.text(0, "the tab control")));
        if (!tab) c.fail(c.text(0) + " is not a tab control");
        const auto index = c.integer(1, "the page");
        // Compared as 64-bit values before the cast to int, so a huge number is refused and cannot
        // wrap round to an existing page.
        if (index < 1 || index > static_cast<std::int64_t>(tab->pages().size()))
            c.fail(tab->name() + " has no page " + std::to_string(index));
        usable(c, *tab);
        tab->press(static_cast<int>(index));
    }));

    // Builds the body of both row commands. The flag is captured by value because the returned
    // function outlives this call.
    auto row_action = [](bool twice) {
        return [twice](Call& c) {
            DataWindow& dw = data_window(c, c.text(0, "the data window"));
            usable(c, dw);
            const long row = row_arg(c, 1, dw);
            const std::string object = c.size() == 3 ? c.text(2, "the object") : first_detail_column(c, dw);
            // Called only for its failure: an unknown object is then reported as such and not as
            // being off screen.
            if (c.size() == 3) (void)dw_object(c, dw, object);
            // The point is worked out once, before any event. If the first click changes what lies
            // there, the double click still goes to the same place.
            const auto [x, y] = point_of(c, dw, object, row);
            ui::EventScope scope;
            dw.mouse_down(x, y);
            dw.mouse_up(x, y);
            if (twice) {
                dw.double_click(x, y);
                dw.mouse_up(x, y);
            }
        };
    };
    s.add("rowclick", action("rowclick DW ROW [OBJECT]", 2, 3, row_action(false)));
    s.add("dblclick", action("dblclick DW ROW [OBJECT]", 2, 3, row_action(true)));

    s.add("heading", action("heading DW OBJECT", 2, 2, [](Call& c) {
        DataWindow& dw = data_window(c, c.text(0, "the data window"));
        usable(c, dw);
        const DwObjectState& obj = dw_object(c, dw, c.text(1, "the object"));
        // Without this test the row 0 passed below would be used for a detail object, which needs
        // a row.
        if (obj.band != dw::Band::Header) c.fail(obj.name + " is not in the heading of " + dw.name());
        const auto [x, y] = point_of(c, dw, obj.name, 0);
        ui::EventScope scope;
        dw.mouse_down(x, y);
        dw.mouse_up(x, y);
    }));

    s.add("mouse", action("mouse CONTROL | mouse DW.OBJECT [ROW]", 1, 2, [](Call& c) {
        const auto [name, object] = split_dotted(c.text(0, "the control"));
        if (object.empty()) {
            if (c.size() == 2) c.fail("a row goes with DW.OBJECT only");
            Control& ctl = control(c, name);
            ui::EventScope scope;
            // The middle of the control, in its own coordinates.
            ctl.mouse_move(ctl.width() / 2, ctl.height() / 2);
            return;
        }
        DataWindow& dw = data_window(c, name);
        const DwObjectState& obj = dw_object(c, dw, object);
        long row = 0;
        if (obj.band == dw::Band::Detail) {
            // With no current row this falls back to row 1 even when there are no rows, which is
            // why the row count is tested afterwards.
            row = c.size() == 2 ? row_arg(c, 1, dw) : std::max(dw.GetRow(), 1L);
            if (dw.RowCount() == 0) c.fail(dw.name() + " has no rows");
        } else if (c.size() == 2) {
            c.fail(obj.name + " is not in the detail band: no row goes with it");
        }
        const auto [x, y] = point_of(c, dw, obj.name, row);
        ui::EventScope scope;
        dw.mouse_move(x, y);
    }));

    s.add("close", action("close", 0, 0, [](Call& c) {
        Window& w = active(c);
        // The script can close only a window that offers the operator a control menu.
        if (!w.control_menu()) c.fail(w.class_name() + " has no control menu");
        w.Close();
    }));

    // ---- Output -----------------------------------------------------------------------------------
    s.add("show", action("show DW", 1, 1, [](Call& c) {
        DataWindow& dw = data_window(c, c.text(0, "the data window"));
        const dw::Definition* def = dw.definition();
        if (!def) c.fail(dw.name() + " has no definition bound");
        // With no rows this is the whole output, as the loop below then does not run.
        if (dw.RowCount() == 0) c.print("dw " + dw.name() + ": no rows");
        for (long row = 1; row <= dw.RowCount(); ++row) {
            // Status is asked for with column 0, outside the real columns, which count from 1. A
            // finished line reads like "dw dw_1 row 2 new: id=7 city=<null>".
            std::string line = "dw " + dw.name() + " row " + std::to_string(row) + " " +
                               std::string(status_name(dw.GetItemStatus(row, 0))) + ":";
            for (std::size_t col = 1; col <= def->columns.size(); ++col)
            {
                // Password entries are never printed, not even in a transcript.
                const dw::Column& column = def->columns[col - 1];
                const rt::Value& v = dw.value_at(row, static_cast<int>(col));
                // An empty password, that is a null one, still shows as <null>; any other value
                // shows as three stars whatever its length.
                const bool secret = column.edit.kind == dw::EditKind::Password && !v.is_null();
                line += " " + column.name + "=" + (secret ? std::string("***") : shown(v));
            }
            c.print(line);
        }
    }));

    s.add("state", action("state CONTROL", 1, 1, [](Call& c) {
        const Control& ctl = control(c, c.text(0, "the control"));
        // These are enabled() and visible(), not the effectively_ forms that usable tests, so a 1
        // here does not promise that click will be accepted.
        std::string line = "state " + ctl.name() + " enabled=" + (ctl.enabled() ? "1" : "0") +
                           " visible=" + (ctl.visible() ? "1" : "0");
        if (auto* rb = dynamic_cast<const ui::RadioButton*>(&ctl)) line += std::string(" checked=") + (rb->checked() ? "1" : "0");
        if (auto* cb = dynamic_cast<const ui::CheckBox*>(&ctl)) line += std::string(" checked=") + (cb->checked() ? "1" : "0");
        if (auto* tab = dynamic_cast<const ui::Tab*>(&ctl)) line += " page=" + std::to_string(tab->selected());
        // The text goes last because it may itself hold spaces or equal signs.
        c.print(line + " text=" + shown_text(ctl));
    }));

    s.add("focus?", action("focus?", 0, 0, [](Call& c) { c.print(focus_text(active(c))); }));
}

}  // namespace rt::script
