// The print layout of a data window (see print.h).
#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/dw/datawindow.h"
#include "runtime/print/print.h"
#include "runtime/ui/desktop.h"

namespace rt::print {

namespace {

Font font_of(const dw::Font& f) {
    return Font{f.face, f.height, f.weight, f.charset, f.italic, f.underline};
}

Align align_of(dw::Align a) {
    switch (a) {
    case dw::Align::Left: return Align::Left;
    case dw::Align::Right: return Align::Right;
    case dw::Align::Center: return Align::Center;
    case dw::Align::Justify: return Align::Justify;
    }
    return Align::Left;
}

bool boxed(int border) {
    return border == dw::border::shadow_box || border == dw::border::box ||
           border == dw::border::resize || border == dw::border::lowered ||
           border == dw::border::raised;
}

class Layouter {
public:
    Layouter(const DataWindow& dw, const PageSetup& setup) : m_dw(dw) {
        const dw::Definition& def = *dw.definition();
        PageSetup a4 = PageSetup::a4();
        int w = setup.paper_width > 0 ? setup.paper_width : a4.paper_width;
        int h = setup.paper_height > 0 ? setup.paper_height : a4.paper_height;
        if (setup.landscape || def.print.landscape) {
            // The same sheet turned: its sides measured in the other direction's units.
            const int turned_w = units_x_from_mm(h * mm_per_unit_y);
            const int turned_h = units_y_from_mm(w * mm_per_unit_x);
            w = turned_w;
            h = turned_h;
        }
        m_doc.name = dw.DataObject();
        m_doc.paper_width = w;
        m_doc.paper_height = h;
        m_doc.margins = setup.use_margins
                            ? setup.margins
                            : Margins{def.print.margin_left, def.print.margin_right,
                                      def.print.margin_top, def.print.margin_bottom};
        // No printer reaches the very edge of a sheet: every side keeps at least 5 mm.
        const int side = units_x_from_mm(min_margin_mm);
        const int end = units_y_from_mm(min_margin_mm);
        m_doc.margins.left = std::max(m_doc.margins.left, side);
        m_doc.margins.right = std::max(m_doc.margins.right, side);
        m_doc.margins.top = std::max(m_doc.margins.top, end);
        m_doc.margins.bottom = std::max(m_doc.margins.bottom, end);
        m_bands = dw.bands();
        // A list of rows (grid, report) whose columns are wider than the sheet is printed on
        // the turned sheet, and narrowed evenly where even that is too narrow, so that no
        // column is lost. A form (free form, external) keeps its places: they are the paper's.
        if (def.style == dw::Style::Grid || def.style == dw::Style::Report) {
            const int wide = content_right();
            if (wide > m_doc.printable_width() && m_doc.paper_width * mm_per_unit_x < m_doc.paper_height * mm_per_unit_y) {
                const int turned_w = units_x_from_mm(m_doc.paper_height * mm_per_unit_y);
                const int turned_h = units_y_from_mm(m_doc.paper_width * mm_per_unit_x);
                m_doc.paper_width = turned_w;
                m_doc.paper_height = turned_h;
            }
            if (wide > m_doc.printable_width() && wide > 0)
                m_narrow = double(m_doc.printable_width()) / double(wide);
        }
    }

    Document run() {
        const long rows = m_dw.RowCount();
        const int bottom = m_doc.printable_height() - m_bands.footer;
        new_page();
        for (long r = 1; r <= rows; ++r) {
            // A row starts the next page when it does not fit, unless the page holds no row yet
            // (a band taller than the page is drawn anyway rather than never).
            if (m_y + m_bands.detail > bottom && m_rows_on_page > 0) {
                finish_page();
                new_page();
            }
            draw_band(dw::Band::Detail, r, m_y, m_bands.detail);
            m_y += m_bands.detail;
            ++m_rows_on_page;
        }
        if (m_bands.summary > 0) {
            if (m_y + m_bands.summary > bottom && m_rows_on_page > 0) {
                finish_page();
                new_page();
            }
            draw_band(dw::Band::Summary, 0, m_y, m_bands.summary);
            m_y += m_bands.summary;
        }
        finish_page();
        return std::move(m_doc);
    }

private:
    // The right edge of everything a print of the data window can draw.
    int content_right() const {
        int right = 0;
        for (const DwObjectState& obj : m_dw.objects()) {
            if (!obj.visible && !obj.visible_expr) continue;
            const dw::Geometry& g = obj.geom;
            right = std::max(right, obj.kind == DwObjectState::Kind::Line ? std::max(g.x, g.width)
                                                                           : g.x + g.width);
        }
        return right;
    }
    // A horizontal place on the sheet: narrowed when the columns are wider than the sheet.
    int across(int x) const { return m_narrow < 1.0 ? int(std::lround(x * m_narrow)) : x; }

    void new_page() {
        m_doc.pages.emplace_back();
        m_y = 0;
        m_rows_on_page = 0;
        if (m_bands.header > 0) {
            draw_band(dw::Band::Header, 0, 0, m_bands.header);
            m_y = m_bands.header;
        }
    }

    void finish_page() {
        if (m_bands.footer > 0)
            draw_band(dw::Band::Footer, 0, m_doc.printable_height() - m_bands.footer,
                      m_bands.footer);
    }

    void draw_band(dw::Band band, long row, int top, int height) {
        // The upright rules of the band first: a text box reaching across one ends at it.
        m_rules.clear();
        for (const DwObjectState& obj : m_dw.objects()) {
            if (obj.band != band || obj.kind != DwObjectState::Kind::Line) continue;
            const dw::Geometry& g = obj.geom;
            if (across(g.x) != across(g.width) || std::min(g.y, g.height) >= height) continue;
            if (!m_dw.object_visible(obj, row)) continue;
            m_rules.push_back({across(g.x), top + std::min(g.y, g.height), top + std::max(g.y, g.height)});
        }
        for (const DwObjectState& obj : m_dw.objects()) {
            if (obj.band != band || !m_dw.object_visible(obj, row)) continue;
            if (obj.kind == DwObjectState::Kind::Line)
                draw_line(obj, top, height);
            else
                draw_box(obj, row, top, height);
        }
    }

    void draw_box(const DwObjectState& obj, long row, int top, int band_height) {
        const dw::Geometry& g = obj.geom;
        if (g.y >= band_height) return;  // below its band: not on paper
        Page& page = m_doc.pages.back();
        Text t;
        t.object = obj.name;
        t.x = across(g.x);
        t.y = top + g.y;
        t.width = across(g.x + g.width) - t.x;
        // A box reaching past the printable width (a form's place beyond a narrower sheet)
        // ends there: its text is fitted inside the margin rather than printed off the sheet.
        const int room = m_doc.printable_width() - t.x;
        if (t.width > room && room > 0) t.width = room;
        t.align = align_of(obj.align);
        // A box reaching across an upright rule of its band (a paper form's box wider than the
        // cell that a printed face frames) ends at the rule, on the side of the box where its
        // text starts: the text stays inside its cell.
        const int middle = top + g.y + g.height / 2;
        for (const Rule& rule : m_rules) {
            if (middle < rule.y1 || middle > rule.y2 || rule.x <= t.x || rule.x >= t.x + t.width) continue;
            const int start = t.align == Align::Right    ? t.x + t.width
                              : t.align == Align::Center ? t.x + t.width / 2
                                                         : t.x;
            if (rule.x > start) {
                t.width = rule.x - t.x;
            } else if (rule.x < start) {
                t.width -= rule.x - t.x;
                t.x = rule.x;
            }
        }
        const int t_x = t.x, t_width = t.width;  // the frame or underline goes with the box
        t.height = g.height;
        t.font = font_of(obj.font);
        t.color = m_dw.object_color(obj, row);
        t.background = m_dw.object_background(obj, row);
        t.opaque = !obj.transparent && t.background != ui::colors::transparent;
        t.text = m_dw.object_text(obj, row);
        page.items.emplace_back(std::move(t));
        if (boxed(obj.border)) {
            Rect r;
            r.object = obj.name;
            r.x = t_x;
            r.y = top + g.y;
            r.width = t_width;
            r.height = g.height;
            page.items.emplace_back(std::move(r));
        } else if (obj.border == dw::border::underline) {
            Line l;
            l.object = obj.name;
            l.x1 = t_x;
            l.y1 = l.y2 = top + g.y + g.height;
            l.x2 = t_x + t_width;
            page.items.emplace_back(std::move(l));
        }
    }

    void draw_line(const DwObjectState& obj, int top, int band_height) {
        // A line's state holds x1, y1 in x, y and x2, y2 in width, height.
        const dw::Geometry& g = obj.geom;
        if (std::min(g.y, g.height) >= band_height) return;
        Line l;
        l.object = obj.name;
        l.x1 = across(g.x);
        l.y1 = top + g.y;
        l.x2 = across(g.width);
        l.y2 = top + g.height;
        l.color = obj.color;
        const auto& lines = m_dw.definition()->lines;
        if (obj.index >= 0 && std::size_t(obj.index) < lines.size())
            l.pen_width = lines[std::size_t(obj.index)].pen_width;
        m_doc.pages.back().items.emplace_back(std::move(l));
    }

    struct Rule {
        int x, y1, y2;  // on the page, y1 <= y2
    };

    const DataWindow& m_dw;
    Document m_doc;
    std::vector<Rule> m_rules;  // the upright rules of the band being drawn
    dw::Bands m_bands;
    int m_y = 0;
    long m_rows_on_page = 0;
    double m_narrow = 1.0;  // horizontal factor of a list wider than its turned sheet
};

}  // namespace

Document layout(const DataWindow& dw, const PageSetup& setup) {
    if (dw.definition() == nullptr) return Document{};
    return Layouter(dw, setup).run();
}

int Print(const DataWindow& dw, const PageSetup& setup) {
    if (dw.definition() == nullptr) return -1;
    Document doc = layout(dw, setup);
    return ui::desktop().print(doc, dw.name()) ? 1 : -1;
}

namespace {
std::mutex g_setup_mutex;
PageSetup g_setup = PageSetup::a4();
}  // namespace

void set_page_setup(const PageSetup& setup) {
    std::lock_guard lock(g_setup_mutex);
    g_setup = setup;
}

PageSetup page_setup() {
    std::lock_guard lock(g_setup_mutex);
    return g_setup;
}

int Print(const DataWindow& dw) { return Print(dw, page_setup()); }

void install_print_handler() {
    DataWindow::set_print_handler([](DataWindow& dw) { return Print(dw); });
}

namespace {
// DataWindow::Print() works as soon as this library is part of the program.
const bool g_installed = (install_print_handler(), true);
}  // namespace

}  // namespace rt::print
