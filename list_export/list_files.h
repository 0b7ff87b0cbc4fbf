// The texts of the monthly invoice list: the month rule that gives a list's period, the
// 54-character parameter that hands a period, seller and tax office to the print window, and the
// XML list file with its CRC file for the tax authority. Pure functions over plain values, so
// that the windows only gather their state and write what these return.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/datetime.h"
#include "runtime/text/decimal.h"

namespace list_export {

// ---- The month rule ----------------------------------------------------------------------------

// The list of a month selects kprq >= `first` and kpsj < `next`, both at midnight: an invoice
// issued at midnight of the 1st belongs to that month's list only.
struct Period {
    rt::DateTime first;  // the first day of the month
    rt::DateTime next;   // the first day of the following month
};

// The year and month of a month text "yyyy-mm": the whole-number values of its first four and
// its last two characters, 0 for a part that is no number.
struct MonthText {
    int year = 0;
    int month = 0;
};
MonthText read_month_text(std::string_view text);

// The lowest year a list may be asked for.
inline constexpr int first_list_year = 1950;

// The period of a month; nullopt for a month that is no date (month 0 or 13).
std::optional<Period> month_period(int year, int month);

// ---- list_print_parm ---------------------------------------------------------------------------

inline constexpr std::size_t list_print_parm_size = 54;

struct ListPrintParm {
    rt::DateTime first;
    rt::DateTime next;
    std::string seller_id;  // nsrsbh
    std::string tax_office; // zgswjg_dm
};

// Start and end as "yyyy-mm-dd", the seller id in 20 bytes, its byte length in 2, the tax-office
// code in 10 bytes and its byte length in 2. A longer code is not cut, so the text comes out
// longer than 54 bytes and the print window ignores it.
std::string make_list_print_parm(const ListPrintParm& p);
// The parameter as the print window reads it; nullopt when it is null, not exactly 54 bytes long
// or its dates are no dates.
std::optional<ListPrintParm> read_list_print_parm(const std::optional<std::string>& parm);

// ---- The list file and its CRC file ------------------------------------------------------------

// One grid row as the list file uses it; null columns are nullopt.
struct ListRecord {
    std::optional<rt::DateTime> kprq;
    std::optional<std::string> jddm;
    std::optional<std::string> jdhm;
    std::optional<rt::Decimal> jshj;
    std::optional<std::string> nsrsbh;
    std::optional<std::string> xhdwmc;
    std::optional<std::string> sfzhm;
    std::optional<std::string> ghdw;
};

// "&", "<", ">" and the quotation mark as entity references, TAB, LF and CR as character
// references, so that a reader gets the text back exactly and the list's lines stay whole.
std::string xml_escape(std::string_view text);
// The first character of `text` that XML 1.0 cannot hold, not even as a character reference:
// NUL and every control character below 0x20 but TAB, LF and CR; nullopt when there is none.
std::optional<unsigned char> xml_forbidden_char(std::string_view text);

// A stored text that no list can hold: the record (from 0), its column and the character.
struct Unlistable {
    std::size_t record = 0;
    const char* column = "";
    unsigned char code = 0;
};
// The first text of `records` that goes into the list and holds a character xml_forbidden_char
// finds (a text written by another program); nullopt when the list can hold every text.
std::optional<Unlistable> unlistable_text(const std::vector<ListRecord>& records);

// An amount in plain notation: sign, digits without grouping, and the fraction without trailing
// zeros only when it is not zero (300.00 -> "300", 12.50 -> "12.5", -12.34 -> "-12.34").
std::string plain_amount(const rt::Decimal& amount);

// "YSFPCGL" + period ("yyyy-mm") + "_" + seller id + "_JK.XML" / "_CRC.XML".
std::string list_file_name(std::string_view period, std::string_view seller_id);
std::string crc_file_name(std::string_view period, std::string_view seller_id);

// Whether a text taken from the data may stand in a file name: only the digits and the letters
// A-Z and a-z, so that no folder separator, dot or blank can steer where a file goes.
bool name_safe(std::string_view text);

struct ListFile {
    std::string name;      // the list file's name
    std::string crc_name;  // the CRC file's name
    std::string text;      // the list file's text (UTF-8; written in GBK)
    std::string period;    // "yyyy-mm", as in both names
    std::string seller_id; // as in both names
    // Whether the names hold only what name_safe allows from the data (the period's hyphen is
    // the name's own).
    bool names_safe() const;
};

// The list of `records` (at least one) for the month starting `first`, exported on `today`.
// The seller id and name come from the last record. Lines are separated by one CR, none at
// the end.
ListFile make_list_file(const rt::DateTime& first, const rt::DateTime& today,
                        const std::vector<ListRecord>& records);

// The CRC file's text: "<CRC>", the FILE element with the list file's name and the checksum
// text, "</CRC>", separated by one CR.
std::string make_crc_file(std::string_view list_name, std::string_view crc_text);

// A folder and a file name joined by one separator ("/" on this system; a folder that already
// ends with one still works, the doubled separator counting as one).
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace list_export
