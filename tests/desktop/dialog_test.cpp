// Qt's own dialogs as the desktop shows them: in Chinese with working accelerators, and listing
// a folder without opening any file in it. The close of any descriptor of a file drops every
// POSIX lock the process holds on that file, SQLite's among them, so a dialog that only lists
// the database's folder must leave the locks of this process where they are.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/desktop/fixture.h"

using namespace qttest;
namespace fs = std::filesystem;

namespace {

// A folder as a database leaves it (the file, its -wal and -shm, a sub-folder), with a POSIX
// read lock of this process on the -shm file for as long as the folder lives, as SQLite holds one.
class LockedFolder {
public:
    LockedFolder() {
        dir = fs::temp_directory_path() / ("vorel-dialogs-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        // Contents whose names say nothing of their type: whoever wants the type must read them.
        for (const char* name : {"v.db", "v.db-wal", "v.db-shm"}) {
            std::ofstream f(dir / name, std::ios::binary);
            for (int i = 0; i < 4096; ++i) f.put(char((i * 37 + 11) & 0xff));
        }
        fd = ::open((dir / "v.db-shm").c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 120;
        lock.l_len = 1;
        locked = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0) inode = st.st_ino;
    }
    ~LockedFolder() {
        if (fd >= 0) ::close(fd);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Whether /proc/locks still shows the lock of this process on the -shm file.
    bool still_locked() const {
        std::ifstream in("/proc/locks");
        const std::string pid = std::to_string(::getpid());
        const std::string file = ":" + std::to_string(inode);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string number, kind, mode, type, owner, where;
            fields >> number >> kind >> mode >> type >> owner >> where;
            if (kind == "POSIX" && owner == pid && where.size() > file.size() &&
                where.compare(where.size() - file.size(), file.size(), file) == 0)
                return true;
        }
        return false;
    }
    QString path(const char* name = "") const { return QString::fromStdString((dir / name).string()); }

    fs::path dir;
    int fd = -1;
    bool locked = false;
    ino_t inode = 0;
};

// Lets the model list `folder` and then asks it what any view of it asks on painting: the
// icon and the type of every entry. Returns the number of entries listed.
int list_as_a_view_does(QFileSystemModel& model, const QString& folder) {
    const QModelIndex parent = model.index(folder);
    model.fetchMore(parent);
    // The count returned tells whether the folder was listed in time.
    (void)QTest::qWaitFor([&] { return model.rowCount(parent) > 0; }, 3000);
    QTest::qWait(200);
    for (int row = 0; row < model.rowCount(parent); ++row) {
        model.data(model.index(row, 0, parent), Qt::DecorationRole);
        model.data(model.index(row, 2, parent), Qt::DisplayRole);
    }
    QTest::qWait(200);
    return model.rowCount(parent);
}

QFileSystemModel* model_of(QFileDialog& dialog) { return dialog.findChild<QFileSystemModel*>(); }

QStringList button_texts(QWidget& w) {
    QStringList texts;
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) texts << b->text();
    return texts;
}

}  // namespace

TEST_F(QtTest, QtsOwnDialogsSpeakChineseWithTheirAccelerators) {
    QStringList printer_buttons, printer_labels;
    on_next_modal([&](QWidget& modal) {
        printer_buttons = button_texts(modal);
        for (QLabel* l : modal.findChildren<QLabel*>()) printer_labels << l->text();
        modal.close();
    });
    desk->printer_dialog("dw_print");
    // The accelerators stay in the translated texts (打印(&P), 选项(&O) >>, 名称(&N)).
    EXPECT_TRUE(printer_buttons.contains(QString::fromUtf8("打印(&P)"))) << printer_buttons.join('|').toStdString();
    EXPECT_TRUE(printer_buttons.contains(QString::fromUtf8("选项(&O) >>"))) << printer_buttons.join('|').toStdString();
    EXPECT_TRUE(printer_buttons.contains(QString::fromUtf8("取消"))) << printer_buttons.join('|').toStdString();
    EXPECT_TRUE(printer_labels.contains(QString::fromUtf8("名称(&N)："))) << printer_labels.join('|').toStdString();
    for (const QString& english : {QStringLiteral("&Print"), QStringLiteral("Cancel")})
        EXPECT_FALSE(printer_buttons.contains(english)) << english.toStdString();

    QStringList folder_labels;
    on_next_modal([&](QWidget& modal) {
        for (QLabel* l : modal.findChildren<QLabel*>()) folder_labels << l->text();
        modal.close();
    });
    desk->folder_dialog("请选择目录", QDir::rootPath().toStdString());
    EXPECT_TRUE(folder_labels.contains(QString::fromUtf8("查找范围："))) << folder_labels.join('|').toStdString();
}

TEST_F(QtTest, DialogsListTheDatabasesFolderWithoutOpeningItsFiles) {
    const char* const ways[] = {"printer dialog, output file typed", "printer dialog, browse button",
                                "folder dialog"};
    for (const std::string way : ways) {
        SCOPED_TRACE(way);
        LockedFolder folder;
        ASSERT_TRUE(folder.locked && folder.still_locked());
        int listed = 0;
        if (way == "folder dialog") {
            on_next_modal([&](QWidget& modal) {
                auto* dialog = qobject_cast<QFileDialog*>(&modal);
                if (dialog) listed = list_as_a_view_does(*model_of(*dialog), folder.path());
                modal.close();
            });
            desk->folder_dialog("请选择目录", folder.path().toStdString());
        } else {
            on_next_modal([&](QWidget& modal) {
                auto* edit = modal.findChild<QLineEdit*>(QStringLiteral("filename"));
                auto* browse = modal.findChild<QToolButton*>(QStringLiteral("fileBrowser"));
                if (!edit || !browse || !edit->isEnabled()) {
                    ADD_FAILURE() << "no output file to type into";
                    modal.close();
                    return;
                }
                edit->setFocus();
                edit->clear();
                if (way == "printer dialog, output file typed") {
                    type(edit, folder.path("v"));
                    QCompleter* completer = edit->completer();
                    auto* model = completer ? qobject_cast<QFileSystemModel*>(completer->model()) : nullptr;
                    if (model) list_as_a_view_does(*model, folder.path());
                    // The next key completes from the listed folder: v.db, v.db-shm, v.db-wal.
                    QTest::keyClick(edit, Qt::Key_Backspace);
                    type(edit, QStringLiteral("v"));
                    listed = completer->completionCount();
                    QAbstractItemModel* shown = completer ? completer->completionModel() : nullptr;
                    for (int row = 0; shown && row < shown->rowCount(); ++row)
                        shown->data(shown->index(row, 0), Qt::DecorationRole);
                    QTest::qWait(200);
                } else {
                    edit->setText(folder.path("out.pdf"));
                    on_next_modal([&](QWidget& chooser) {
                        auto* dialog = qobject_cast<QFileDialog*>(&chooser);
                        EXPECT_NE(chooser.windowTitle(), QStringLiteral("Print To File ..."));
                        if (dialog) listed = list_as_a_view_does(*model_of(*dialog), folder.path());
                        chooser.close();
                    });
                    browse->click();
                }
                modal.close();
            });
            // Printing to a file, so that the output file is there to type into.
            desk->printer().setOutputFormat(QPrinter::PdfFormat);
            desk->printer().setOutputFileName(folder.path("out.pdf"));
            desk->printer_dialog("dw_print");
        }
        EXPECT_GE(listed, 1) << "the dialog listed nothing: the check proves nothing";
        EXPECT_TRUE(folder.still_locked()) << "a file of the folder was opened and closed";
    }
}
