// A filled print form painted into a PDF file, read back with poppler's tools: one sheet, every
// value there, the symbol drawn as ⊗, a text too long for its box shrunk into the box.
#include <QLineEdit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "desktop/print_painter.h"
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

std::string without_blanks(std::string s) {
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
    return s;
}

// Points on the PDF page of a layout-unit position (margins included).
double pt_x(int units) { return (110 + units) * rt::print::mm_per_unit_x / 25.4 * 72; }
double pt_y(int units) { return (96 + units) * rt::print::mm_per_unit_y / 25.4 * 72; }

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
    const fs::path boxes = folder / "boxes.html";
    run(std::string(PDFTOTEXT_EXE) + " -bbox '" + pdf.string() + "' '" + boxes.string() + "'");
    std::ifstream in(boxes);
    std::stringstream html;
    html << in.rdbuf();

    // The words on the address line (the box is 1844..1908 units down the band).
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    const std::string all = html.str();
    double left = 1e9, right = 0;
    std::string line;
    for (auto it = std::sregex_iterator(all.begin(), all.end(), word); it != std::sregex_iterator(); ++it) {
        const double y_mid = (std::stod((*it)[2]) + std::stod((*it)[4])) / 2;
        if (y_mid < pt_y(1844) || y_mid > pt_y(1844 + 64)) continue;
        left = std::min(left, std::stod((*it)[1]));
        right = std::max(right, std::stod((*it)[3]));
        line += (*it)[5];
    }
    EXPECT_EQ(line, kLongAddress);
    // 43 characters of a 9-point font would need about 136 mm; the box is 77.5 mm wide.
    EXPECT_GE(left, pt_x(567) - 0.5);
    EXPECT_LE(right, pt_x(567 + 1307) + 0.5);
    EXPECT_GT(right - left, 0.8 * (pt_x(567 + 1307) - pt_x(567)));  // shrunk to fit, not to nothing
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
