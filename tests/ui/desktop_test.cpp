// The headless desktop: queued answers, defaults and transcript lines.
#include <string>
#include <vector>

#include "tests/ui/fixture.h"

using namespace rt::ui;
using uitest::UiTest;

// The result is the button's position in its box, counted from 1, not the Answer itself: Cancel is
// 2 in OKCancel but 3 in YesNoCancel. A queued answer goes before the default button; without one
// the default is taken and the transcript says so.
TEST_F(UiTest, MessageBoxAnswersAndDefaults) {
    struct Case {
        Buttons buttons;
        int default_button;
        std::optional<Answer> queued;
        int result;
        const char* answer;
    };
    const Case cases[] = {
        {Buttons::OK, 1, std::nullopt, 1, "OK (default)"},
        {Buttons::YesNo, 2, std::nullopt, 2, "No (default)"},
        {Buttons::YesNo, 1, std::nullopt, 1, "Yes (default)"},
        {Buttons::YesNo, 2, Answer::Yes, 1, "Yes"},
        {Buttons::OKCancel, 1, Answer::Cancel, 2, "Cancel"},
        {Buttons::YesNoCancel, 2, Answer::Cancel, 3, "Cancel"},
        {Buttons::YesNoCancel, 1, Answer::No, 2, "No"},
        {Buttons::YesNo, 7, std::nullopt, 1, "Yes (default)"},  // no such button: the first
    };
    for (const Case& c : cases) {
        // The desktop is the same for all cases; without this, lines()[0] would stay the first
        // case's box.
        desk.clear_lines();
        if (c.queued) desk.queue_answer(*c.queued);
        EXPECT_EQ(MessageBox("提示信息", "是否打印？", Icon::Question, c.buttons, c.default_button), c.result);
        ASSERT_EQ(desk.lines().size(), 1u);
        EXPECT_EQ(desk.lines()[0], "box 提示信息 | 是否打印？ | question | " +
                                       std::string(buttons_name(c.buttons)) + " | " + c.answer);
    }
}

// A queued answer that does not fit is reported through on_mismatch, used up, and replaced by the
// default button, so it cannot slip on to a later box.
TEST_F(UiTest, AnswerThatIsNoButtonOfTheBoxIsReported) {
    std::vector<std::string> reasons;
    desk.on_mismatch = [&](const std::string& r) { reasons.push_back(r); };
    desk.queue_answer(Answer::Yes);
    EXPECT_EQ(MessageBox("出错信息", "失败！", Icon::Stop, Buttons::OK, 1), 1);
    EXPECT_EQ(reasons, std::vector<std::string>{"answer Yes is not a button of OK"});
    EXPECT_EQ(desk.lines().back(), "box 出错信息 | 失败！ | stop | OK | OK (default)");
    EXPECT_EQ(desk.pending_answers(), 0u);  // consumed
}

// Line breaks and tabs inside a text become a backslash and a letter, so a box stays one line of
// the transcript.
TEST_F(UiTest, TranscriptEscapesControlCharacters) {
    std::vector<std::string> sunk;
    desk.sink = [&](const std::string& line) { sunk.push_back(line); };
    MessageBox("提示", "当前发票代码为：310000000001\r\n\r\n目前还剩下 6\t张", Icon::Information,
               Buttons::OKCancel, 1);
    EXPECT_EQ(sunk, std::vector<std::string>{
                        "box 提示 | 当前发票代码为：310000000001\\r\\n\\r\\n目前还剩下 6\\t张 | "
                        "information | OKCancel | OK (default)"});
    // The sink gets the very lines the transcript keeps.
    EXPECT_EQ(sunk, desk.lines());
}

TEST_F(UiTest, PrinterPrintAndFolderDialogs) {
    std::vector<bool> hooked;
    // Called with the outcome already decided; the string it returns ends up in the print line,
    // after ok or fail.
    desk.print_hook = [&](const rt::print::Document&, std::string_view job, bool ok) {
        hooked.push_back(ok);
        return ok ? "/tmp/print-1.txt" : std::string(job) + ".failed";
    };
    const auto& doc = *reinterpret_cast<const rt::print::Document*>(&desk);  // never read

    EXPECT_TRUE(desk.printer_dialog("dw_print"));
    // Queued outcomes go before the defaults, which are ok for the printer dialog and print, but
    // cancel for the folder dialog.
    desk.queue_printer(false);
    EXPECT_FALSE(desk.printer_dialog("dw_print"));
    EXPECT_TRUE(desk.print(doc, "dw_print"));
    desk.queue_print(false);
    EXPECT_FALSE(desk.print(doc, "dw_print"));
    EXPECT_EQ(desk.folder_dialog("请选择目录", "/home"), std::nullopt);
    desk.queue_folder("/srv/导出");
    EXPECT_EQ(desk.folder_dialog("请选择目录", "/home"), "/srv/导出");
    // A queued nullopt is a cancel chosen by the operator: same result as the default, but without
    // the (default) mark.
    desk.queue_folder(std::nullopt);
    EXPECT_EQ(desk.folder_dialog("请选择目录", "/home"), std::nullopt);

    EXPECT_EQ(hooked, (std::vector<bool>{true, false}));
    EXPECT_EQ(desk.lines(), (std::vector<std::string>{
                                "printer-dialog → ok (default)",
                                "printer-dialog → cancel",
                                "print dw_print → ok /tmp/print-1.txt (default)",
                                "print dw_print → fail dw_print.failed",
                                "folder-dialog 请选择目录 → cancel (default)",
                                "folder-dialog 请选择目录 → /srv/导出",
                                "folder-dialog 请选择目录 → cancel",
                            }));
}

TEST_F(UiTest, ScreenSizeQueuedAndFailing) {
    EXPECT_EQ(desk.screen_size(), (Size{1024, 768}));
    desk.set_screen(Size{800, 600});
    EXPECT_EQ(desktop().screen_size(), (Size{800, 600}));
    // Stands for a desktop that cannot tell its screen size.
    desk.set_screen(std::nullopt);
    EXPECT_FALSE(desktop().screen_size().has_value());
}
