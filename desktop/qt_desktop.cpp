#include "desktop/qt_desktop.h"

#include <QApplication>
#include <QEventLoop>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <optional>

#include "desktop/print_painter.h"
#include "desktop/style.h"
#include "desktop/units.h"
#include "desktop/views.h"
#include "runtime/io/atomic_file.h"
#include "runtime/print/document.h"
#include "runtime/print/print.h"
#include "runtime/ui/window.h"

namespace desktop {

using rt::ui::Buttons;
using rt::ui::Icon;

bool install_qt_translations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    static const char* const name = "vorel-qtbase-translator";
    if (app->findChild<QTranslator*>(QLatin1String(name))) return true;
    // The locale's catalogue when the locale is a Chinese one (zh_TW keeps its own), else zh_CN:
    // the windows speak Chinese whatever the locale of the session.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(app);
    translator->setObjectName(QLatin1String(name));
    const QLocale system = QLocale::system();
    const bool loaded =
        (system.language() == QLocale::Chinese &&
         translator->load(system, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) ||
        translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), dir);
    if (!loaded || !QCoreApplication::installTranslator(translator)) {
        std::fprintf(stderr, "vorel: Qt's Chinese translations (qtbase_zh_CN.qm) are not in %s; "
                             "Qt's own dialogs speak English\n",
                     dir.toLocal8Bit().constData());
        delete translator;
        return false;
    }
    return true;
}

QtDesktop::QtDesktop() : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    install_qt_translations();
    // The paper origin is the corner of the sheet: the layout's margins place the values.
    m_printer->setFullPage(true);
    // The windows' default face everywhere Qt draws text of its own (boxes, dialogs, tabs).
    QApplication::setFont(screen_font(rt::ui::Font{}));
}

QtDesktop::~QtDesktop() {
    for (auto& [w, widget] : m_widgets)
        if (widget) widget->detach_and_delete();
}

// ---- Screen and dialogs ---------------------------------------------------------------------------

std::optional<rt::ui::Size> QtDesktop::screen_size() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    const QSize px = screen->geometry().size();
    if (px.isEmpty()) return std::nullopt;
    // Pixels as the layout units count them (96 dpi), so that a window placed in units lands
    // where the screen shows it.
    const double f = screen_scale().factor();
    return rt::ui::Size{int(px.width() / f), int(px.height() / f)};
}

QWidget* QtDesktop::dialog_parent() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (rt::ui::Window* w = rt::ui::active_window()) return widget_of(*w);
    return nullptr;
}

int QtDesktop::message_box(std::string_view title, std::string_view text, Icon icon,
                           Buttons buttons, int default_button) {
    QMessageBox box(dialog_parent());
    box.setWindowTitle(qs(title));
    QString body = qs(text);
    body.remove(QLatin1Char('\r'));
    box.setText(body);
    box.setTextFormat(Qt::PlainText);
    // Room under the last line for the underscore, which the CJK face draws below its descent.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        label->setMinimumHeight(label->sizeHint().height() + 2);
        label->setAlignment((label->alignment() & ~Qt::AlignVertical_Mask) | Qt::AlignVCenter);
    }
    switch (icon) {
    case Icon::Stop: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    }
    // The buttons in the runtime's numbering: OK or Yes is 1, then Cancel or No, then Cancel.
    std::vector<QPushButton*> order;
    auto add = [&](QMessageBox::StandardButton b, const char* label) {
        QPushButton* button = box.addButton(b);
        button->setText(QString::fromUtf8(label));
        order.push_back(button);
    };
    int escape = 1;
    switch (buttons) {
    case Buttons::OK: add(QMessageBox::Ok, "确定"); break;
    case Buttons::OKCancel:
        add(QMessageBox::Ok, "确定");
        add(QMessageBox::Cancel, "取消");
        escape = 2;
        break;
    case Buttons::YesNo:
        add(QMessageBox::Yes, "是(&Y)");
        add(QMessageBox::No, "否(&N)");
        escape = 2;
        break;
    case Buttons::YesNoCancel:
        add(QMessageBox::Yes, "是(&Y)");
        add(QMessageBox::No, "否(&N)");
        add(QMessageBox::Cancel, "取消");
        escape = 3;
        break;
    }
    const int def = default_button >= 1 && default_button <= int(order.size()) ? default_button : 1;
    box.setDefaultButton(order[std::size_t(def - 1)]);
    box.setEscapeButton(order[std::size_t(escape - 1)]);
    box.exec();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (box.clickedButton() == order[i]) return int(i) + 1;
    return escape;
}

// ---- File dialogs that only list ---------------------------------------------------------------
//
// Qt's file system model asks its icon provider for an icon and a type name of every entry it
// lists, and the stock provider asks the MIME database, which opens a file to read its first bytes
// when the name alone says nothing (the database's -wal and -shm files). The close of any
// descriptor of a file drops every POSIX lock the process holds on it, SQLite's among them. The
// dialogs below take their icons and types from the kind of entry alone and never open a file.

namespace {

class ListingIconProvider : public QFileIconProvider {
public:
    ListingIconProvider() { setOptions(DontUseCustomDirectoryIcons); }
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override {
        return info.isDir() ? QString::fromUtf8("文件夹") : QString::fromUtf8("文件");
    }
};

QAbstractFileIconProvider* listing_icon_provider() {
    static ListingIconProvider provider;
    return &provider;
}

// Qt's own dialog (never the platform's, whose code the program does not control) with the
// listing provider, opened on `dir`. The dialog is made on the root folder and moved to `dir` only
// once the provider is in place: the model starts listing its folder as soon as it has one.
std::unique_ptr<QFileDialog> listing_file_dialog(QWidget* parent, const QString& title,
                                                 const QString& dir, QFileDialog::Options options) {
    auto dialog = std::make_unique<QFileDialog>(parent, title, QDir::rootPath());
    dialog->setOptions(options | QFileDialog::DontUseNativeDialog | QFileDialog::DontResolveSymlinks |
                       QFileDialog::DontUseCustomDirectoryIcons);
    dialog->setIconProvider(listing_icon_provider());
    if (!dir.isEmpty()) dialog->setDirectory(dir);
    return dialog;
}

// The printer dialog's output file: its completer listed through the listing provider, and its
// browse button opening the listing dialog instead of Qt's stock one.
void make_output_file_listing_only(QPrintDialog& dialog) {
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        QCompleter* completer = edit->completer();
        auto* stock = completer ? qobject_cast<QFileSystemModel*>(completer->model()) : nullptr;
        if (!stock) continue;
        // The stock model has listed the home folder already; it lists nothing more.
        stock->setIconProvider(listing_icon_provider());
        auto* model = new QFileSystemModel(edit);
        model->setIconProvider(listing_icon_provider());
        model->setResolveSymlinks(false);
        model->setRootPath(QDir::homePath());  // a model lists nothing until it has a root
        edit->setCompleter(new QCompleter(model, edit));  // (drops the stock completer)
    }
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* browse = dialog.findChild<QToolButton*>(QStringLiteral("fileBrowser"));
    if (!edit || !browse) return;
    QObject::disconnect(browse, &QAbstractButton::clicked, nullptr, nullptr);
    QObject::connect(browse, &QAbstractButton::clicked, edit, [edit, &dialog] {
        const QFileInfo current(edit->text());
        auto chooser = listing_file_dialog(&dialog, QPrintDialog::tr("Print To File ..."),
                                           current.absolutePath(), QFileDialog::DontConfirmOverwrite);
        chooser->setAcceptMode(QFileDialog::AcceptSave);
        chooser->setFileMode(QFileDialog::AnyFile);
        chooser->selectFile(current.fileName());
        if (chooser->exec() == QDialog::Accepted && !chooser->selectedFiles().isEmpty())
            edit->setText(QDir::toNativeSeparators(chooser->selectedFiles().constFirst()));
    });
}

// Qt's printer dialog adds its "print to file" entry only as it is shown and then opens on the
// default queue, whatever the printer was writing to: a printer that writes a file would go to
// the queue once the operator confirms. This chooses the file entry when the dialog shows, with
// the file name and options the printer holds.
class KeepPrintToFile : public QObject {
public:
    explicit KeepPrintToFile(QPrintDialog& dialog) : QObject(&dialog), m_dialog(dialog) {
        dialog.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_dialog && event->type() == QEvent::Show) {
            m_dialog.removeEventFilter(this);
            if (auto* printers = m_dialog.findChild<QComboBox*>(QStringLiteral("printers"))) {
                const int file = printers->findText(QPrintDialog::tr("Print to File (PDF)"));
                if (file >= 0) printers->setCurrentIndex(file);
            }
        }
        return false;
    }

private:
    QPrintDialog& m_dialog;
};

}  // namespace

std::optional<std::string> QtDesktop::folder_dialog(std::string_view title, std::string_view initial) {
    auto dialog = listing_file_dialog(dialog_parent(), qs(title), qs(initial), QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
    return dialog->selectedFiles().constFirst().toStdString();
}

bool QtDesktop::printer_dialog(std::string_view job) {
    m_printer->setDocName(qs(job));
    // Read before the dialog exists: making it moves the printer to the dialog's first queue.
    const bool to_file = m_printer->outputFormat() == QPrinter::PdfFormat;
    QPrintDialog dialog(m_printer.get(), dialog_parent());
    dialog.setWindowTitle(QString::fromUtf8("打印设置"));
    make_output_file_listing_only(dialog);
    if (to_file) new KeepPrintToFile(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The paper chosen is what the runtime lays the next prints out on.
    const QPageLayout layout = m_printer->pageLayout();
    const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
    rt::print::PageSetup setup;
    setup.paper_width = rt::print::units_x_from_mm(mm.width());
    setup.paper_height = rt::print::units_y_from_mm(mm.height());
    setup.landscape = layout.orientation() == QPageLayout::Landscape;
    setup.copies = m_printer->copyCount();
    rt::print::set_page_setup(setup);
    return true;
}

// ---- Printing ---------------------------------------------------------------------------------------

void QtDesktop::set_print_folder(std::optional<std::filesystem::path> folder) {
    m_print_folder = std::move(folder);
}

bool QtDesktop::print(const rt::print::Document& doc, std::string_view job) {
    std::string error;
    if (m_print_folder) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d-", ++m_jobs);
        const std::string base = number + std::string(job.empty() ? "print" : job);
        const auto pdf = *m_print_folder / (base + ".pdf");
        rt::io::WriteError listing;
        const bool listed =
            rt::io::write_file((*m_print_folder / (base + ".txt")).string(), rt::print::listing(doc), &listing);
        if (!listed) error = listing.reason();
        if (!listed || !print_to_pdf(doc, pdf, &error)) {
            std::fprintf(stderr, "vorel: the print %s could not be written: %s\n", pdf.string().c_str(),
                         error.c_str());
            return false;
        }
        m_printed.push_back(pdf);
        return true;
    }
    m_printer->setDocName(qs(job));
    // The sheet as the document was laid out on it (a layout may ask for it turned), for this
    // job only: the next printer dialog shows what the operator chose.
    const QPageLayout::Orientation chosen = m_printer->pageLayout().orientation();
    if (doc.paper_width > 0 && doc.paper_height > 0)
        m_printer->setPageOrientation(doc.paper_width * rt::print::mm_per_unit_x >
                                              doc.paper_height * rt::print::mm_per_unit_y
                                          ? QPageLayout::Landscape
                                          : QPageLayout::Portrait);
    // A PDF that the printer writes itself goes into a new file of mode 0600 beside the chosen
    // one, which it replaces once whole.
    std::optional<rt::io::AtomicFile> file;
    const QString chosen_file = m_printer->outputFileName();
    if (m_printer->outputFormat() == QPrinter::PdfFormat && !chosen_file.isEmpty()) {
        file.emplace(chosen_file.toStdString());
        if (!file->open()) error = file->error().reason();
        else m_printer->setOutputFileName(QString::fromStdString(file->temp_path()));
    }
    bool painted = error.empty() && paint_document(*m_printer, doc, &error);
    m_printer->setPageOrientation(chosen);
    if (file) {
        m_printer->setOutputFileName(chosen_file);
        if (painted && !file->commit()) {
            error = file->error().reason();
            painted = false;
        }
    }
    if (!painted) {
        std::fprintf(stderr, "vorel: printing %s failed: %s\n", std::string(job).c_str(), error.c_str());
        return false;
    }
    return true;
}

// ---- Windows ------------------------------------------------------------------------------------------

void QtDesktop::window_opened(rt::ui::Window& w) { m_widgets[&w] = new WindowWidget(w, m_hooks); }

void QtDesktop::window_closed(rt::ui::Window& w) {
    for (auto& [window, loop] : m_loops)
        if (window == &w) loop->quit();
    auto it = m_widgets.find(&w);
    if (it == m_widgets.end()) return;
    if (it->second) it->second->detach_and_delete();
    m_widgets.erase(it);
}

void QtDesktop::window_shown(rt::ui::Window& w, bool visible) {
    WindowWidget* widget = widget_of(w);
    if (!widget) return;
    if (!visible) {
        widget->hide();
        return;
    }
    if (!widget->isVisible()) {
        // A window opened over another one keeps the other's title bar in view.
        std::vector<QRect> others;
        for (const auto& [window, other] : m_widgets)
            if (other && other != widget && other->isVisible()) others.push_back(other->frameGeometry());
        widget->keep_clear_of(others);
    }
    widget->sync_geometry();
    widget->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) widget->raise();
    widget->activateWindow();
    widget->sync_focus();
    // Painted now: a window shown before a long operation (please wait) must be seen while the
    // operation runs without giving the event loop a chance.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    maybe_screenshot(w);
}

void QtDesktop::run_modal(rt::ui::Window& w) {
    QEventLoop loop;
    m_loops.emplace_back(&w, &loop);
    if (w.is_open()) loop.exec(QEventLoop::DialogExec);
    std::erase_if(m_loops, [&](const auto& e) { return e.second == &loop; });
}

WindowWidget* QtDesktop::widget_of(const rt::ui::Window& w) const {
    auto it = m_widgets.find(&w);
    return it == m_widgets.end() ? nullptr : it->second.data();
}

QWidget* QtDesktop::widget_of(const rt::ui::Control& c) const {
    WindowWidget* ww = c.window() ? widget_of(*c.window()) : nullptr;
    ControlView* v = ww ? ww->view_of(c) : nullptr;
    return v ? v->widget() : nullptr;
}

QWidget* QtDesktop::focus_widget_of(const rt::ui::Control& c) const {
    WindowWidget* ww = c.window() ? widget_of(*c.window()) : nullptr;
    ControlView* v = ww ? ww->view_of(c) : nullptr;
    return v ? v->focus_widget() : nullptr;
}

// A debugging aid for looking at what the screen shows: with VOREL_SCREENSHOT_DIR set, a picture
// of the whole screen is saved there as NN-CLASS.png, VOREL_SCREENSHOT_DELAY milliseconds
// (default 800) after each window appeared, and with VOREL_SCREENSHOT_EVERY=MS also every MS
// milliseconds as every-NNN.png.
void QtDesktop::maybe_screenshot(const rt::ui::Window& w) {
    if (qEnvironmentVariableIsEmpty("VOREL_SCREENSHOT_DIR")) return;
    if (int every = qEnvironmentVariableIntValue("VOREL_SCREENSHOT_EVERY"); every > 0 && m_screenshots == 0) {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [n = 0]() mutable {
            char name[32];
            std::snprintf(name, sizeof name, "/every-%03d.png", ++n);
            if (QScreen* screen = QGuiApplication::primaryScreen())
                screen->grabWindow(0).save(qEnvironmentVariable("VOREL_SCREENSHOT_DIR") + QLatin1String(name));
        });
        timer->start(every);
    }
    bool ok = false;
    int delay = qEnvironmentVariableIntValue("VOREL_SCREENSHOT_DELAY", &ok);
    if (!ok) delay = 800;
    char number[16];
    std::snprintf(number, sizeof number, "%02d-", ++m_screenshots);
    const QString file = qEnvironmentVariable("VOREL_SCREENSHOT_DIR") + QLatin1Char('/') +
                         QLatin1String(number) + qs(w.class_name()) + QStringLiteral(".png");
    QTimer::singleShot(delay, qApp, [file] {
        QScreen* screen = QGuiApplication::primaryScreen();
        const bool saved = screen && screen->grabWindow(0).save(file);
        std::fprintf(stderr, "vorel: screenshot %s %s\n", file.toLocal8Bit().constData(),
                     saved ? "saved" : "could not be saved");
    });
}

}  // namespace desktop
