/*
 * Builds and reads the plain texts behind the monthly invoice list, with no file access of its
 * own. A month text becomes year and month, then a half-open date period, which travels to the
 * print window as a fixed-width parameter written and read back by a matching pair of functions.
 * The export turns records into XML lines whose attribute values are all escaped in one helper.
 * Escaping does not reject forbidden control characters, so the records have to be checked for
 * them before the list is built. The list and its CRC file name each other, so both names are
 * fixed before either text is made.
 */
#include "list_export/list_files.h"

#include <charconv>
#include <cstdlib>

#include "runtime/text/strings.h"

namespace list_export {

namespace {

// The whole-number value of a text, 0 when it is none (blanks around it are allowed).
int whole(std::string_view s) {
    s = rt::trim_view(s);
    int n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // The end check refuses partly numeric text: "12a" parses as 12 but stops before the "a", so
    // the result is 0. Overflow also gives 0, while a leading minus is accepted, so callers can
    // receive a negative number.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return 0;
    return n;
}

// The leading blank lets calls be chained straight after an element name. The value is escaped
// here, so callers pass raw text; escaping it beforehand would turn "&" into "&amp;amp;".
std::string attribute(std::string_view name, std::string_view value) {
    std::string a = " ";
    a += name;
    a += "=\"";
    a += xml_escape(value);
    a += '"';
    return a;
}

std::string trimmed(const std::optional<std::string>& s) { return s ? rt::trim(*s) : std::string(); }

// A length in decimal digits, followed by a blank when it has a single digit.
std::string length_field(std::size_t n) { return rt::pad_right(std::to_string(n), 2); }

}  // namespace

MonthText read_month_text(std::string_view text) {
    MonthText m;
    m.year = whole(text.substr(0, 4));
    // Texts shorter than two characters are taken whole, because the subtraction would otherwise
    // wrap around and substr would throw.
    m.month = whole(text.size() >= 2 ? text.substr(text.size() - 2) : text);
    return m;
}

std::optional<Period> month_period(int year, int month) {
    std::optional<rt::DateTime> first = rt::DateTime::make(year, month, 1);
    if (!first) return std::nullopt;
    // The end is the first day after the period, so December 2024 runs from 2024-01-01's successor
    // pattern: 2024-12-01 up to, but not including, 2025-01-01.
    return Period{*first, first->first_of_next_month()};
}

// The fields start at bytes 1, 11, 21, 41, 43 and 53, counted from 1; read_list_print_parm relies
// on the same positions, so a changed width must be changed in both. Widths are counted in GBK
// bytes, not in the bytes of the string held here.
std::string make_list_print_parm(const ListPrintParm& p) {
    std::string s = p.first.date_text() + p.next.date_text();
    s += rt::pad_right(p.seller_id, 20) + length_field(rt::gbk_width(p.seller_id));
    s += rt::pad_right(p.tax_office, 10) + length_field(rt::gbk_width(p.tax_office));
    return s;
}

std::optional<ListPrintParm> read_list_print_parm(const std::optional<std::string>& parm) {
    if (!parm || rt::gbk_width(*parm) != list_print_parm_size) return std::nullopt;
    const std::string& s = *parm;
    auto first = rt::DateTime::parse_date(rt::mid_bytes(s, 1, 10));
    auto next = rt::DateTime::parse_date(rt::mid_bytes(s, 11, 10));
    if (!first || !next) return std::nullopt;
    // The stored length, not trimming, decides where a code ends. For the seller id, the two bytes
    // at 41 are read first; "15" there takes the first 15 bytes from position 21 and drops the
    // padding. A length that is no number, zero or negative gives an empty code.
    auto code = [&](std::size_t start, std::size_t width) {
        const int n = whole(rt::mid_bytes(s, start + width, 2));
        return rt::left_bytes(rt::mid_bytes(s, start, width + 2), n > 0 ? std::size_t(n) : 0);
    };
    return ListPrintParm{*first, *next, code(21, 20), code(43, 10)};
}

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Going byte by byte works for UTF-8, since the bytes of a multi-byte character are all 0x80
    // or above and cannot match a case here.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // A reader turns raw TAB, CR and LF in an attribute into blanks, and CR also
            // separates the lines of the list: as character references they read back exactly.
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<unsigned char> xml_forbidden_char(std::string_view text) {
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
        // cast keeps Chinese text from being reported.
        const auto ch = static_cast<unsigned char>(c);
        if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') return ch;
    }
    return std::nullopt;
}

std::optional<Unlistable> unlistable_text(const std::vector<ListRecord>& records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ListRecord& r = records[i];
        // These are the text columns make_list_file writes; the date and the amount are formatted
        // from typed values instead. Pointers avoid copying the texts, and the column names are
        // literals, so the returned pointer stays valid.
        const std::pair<const char*, const std::optional<std::string>*> texts[] = {
            {"jddm", &r.jddm},     {"jdhm", &r.jdhm},   {"nsrsbh", &r.nsrsbh},
            {"xhdwmc", &r.xhdwmc}, {"sfzhm", &r.sfzhm}, {"ghdw", &r.ghdw}};
        for (const auto& [column, text] : texts)
            if (*text)
                if (const std::optional<unsigned char> ch = xml_forbidden_char(**text))
                    return Unlistable{i, column, *ch};
    }
    return std::nullopt;
}

std::string plain_amount(const rt::Decimal& amount) {
    std::int64_t m = amount.mantissa();
    const bool negative = m < 0;
    // The magnitude as unsigned, so that the smallest mantissa has one too.
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(m) : static_cast<std::uint64_t>(m);
    std::string digits = std::to_string(u);
    const auto scale = static_cast<std::size_t>(amount.scale() > 0 ? amount.scale() : 0);
    // Pads so that at least one digit stands before the point: mantissa 5 with scale 2 becomes
    // "005", which splits into "0" and "05" and gives "0.05".
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    std::string integer = digits.substr(0, digits.size() - scale);
    std::string fraction = digits.substr(digits.size() - scale);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string out = negative && u != 0 ? "-" : "";
    out += integer;
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

std::string list_file_name(std::string_view period, std::string_view seller_id) {
    return "YSFPCGL" + std::string(period) + "_" + std::string(seller_id) + "_JK.XML";
}

std::string crc_file_name(std::string_view period, std::string_view seller_id) {
    return "YSFPCGL" + std::string(period) + "_" + std::string(seller_id) + "_CRC.XML";
}

// An empty text passes, as it holds no refused character.
bool name_safe(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// The period is split at its first hyphen and both halves are checked, so "2024-05" passes, while
// a second hyphen or a missing one fails.
bool ListFile::names_safe() const {
    const std::size_t hyphen = period.find('-');
    return hyphen != std::string::npos && name_safe(period.substr(0, hyphen)) &&
           name_safe(period.substr(hyphen + 1)) && name_safe(seller_id);
}

ListFile make_list_file(const rt::DateTime& first, const rt::DateTime& today,
                        const std::vector<ListRecord>& records) {
    // The first seven characters of "yyyy-mm-dd" are the "yyyy-mm" used in both names and in SSSQ.
    const std::string period = first.date_text().substr(0, 7);
    // Calling back() on an empty vector is undefined, so an empty list goes on with an empty
    // seller id and name.
    const ListRecord* last = records.empty() ? nullptr : &records.back();
    const std::string seller_id = last ? trimmed(last->nsrsbh) : std::string();
    const std::string seller_name = last ? trimmed(last->xhdwmc) : std::string();

    ListFile f;
    f.name = list_file_name(period, seller_id);
    f.crc_name = crc_file_name(period, seller_id);
    f.period = period;
    f.seller_id = seller_id;

    std::vector<std::string> lines;
    lines.push_back("<?xml" + attribute("version", "1.0") + attribute("encoding", "GBK") +
                    " ?><!DOCTYPE SCHEMA SYSTEM \"YSFPCGLJK.dtd\">");
    lines.push_back("<SCHEMA" + attribute("NAME", "YSFPCGL") +
                    attribute("CHSNAME", "机动车销售统一发票清单") + attribute("SSSQ", period) +
                    attribute("CRC", f.crc_name) + ">");
    lines.push_back("<TAXPAYER" + attribute("SWSBH", seller_id) + attribute("NSRMC", seller_name) +
                    attribute("SBRQ", today.date_text()) +
                    attribute("RECORDCOUNT", std::to_string(records.size())) +
                    attribute("CJLX", "CGZK") + attribute("CJRDM", seller_id) +
                    attribute("CJRMC", seller_name) + ">");
    lines.push_back("<Records>");
    for (const ListRecord& r : records) {
        // Null dates and texts become empty attributes and a null amount becomes "0", so each
        // record carries the same eight attributes. FPDM and FPHM are written as stored; the
        // seller and buyer texts are trimmed.
        lines.push_back("<Record" + attribute("KPRQ", r.kprq ? r.kprq->date_text() : "") +
                        attribute("FPDM", r.jddm.value_or("")) +
                        attribute("FPHM", r.jdhm.value_or("")) +
                        attribute("KPJE", r.jshj ? plain_amount(*r.jshj) : "0") +
                        attribute("XFSWSBH", trimmed(r.nsrsbh)) +
                        attribute("XFNSRMC", trimmed(r.xhdwmc)) +
                        attribute("GFSWSBH", trimmed(r.sfzhm)) +
                        attribute("GFNSRMC", trimmed(r.ghdw)) + "/>");
    }
    lines.push_back("</Records>");
    lines.push_back("</TAXPAYER>");
    lines.push_back("</SCHEMA>");

    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The separator goes before every line but the first, which leaves none at the end. CRs
        // inside values are already character references, so a raw CR here is always a line break.
        if (i) f.text += '\r';
        f.text += lines[i];
    }
    return f;
}

// The checksum comes in as finished text, so the list text has to exist before this is called;
// list_name should be the name given to that list file.
std::string make_crc_file(std::string_view list_name, std::string_view crc_text) {
    return "<CRC>\r<FILE" + attribute("NAME", list_name) + attribute("CRCVALUE", crc_text) +
           "/>\r</CRC>";
}

// An empty folder yields "/name", a path from the root rather than the current folder.
std::string join_path(std::string_view folder, std::string_view name) {
    return std::string(folder) + "/" + std::string(name);
}

}  // namespace list_export
