// The window side of an operator script: a headless desktop answering from the script's queues,
// and the commands that set it up (screen, today, answer, printer, printresult, folder), act as
// the operator in the active window (open, click, focus, type, key, pick, tab, rowclick,
// dblclick, heading, mouse, close) and print what is there (show, state, focus?).
//
// While a Driver lives its desktop is the installed one; the desktop's events go into the
// interpreter's transcript, a modal window takes the following script lines, and every print
// job is written into the print folder as a text listing (and a PDF when a PDF writer is set);
// a job whose output cannot be written fails (and the script ends with that error).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "runtime/ui/headless_desktop.h"

namespace rt::print {
class Document;
}

namespace rt::script {

class Interpreter;

// Writes a print job as PDF; false when it could not. Set by a build that has a PDF backend.
using PdfWriter = std::function<bool(const rt::print::Document& doc, const std::filesystem::path& file)>;
void set_pdf_writer(PdfWriter writer);

class Driver {
public:
    Driver(Interpreter& script, std::filesystem::path print_dir);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    rt::ui::HeadlessDesktop& desktop() { return m_desktop; }
    const std::filesystem::path& print_dir() const { return m_print_dir; }

private:
    void add_commands();
    rt::ui::HeadlessDesktop::PrintOutput write_print(const rt::print::Document& doc, std::string_view job,
                                                     bool ok);

    Interpreter& m_script;
    std::filesystem::path m_print_dir;
    rt::ui::HeadlessDesktop m_desktop;
    rt::ui::Desktop* m_previous = nullptr;
    int m_jobs = 0;
};

}  // namespace rt::script
