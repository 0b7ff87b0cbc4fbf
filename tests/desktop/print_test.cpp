// A filled print form painted into a PDF file, read back with poppler's tools: one sheet, every
// value there, the symbol drawn as ⊗, a text too long for its box shrunk into the box; and the
// program's three prints (invoice, reprint, list) each inside its sheet.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "desktop/print_painter.h"
#include "host/functions.h"
#include "issuing/invoice_form.h"
#include "runtime/print/print.h"
#include "tests/desktop/fixture.h"

using namespace qttest;
using rt::Value;
namespace dw = rt::dw;
namespace fs = std::filesystem;

namespace {

const char* kLongAddress = "广东省深圳市南山区科技园南区高新技术产业园区某某大道一千二百三十四号某某大厦二十八楼";

// A pre-printed form as the invoice prints it: values only, in fixed boxes of one detail band,
// inside margins of 110 / 96 units.
void register_form() {
    static bool done = false;
    if (done) return;
    done = true;
    dw::Definition d;
    d.name = "d_test_qt_invoice";
    d.style = dw::Style::External;
    auto column = [&](std::string name, dw::Geometry g, std::string face, int points) {
        dw::Column c;
        c.name = std::move(name);
        c.type = dw::ColumnType::chars(200);
        c.geom = g;
        c.font.face = std::move(face);
        c.font.height = points;
        c.font.charset = c.font.face == "宋体" ? 134 : 0;
        d.columns.push_back(std::move(c));
    };
    column("jddm", {622, 376, 937, 76}, "Courier New", 12);
    column("ghdw", {567, 840, 1125, 64}, "宋体", 9);
    column("jshj_x", {2747, 1416, 759, 76}, "Courier New", 12);
    column("dz", {567, 1844, 1307, 64}, "宋体", 9);
    dw::TextObject symbol;
    symbol.name = "t_8";
    symbol.text = "U";
    symbol.geom = {567, 1420, 82, 76};
    symbol.font = {"Wingdings 2", 12, 700, 2};
    symbol.color = 128;
    symbol.transparent = false;
    symbol.band = dw::Band::Detail;
    d.texts.push_back(symbol);
    d.bands.detail = 2384;
    d.print = {110, 110, 96, 96, "d_test_qt_invoice"};
    ASSERT_EQ(dw::registry().add(d), "");
}

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The words of a PDF's text layer with their boxes (points from the top left corner of the
// sheet), and each sheet's size.
struct Word {
    int page;
    double x0, y0, x1, y1;
    std::string text;
};
struct TextLayer {
    std::vector<Word> words;
    std::vector<std::pair<double, double>> sheets;  // width, height
};

TextLayer text_layer(const fs::path& pdf) {
    const std::string html = run(std::string(PDFTOTEXT_EXE) + " -bbox '" + pdf.string() + "' -");
    static const std::regex item(
        "<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|"
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    TextLayer layer;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), item); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            layer.sheets.emplace_back(std::stod(m[1]), std::stod(m[2]));
        } else {
            layer.words.push_back(Word{int(layer.sheets.size()), std::stod(m[3]), std::stod(m[4]),
                                       std::stod(m[5]), std::stod(m[6]), m[7]});
        }
    }
    return layer;
}

// Whether anything (text, rule, frame) is painted on the first sheet within `mm` of its edges:
// the sheet rendered in grey at 50 dpi, looked at along its four borders.
bool painted_near_the_edges(const fs::path& pdf, double mm) {
    const fs::path prefix = pdf.parent_path() / "edges";
    run(std::string(PDFTOPPM_EXE) + " -gray -r 50 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" +
        prefix.string() + "'");
    std::ifstream in(prefix.string() + ".pgm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    std::vector<unsigned char> px(std::size_t(w) * std::size_t(h));
    in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
    if (magic != "P5" || !in) return true;  // unreadable: nothing shows the edges are clear
    const int strip = int(mm / 25.4 * 50);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x < strip || x >= w - strip || y < strip || y >= h - strip) &&
                px[std::size_t(y) * std::size_t(w) + std::size_t(x)] < 160)
                return true;
    return false;
}

// The least clear space between a printed word and the side of its box or a frame line (points).
constexpr double kClearPt = 0.3 / 25.4 * 72;

// Neighbouring words of one printed line closer than `gap` points, as "left | right (distance)":
// two values of adjacent cells that would read as one. Words of one printed text split at its
// blanks (a date and a time in one cell) are not neighbours.
std::vector<std::string> crowded_words(const TextLayer& layer, const std::vector<std::string>& texts, double gap) {
    std::vector<std::string> crowded;
    for (const Word& a : layer.words) {
        const Word* next = nullptr;
        for (const Word& b : layer.words) {
            if (&b == &a || b.page != a.page || b.x0 < a.x0) continue;
            const double shared = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
            if (shared < 0.5 * std::min(a.y1 - a.y0, b.y1 - b.y0)) continue;  // not on one line
            if (!next || b.x0 < next->x0) next = &b;
        }
        if (!next || next->x0 - a.x1 >= gap) continue;
        const std::string both = a.text + " " + next->text;
        if (std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(both) != std::string::npos; }))
            continue;
        crowded.push_back(a.text + " | " + next->text + " (" + std::to_string(next->x0 - a.x1) + " pt)");
    }
    return crowded;
}

// The texts and the upright rules (frames listed as their sides) of a print's listing.
struct Listed {
    std::vector<std::string> texts;
    struct Rule {
        int x, y1, y2;
    };
    std::vector<Rule> rules;
};

Listed read_listing(const fs::path& file) {
    Listed listed;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("text ", 0) == 0) {
            const auto bar = line.find(" | ");
            if (bar != std::string::npos)
                listed.texts.push_back(std::regex_replace(line.substr(bar + 3), std::regex("\\\\n"), " "));
        } else if (int page, x1, y1, x2, y2; std::sscanf(line.c_str(), "line %d %d %d %d %d", &page, &x1, &y1, &x2, &y2) == 5 && x1 == x2) {
            listed.rules.push_back({x1, std::min(y1, y2), std::max(y1, y2)});
        }
    }
    return listed;
}

std::string without_blanks(std::string s) {
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
    return s;
}

// Points on the PDF page of a layout-unit position (margins included).
double pt_x(int units) { return (110 + units) * rt::print::mm_per_unit_x / 25.4 * 72; }
double pt_y(int units) { return (96 + units) * rt::print::mm_per_unit_y / 25.4 * 72; }

// The permission bits of a file (0 when it is missing).
unsigned mode_of(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// The usual umask for the scope of a test: files anyone may read unless the program says no.
struct UsualUmask {
    UsualUmask() : previous(::umask(022)) {}
    ~UsualUmask() { ::umask(previous); }
    mode_t previous;
};

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PrintTest : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        register_form();
        folder = fs::temp_directory_path() / ("vorel-desktop-print-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        form.SetDataObject("d_test_qt_invoice");
        long r = form.InsertRow(0);
        form.SetItem(r, "jddm", Value("123456789012"));
        form.SetItem(r, "ghdw", Value("北京某某汽车销售有限公司"));
        form.SetItem(r, "jshj_x", Value("￥123,456.50"));
        form.SetItem(r, "dz", Value(kLongAddress));
    }
    void TearDown() override {
        fs::remove_all(folder);
        QtTest::TearDown();
    }
    rt::DataWindow form{"dw_print"};
    fs::path folder;
};

}  // namespace

TEST_F(PrintTest, AFilledFormPrintsOnOneSheetWithItsValues) {
    const fs::path pdf = folder / "invoice.pdf";
    std::string error;
    ASSERT_TRUE(desktop::print_to_pdf(rt::print::layout(form), pdf, &error)) << error;

    const std::string info = run(std::string(PDFINFO_EXE) + " '" + pdf.string() + "'");
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\\n"))) << info;
    // A4, as the layout chose without a printer dialog.
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+59[45](\\.\\d+)? x 84[12]"))) << info;

    const std::string text = without_blanks(run(std::string(PDFTOTEXT_EXE) + " -raw '" + pdf.string() + "' -"));
    for (const char* value : {"123456789012", "北京某某汽车销售有限公司", "￥123,456.50", "⊗", kLongAddress})
        EXPECT_NE(text.find(value), std::string::npos) << value << " not in: " << text;
}

TEST_F(PrintTest, ATextWiderThanItsBoxIsDrawnSmallerInsideIt) {
    const fs::path pdf = folder / "invoice.pdf";
    ASSERT_TRUE(desktop::print_to_pdf(rt::print::layout(form), pdf));
    // The words on the address line (the box is 1844..1908 units down the band).
    double left = 1e9, right = 0;
    std::string line;
    for (const Word& w : text_layer(pdf).words) {
        const double y_mid = (w.y0 + w.y1) / 2;
        if (y_mid < pt_y(1844) || y_mid > pt_y(1844 + 64)) continue;
        left = std::min(left, w.x0);
        right = std::max(right, w.x1);
        line += w.text;
    }
    EXPECT_EQ(line, kLongAddress);
    // 43 characters of a 9-point font would need about 136 mm; the box is 77.5 mm wide.
    EXPECT_GE(left, pt_x(567) - 0.5);
    EXPECT_LE(right, pt_x(567 + 1307) + 0.5);
    EXPECT_GT(right - left, 0.8 * (pt_x(567 + 1307) - pt_x(567)));  // shrunk to fit, not to nothing
}

// The invoice form filled for the largest amount an invoice holds: the total, price and tax print
// exactly as stored, each with the capitals line inside its box, clear of its sides, and on the
// sheet.
TEST_F(PrintTest, TheLargestAmountsPrintAsStoredInsideTheirBoxes) {
    static bool registered = false;
    if (!registered) {
        dw::Definition entry;
        entry.name = "d_test_qt_amounts";
        entry.style = dw::Style::FreeForm;
        for (const char* name : {"jshj", "cjfy", "zzsse"}) {
            dw::Column c;
            c.name = name;
            c.type = dw::ColumnType::decimal(2);
            entry.columns.push_back(c);
        }
        ASSERT_EQ(dw::registry().add(entry), "");
        issuing::register_invoice_form();
        registered = true;
    }
    rt::DataWindow entry{"dw_entry"};
    entry.SetDataObject("d_test_qt_amounts");
    entry.InsertRow(0);
    entry.SetItem(1, "jshj", Value(*rt::Decimal::parse("9999999999.99")));
    entry.SetItem(1, "cjfy", Value(*rt::Decimal::parse("8547008546.99")));
    entry.SetItem(1, "zzsse", Value(*rt::Decimal::parse("1452991453.00")));
    rt::DataWindow paper{"dw_print"};
    paper.SetDataObject(std::string(issuing::invoice_form_name));
    ASSERT_TRUE(wf_vorel_write_data(entry, 1, paper));

    const rt::print::Document doc = rt::print::layout(paper);
    const fs::path pdf = folder / "amounts.pdf";
    ASSERT_TRUE(desktop::print_to_pdf(doc, pdf));
    const TextLayer layer = text_layer(pdf);
    ASSERT_EQ(layer.sheets.size(), 1u);
    const struct {
        const char* object;
        std::string text;
    } amounts[] = {
        {"jshj_x", "￥9,999,999,999.99"},
        {"cjfy", "￥8,547,008,546.99"},
        {"zzsse", "￥1,452,991,453.00"},
        {"jshj_d", host::f_numtocap(*rt::Decimal::parse("9999999999.99"))},
    };
    for (const auto& a : amounts) {
        SCOPED_TRACE(a.object);
        const rt::print::Text* item = nullptr;
        for (const rt::print::Item& i : doc.pages.at(0).items)
            if (const auto* t = std::get_if<rt::print::Text>(&i); t && t->object == a.object) item = t;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text, a.text);
        EXPECT_FALSE(a.text.empty());
        // The words drawn in the box's lines, and where they lie.
        std::string drawn;
        for (const Word& w : layer.words) {
            const double mid = (w.y0 + w.y1) / 2;
            if (mid < pt_y(item->y) || mid > pt_y(item->y + item->height)) continue;
            if (w.x1 < pt_x(item->x) || w.x0 > pt_x(item->x + item->width)) continue;
            drawn += w.text;
            // Clear of the box's sides, where the paper form has its frame lines.
            EXPECT_GE(w.x0, pt_x(item->x) + kClearPt) << w.text;
            EXPECT_LE(w.x1, pt_x(item->x + item->width) - kClearPt) << w.text;
            EXPECT_LE(w.x1, layer.sheets[0].first) << w.text << " off the sheet";
        }
        EXPECT_EQ(drawn, a.text);
    }
}

TEST_F(PrintTest, APrintFolderGetsThePdfAndTheListing) {
    desk->set_print_folder(folder);
    EXPECT_EQ(rt::print::Print(form, rt::print::PageSetup::a4()), 1);
    ASSERT_EQ(desk->printed_files().size(), 1u);
    const fs::path pdf = desk->printed_files()[0];
    EXPECT_EQ(pdf.filename(), "001-dw_print.pdf");
    EXPECT_GT(fs::file_size(pdf), 1000u);
    std::ifstream in(folder / "001-dw_print.txt", std::ios::binary);
    std::stringstream listing;
    listing << in.rdbuf();
    EXPECT_EQ(listing.str(), rt::print::listing(rt::print::layout(form)));
    EXPECT_NE(listing.str().find("text 1 567 840 1125 64 | 北京某某汽车销售有限公司"), std::string::npos);
}

// Prints hold buyers' ID numbers: every print file is readable by its owner only, a replaced
// one too, whichever way it is written.
TEST_F(PrintTest, EveryPrintFileIsTheOwnersOnly) {
    UsualUmask usual;
    const fs::path pdf = folder / "invoice.pdf";
    std::ofstream(pdf) << "an older print";
    fs::permissions(pdf, fs::perms(0644));
    std::string error;
    ASSERT_TRUE(desktop::print_to_pdf(rt::print::layout(form), pdf, &error)) << error;
    EXPECT_EQ(mode_of(pdf), 0600u);

    // The printer writing a file, as the printer dialog leaves it after 打印到文件.
    const fs::path chosen = folder / "chosen.pdf";
    desk->printer().setOutputFormat(QPrinter::PdfFormat);
    desk->printer().setOutputFileName(QString::fromStdString(chosen.string()));
    ASSERT_TRUE(desk->print(rt::print::layout(form), "dw_print"));
    EXPECT_GT(fs::file_size(chosen), 1000u);
    EXPECT_EQ(mode_of(chosen), 0600u);
    EXPECT_EQ(desk->printer().outputFileName().toStdString(), chosen.string());

    const fs::path prints = folder / "prints";
    fs::create_directory(prints);
    desk->set_print_folder(prints);
    ASSERT_EQ(rt::print::Print(form, rt::print::PageSetup::a4()), 1);
    for (const char* name : {"001-dw_print.pdf", "001-dw_print.txt"}) EXPECT_EQ(mode_of(prints / name), 0600u) << name;

    // No temporary file stays beside them.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"chosen.pdf", "invoice.pdf", "prints"}));
    EXPECT_EQ(names_in(prints), (std::vector<std::string>{"001-dw_print.pdf", "001-dw_print.txt"}));
}

// A print shows the printer dialog twice. The second starts from what the first chose: the file
// with its name and options, or the queue. (Qt's dialog opens on the default queue whatever the
// printer holds: without the desktop's help 打印到文件 would be lost when a queue is configured.)
TEST_F(PrintTest, TheSecondPrinterDialogStartsFromWhatTheFirstChose) {
    const QString to_file = QPrintDialog::tr("Print to File (PDF)");
    const fs::path pdf = folder / "invoice.pdf";
    struct Shown {
        QString printer, file;
        bool file_enabled = false;
        int copies = 0;
        bool collate = false;
    };
    // Reads what the dialog shows, lets `choose` change it, and confirms.
    auto confirm = [](Shown& shown, std::function<void(QComboBox&, QLineEdit&, QSpinBox&, QCheckBox&)> choose) {
        on_next_modal([&shown, choose](QWidget& modal) {
            auto* printers = modal.findChild<QComboBox*>(QStringLiteral("printers"));
            auto* file = modal.findChild<QLineEdit*>(QStringLiteral("filename"));
            auto* copies = modal.findChild<QSpinBox*>(QStringLiteral("copies"));
            auto* collate = modal.findChild<QCheckBox*>(QStringLiteral("collate"));
            auto* dialog = qobject_cast<QDialog*>(&modal);
            if (!printers || !file || !copies || !collate || !dialog) {
                ADD_FAILURE() << "not the printer dialog";
                modal.close();
                return;
            }
            shown = {printers->currentText(), file->text(), file->isEnabled(), copies->value(), collate->isChecked()};
            if (choose) choose(*printers, *file, *copies, *collate);
            dialog->accept();
        });
    };
    std::vector<QString> queues;
    Shown first, second;
    confirm(first, [&](QComboBox& printers, QLineEdit& file, QSpinBox& copies, QCheckBox& collate) {
        for (int i = 0; i < printers.count(); ++i)
            if (!printers.itemText(i).isEmpty() && printers.itemText(i) != to_file) queues.push_back(printers.itemText(i));
        printers.setCurrentIndex(printers.findText(to_file));
        file.setText(QString::fromStdString(pdf.string()));
        copies.setValue(2);
        collate.setChecked(!collate.isChecked());
    });
    ASSERT_TRUE(desk->printer_dialog("dw_print"));
    std::cout << (queues.empty() ? "[ no printer queue: only the file entry to choose ]\n"
                                 : "[ with the printer queue " + queues.front().toStdString() + " ]\n");
    confirm(second, nullptr);
    ASSERT_TRUE(desk->printer_dialog("dw_print"));
    EXPECT_EQ(second.printer.toStdString(), to_file.toStdString());
    EXPECT_TRUE(second.file_enabled);
    EXPECT_EQ(second.file.toStdString(), pdf.string());
    EXPECT_EQ(second.copies, 2);
    EXPECT_EQ(second.collate, !first.collate);
    EXPECT_EQ(desk->printer().outputFormat(), QPrinter::PdfFormat);
    // The invoice lands in the file, not on a queue.
    ASSERT_TRUE(desk->print(rt::print::layout(form), "dw_print"));
    ASSERT_TRUE(fs::exists(pdf)) << "the invoice went elsewhere";
    EXPECT_GT(fs::file_size(pdf), 1000u);

    // A queue chosen in the first is the queue of the second.
    if (!queues.empty()) {
        Shown third, fourth;
        confirm(third, [&](QComboBox& printers, QLineEdit&, QSpinBox&, QCheckBox&) {
            printers.setCurrentIndex(printers.findText(queues.front()));
        });
        ASSERT_TRUE(desk->printer_dialog("dw_print"));
        confirm(fourth, nullptr);
        ASSERT_TRUE(desk->printer_dialog("dw_print"));
        EXPECT_EQ(fourth.printer.toStdString(), queues.front().toStdString());
        EXPECT_EQ(desk->printer().outputFormat(), QPrinter::NativeFormat);
        EXPECT_EQ(desk->printer().printerName().toStdString(), queues.front().toStdString());
    }
}

TEST_F(PrintTest, AJobReachesThePrinterOnTheSheetItWasLaidOutOn) {
    // The printer as the printer dialog leaves it (portrait), writing a PDF file.
    desk->printer().setOutputFormat(QPrinter::PdfFormat);
    desk->printer().setPageOrientation(QPageLayout::Portrait);
    for (bool landscape : {true, false}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        const fs::path pdf = folder / (landscape ? "turned.pdf" : "upright.pdf");
        desk->printer().setOutputFileName(QString::fromStdString(pdf.string()));
        rt::print::PageSetup setup = rt::print::PageSetup::a4();
        setup.landscape = landscape;
        ASSERT_TRUE(desk->print(rt::print::layout(form, setup), "dw_print"));
        const std::string info = run(std::string(PDFINFO_EXE) + " '" + pdf.string() + "'");
        EXPECT_TRUE(std::regex_search(info, std::regex(landscape ? "Page size:\\s+84[12](\\.\\d+)? x 59[45]"
                                                                 : "Page size:\\s+59[45](\\.\\d+)? x 84[12]")))
            << info;
        EXPECT_EQ(desk->printer().pageLayout().orientation(), QPageLayout::Portrait)
            << "the next printer dialog must show the operator's choice";
    }
}

// The program's own prints, made as an operator makes them (the scenario scripts issue and print
// an invoice and a negative one, reprint one from the detail window, print the month's list),
// each painted into a PDF under the offscreen platform: every value and heading lies on its
// sheet 5 mm clear of the edges that a printer cannot reach (the invoices at the places of the
// pre-printed form, their right-hand boxes ending at the margin of the narrower A4 sheet).
TEST(ProgramPrints, EveryValueAndHeadingLiesInsideTheSheet) {
    const char* source = std::getenv("VOREL_SOURCE_DIR");
    const char* binary = std::getenv("VOREL_BINARY_DIR");
    ASSERT_TRUE(source && binary) << "run through ctest";
    struct Case {
        const char* script;
        const char* print;  // the PDF of the print
        double clear_mm;    // from each edge
        std::vector<std::string> texts;  // some of what it must show
    } cases[] = {
        {"invoice_print_whole", "dw_print-001.pdf", 5, {"144001100001", "LSVAB4180E2012345", "￥117,000.00"}},
        {"negative_reversal", "dw_print-002.pdf", 5, {"00000002", "负壹拾壹万柒仟圆整", "￥-117,000.00"}},
        {"detail_and_stats", "dw_print-001.pdf", 5,
         {"机动车销售统一发票", "补打", "限乘人数", "开户银行", "帐号", "LSVAB4180E2012345", "￥117,000.00"}},
        {"list_month_and_backup", "dw_print-001.pdf", 5,
         {"机动车销售统一发票清单", "价税合计", "234,000.00", "合计：", "351,000.00", "Zzsse", "Fpbz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const fs::path dir = fs::temp_directory_path() /
                             ("vorel-prints-" + std::to_string(::getpid()) + "-" + c.script);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string script = std::string(source) + "/tests/scenarios/" + c.script + ".script";
        run("cd '" + dir.string() + "' && '" + binary + "/bin/vorel' --db v.db --script '" + script +
            "' --print-dir . >transcript.txt 2>&1");
        const TextLayer layer = text_layer(dir / c.print);
        ASSERT_EQ(layer.sheets.size(), 1u) << "no one-sheet print; see " << (dir / "transcript.txt");
        const auto [width, height] = layer.sheets[0];
        const double inset = c.clear_mm / 25.4 * 72;
        std::string all;
        for (const Word& w : layer.words) {
            all += w.text;
            EXPECT_TRUE(w.x0 >= inset && w.y0 >= inset && w.x1 <= width - inset && w.y1 <= height - inset)
                << "\"" << w.text << "\" at " << w.x0 << "," << w.y0 << "-" << w.x1 << "," << w.y1
                << " on a sheet of " << width << " x " << height << " pt";
        }
        for (const std::string& t : c.texts) EXPECT_NE(all.find(t), std::string::npos) << t;
        if (c.clear_mm > 0) {
            EXPECT_FALSE(painted_near_the_edges(dir / c.print, c.clear_mm));
        }
        fs::remove_all(dir);
    }
}

// A script's prints under the usual umask: the folders made for them and every file in them are
// the owner's only.
TEST(ProgramPrints, AScriptsPrintFoldersAndFilesAreTheOwnersOnly) {
    const char* source = std::getenv("VOREL_SOURCE_DIR");
    const char* binary = std::getenv("VOREL_BINARY_DIR");
    ASSERT_TRUE(source && binary) << "run through ctest";
    const fs::path dir = fs::temp_directory_path() / ("vorel-private-prints-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    run("cd '" + dir.string() + "' && umask 022 && '" + binary + "/bin/vorel' --db v.db --script '" + source +
        "/tests/scenarios/invoice_print_whole.script' --print-dir prints/made >transcript.txt 2>&1");
    EXPECT_EQ(mode_of(dir / "prints"), 0700u);
    EXPECT_EQ(mode_of(dir / "prints" / "made"), 0700u);
    const std::vector<std::string> files = fs::is_directory(dir / "prints" / "made")
                                               ? names_in(dir / "prints" / "made")
                                               : std::vector<std::string>{};
    EXPECT_GE(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(".pdf"); }), 1)
        << "see " << (dir / "transcript.txt");
    for (const std::string& f : files) EXPECT_EQ(mode_of(dir / "prints" / "made" / f), 0600u) << f;
    fs::remove_all(dir);
}

namespace {

// One print of the program, from the script below, and what it must show.
struct ProgramPrint {
    const char* file;
    std::vector<std::string> texts;
    bool cells = false;  // a grid or list: the values of adjacent cells keep apart
    // A face with its frame drawn: the margins (layout units) that place the listing's rules
    // on the sheet, every word kept clear of them; 0 for none.
    int margin_left = 0;
    int margin_top = 0;
};

// The largest amount an invoice holds, an 80-character certificate number and long names,
// printed from every window that prints a layout of its own: the reprint, the combined query,
// the statistics and the monthly list.
const char* kEveryPrintScript = R"(today 2024-03-20 10:00:00.000000
set gb_exit false
sql insert into QTCYXXXHDW (nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl) values ('110108700000123', '青山汽车贸易有限公司', '010-62345678', '0200001234567890123', '北京市海淀区长青路8号', '中国工商银行北京长青路支行', '1110108', '北京市海淀区税务局', 0.17)
sql insert into BDVORELTYFP (jddm, jdhm, jqbh, kprq, kpsj, ghdw, sfzhm, xhdwmc, nsrsbh, zgswjg_mc, zgswjg_dm, dz, dh, khyh, zh, cpxh, cllx, hgzs, cd, fdjhm, cjhm, cjfy, zzssl, zzsse, jshj, kpr, fpbz, dw, xcrs) values ('144001100001', '00000001', '499000000001', '2024-03-05 00:00:00.000000', '2024-03-05 09:12:30.000000', '北京远航国际物流运输服务有限责任公司', '110101199001011234', '青山汽车贸易有限公司', '110108700000123', '北京市海淀区税务局', '1110108', '北京市海淀区长青路8号', '010-62345678', '中国工商银行北京长青路支行', '0200001234567890123', '星河牌SV7180E', '轿车', 'HG012345678901234567890123456789012345678901234567890123456789012345678901234567', '上海', 'EA211-0001', 'LSVAB4180E2012345', 8547008546.99, 0.17, 1452991453.00, 9999999999.99, '张三', '0', '1.5', '5')
sql insert into BDVORELTYFP (jddm, jdhm, jqbh, kprq, kpsj, ghdw, sfzhm, xhdwmc, nsrsbh, zgswjg_dm, cpxh, cjhm, cjfy, zzssl, zzsse, jshj, kpr, fpbz) values ('144001100001', '00000002', '499000000001', '2024-03-06 00:00:00.000000', '2024-03-06 10:00:00.000000', '李四', '220102197505051111', '青山汽车贸易有限公司', '110108700000123', '1110108', '金杯SY6483', 'LSYAB2AD0A0000001', 100.00, 0.17, 17.00, 117.00, '张三', '0')
firstuser admin 张三 secret
login admin secret
open w_vorel_cxfpmx 014400110000100000001
answer Yes
click cb_print
close
open w_vorel_zhcx
click cb_query
answer Yes
click cb_print
click cb_exit
open w_vorel_kprqtj
click cb_tj
answer Yes
click cb_print
close
open w_vorel_list
focus em_date
type 202403
click cb_print
close
answer Yes
click cb_print
close
)";

}  // namespace

// Every print of every window, made by the program to PDF: each sheet holds every column (the
// last ones too, on the turned sheet or narrowed), the largest amount in figures exactly as
// stored, and nothing within 5 mm of an edge; the values of neighbouring cells apart, and the
// reprinted face's values and labels clear of its frame lines.
TEST(ProgramPrints, EveryPrintOfEveryWindowKeepsEveryColumnWithinTheMargins) {
    const char* binary = std::getenv("VOREL_BINARY_DIR");
    ASSERT_TRUE(binary) << "run through ctest";
    const fs::path dir = fs::temp_directory_path() / ("vorel-every-print-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "every.script") << kEveryPrintScript;
    run("cd '" + dir.string() + "' && '" + binary +
        "/bin/vorel' --db v.db --script every.script --print-dir . >transcript.txt 2>&1");
    const std::vector<std::string> grid = {"序号", "开票日期", "机打代码", "机打号码", "增值税税额", "价税合计", "发票标志",
                                           "144001100001", "9,999,999,999.99", "1,452,991,453.00"};
    const ProgramPrint prints[] = {
        {"dw_print-001.pdf", {"补打", "￥9,999,999,999.99", "￥1,452,991,453.00", "￥8,547,008,546.99",
                              "玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分",
                              // the certificate number on two lines
                              "HG01234567890123456789012345678901234567", "8901234567890123456789012345678901234567"},
         false, rt::print::units_x_from_mm(9.0), 96},
        {"dw_show-002.pdf", grid, true},
        {"dw_show-003.pdf", {"价税合计", "增值税税额", "不含税价", "9,999,999,999.99", "10,000,000,116.99"}, true},
        {"dw_print-004.pdf", {"机动车销售统一发票清单", "价税合计", "9,999,999,999.99", "Zzsse", "Fpbz"}, true},
    };
    for (const ProgramPrint& p : prints) {
        SCOPED_TRACE(p.file);
        const TextLayer layer = text_layer(dir / p.file);
        ASSERT_EQ(layer.sheets.size(), 1u) << "no one-sheet print; see " << (dir / "transcript.txt");
        const auto [width, height] = layer.sheets[0];
        const double inset = rt::print::min_margin_mm / 25.4 * 72;
        std::string all;
        for (const Word& w : layer.words) {
            all += w.text;
            EXPECT_TRUE(w.x0 >= inset && w.y0 >= inset && w.x1 <= width - inset && w.y1 <= height - inset)
                << "\"" << w.text << "\" at " << w.x0 << "," << w.y0 << "-" << w.x1 << "," << w.y1
                << " on a sheet of " << width << " x " << height << " pt";
        }
        for (const std::string& t : p.texts) EXPECT_NE(all.find(t), std::string::npos) << t << " not in " << all;
        // The long certificate number takes two lines rather than shrinking below 7 pt.
        for (const Word& w : layer.words)
            if (w.text.rfind("HG", 0) == 0) {
                EXPECT_GE(w.y1 - w.y0, 7.0) << w.text;
            }
        EXPECT_FALSE(painted_near_the_edges(dir / p.file, rt::print::min_margin_mm));

        const Listed listed = read_listing(fs::path(dir / p.file).replace_extension(".txt"));
        ASSERT_FALSE(listed.texts.empty());
        if (p.cells) {
            // Each value keeps its padding from its cell's sides: 1 mm at least to the next one.
            EXPECT_EQ(crowded_words(layer, listed.texts, 2 * desktop::text_padding_mm / 25.4 * 72),
                      std::vector<std::string>{});
        }
        if (p.margin_left > 0) {
            ASSERT_FALSE(listed.rules.empty());
            auto at_x = [&](int u) { return (p.margin_left + u) * rt::print::mm_per_unit_x / 25.4 * 72; };
            auto at_y = [&](int u) { return (p.margin_top + u) * rt::print::mm_per_unit_y / 25.4 * 72; };
            for (const Word& w : layer.words) {
                const double middle = (w.y0 + w.y1) / 2;
                for (const Listed::Rule& r : listed.rules) {
                    if (middle < at_y(r.y1) || middle > at_y(r.y2)) continue;
                    const double x = at_x(r.x);
                    EXPECT_TRUE(x <= w.x0 - kClearPt || x >= w.x1 + kClearPt)
                        << "\"" << w.text << "\" (" << w.x0 << "-" << w.x1 << " pt) on or next to the rule at "
                        << r.x << " (" << x << " pt)";
                }
            }
        }
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// The reprint of an 80-character certificate number, with blanks between its parts and without:
// it takes two lines of its box at 7 points or more instead of one line too small to read. The
// size is measured against the label beside it, printed in the same face at 9 points.
TEST(ProgramPrints, ALongCertificateNumberOnTheReprintTakesTwoReadableLines) {
    const char* binary = std::getenv("VOREL_BINARY_DIR");
    ASSERT_TRUE(binary) << "run through ctest";
    const std::string numbers[] = {
        "WDK1234567890 ABCDEFGHIJ KLMNOPQRST 0123456789 ABCDEFGHIJ 0123456789 ABCDEFGHXYZ",
        "HG012345678901234567890123456789012345678901234567890123456789012345678901234567",
    };
    std::string script = "set gb_exit false\n"
                         "sql insert into QTCYXXXHDW (nsrsbh, xhdwmc, dh, zh, dz, khyh, zgswjgdm, zgswjgmc, zzssl) "
                         "values ('110108700000123', '青山汽车贸易有限公司', '010-62345678', '0200001234567890123', "
                         "'北京市海淀区长青路8号', '中国工商银行北京长青路支行', '1110108', '北京市海淀区税务局', 0.17)\n"
                         "firstuser admin 张三 secret\nlogin admin secret\n";
    for (int i = 0; i < 2; ++i) {
        const std::string number = "0000000" + std::to_string(i + 1);
        script += "sql insert into BDVORELTYFP (jddm, jdhm, jqbh, kprq, kpsj, ghdw, sfzhm, xhdwmc, nsrsbh, "
                  "zgswjg_dm, cpxh, cjhm, hgzs, cjfy, zzssl, zzsse, jshj, kpr, fpbz) values ('144001100001', '" +
                  number + "', '', '2024-03-05 00:00:00.000000', '2024-03-05 09:12:30.000000', '李四', "
                  "'220102197505051111', '青山汽车贸易有限公司', '110108700000123', '1110108', '金杯SY6483', "
                  "'LSYAB2AD0A0000001', '" + numbers[i] + "', 100.00, 0.17, 17.00, 117.00, '张三', '0')\n"
                  "open w_vorel_cxfpmx 0144001100001" + number + "\nanswer Yes\nclick cb_print\nclose\n";
    }
    const fs::path dir = fs::temp_directory_path() / ("vorel-long-hgzs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "hgzs.script") << script;
    run("cd '" + dir.string() + "' && '" + binary +
        "/bin/vorel' --db v.db --script hgzs.script --print-dir . >transcript.txt 2>&1");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(numbers[i]);
        const TextLayer layer = text_layer(dir / ("dw_print-00" + std::to_string(i + 1) + ".pdf"));
        ASSERT_EQ(layer.sheets.size(), 1u) << "no one-sheet print; see " << (dir / "transcript.txt");
        const Word* label = nullptr;
        const Word* next_label = nullptr;
        for (const Word& w : layer.words) {
            if (w.text == "合格证号") label = &w;
            if (w.text == "进口说明书号") next_label = &w;
        }
        ASSERT_TRUE(label && next_label);
        const double points_per_height = 9.0 / (label->y1 - label->y0);
        std::string drawn;
        std::vector<double> lines;
        for (const Word& w : layer.words) {
            if (w.x0 < label->x1 || w.x1 > next_label->x0 || w.y0 < label->y0 - 3 || w.y0 > label->y1 + 6) continue;
            drawn += w.text;
            EXPECT_GE((w.y1 - w.y0) * points_per_height, 7.0) << w.text;
            if (std::none_of(lines.begin(), lines.end(), [&](double y) { return std::abs(y - w.y0) < 1; }))
                lines.push_back(w.y0);
        }
        EXPECT_EQ(drawn, without_blanks(numbers[i]));
        EXPECT_EQ(lines.size(), 2u);
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}
