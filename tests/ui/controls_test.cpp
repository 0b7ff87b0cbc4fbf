// Text entries, edit masks and drop-down lists as the operator types into them.
#include <string>
#include <vector>

#include "runtime/ui/controls.h"
#include "tests/ui/fixture.h"

using namespace rt::ui;
using uitest::UiTest;

namespace {

// The controls are built by their member initializers before the constructor body runs, so the
// body can set them up. ddlb_fpdm takes free text, while ddlb_fpbz is left without an edit field
// and so chooses among its items.
class w_entries : public Window {
public:
    w_entries() : Window("w_entries") {
        sle_name.set_tab_order(10);
        sle_pass.set_tab_order(20);
        sle_pass.set_password(true);
        em_fphm.set_tab_order(30);
        em_fphm.set_mask("########");
        em_date.set_tab_order(40);
        em_date.set_mask("yyyy-mm-dd");
        ddlb_fpdm.set_tab_order(50);
        ddlb_fpdm.set_allow_edit(true);
        ddlb_fpdm.set_limit(12);
        ddlb_fpbz.set_tab_order(60);
    }
    SingleLineEdit sle_name{*this, "sle_name"};
    SingleLineEdit sle_pass{*this, "sle_pass"};
    EditMask em_fphm{*this, "em_fphm"};
    EditMask em_date{*this, "em_date"};
    DropDownListBox ddlb_fpdm{*this, "ddlb_fpdm"};
    DropDownListBox ddlb_fpbz{*this, "ddlb_fpbz"};
};

class EntriesTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The runtime takes over the window; w only points at it and is valid until the window is
        // closed, at the latest in TearDown.
        w = static_cast<w_entries*>(open_window(std::make_unique<w_entries>()));
        ASSERT_NE(w, nullptr);
    }
    // Typing goes through the window to whichever control has the focus, so the focus must be set
    // first.
    void type_into(Control& c, std::string_view text) {
        c.SetFocus();
        w->type(text);
    }
    w_entries* w = nullptr;
};

}  // namespace

// An ASCII letter counts 1 byte and a Chinese character 2. With limit 4, "ab中c" keeps 1 + 1 + 2 =
// 4 bytes and refuses the c; a limit of 0 means no limit.
TEST_F(EntriesTest, ByteLimitCountsGbkBytes) {
    struct Case { std::size_t limit; const char* typed; const char* kept; };
    const Case cases[] = {
        {4, "中文字", "中文"},  // the third character would make 6 bytes
        {4, "ab中c", "ab中"},
        {5, "ab中c", "ab中c"},
        {3, "a中文", "a中"},
        {0, "没有限制的文字", "没有限制的文字"},
    };
    for (const Case& c : cases) {
        w->sle_name.set_text("");
        w->sle_name.set_limit(c.limit);
        type_into(w->sle_name, c.typed);
        EXPECT_EQ(w->sle_name.text(), c.kept) << c.typed << " limit " << c.limit;
    }
    EXPECT_TRUE(desk.lines().size() == 1);  // only "open": a full field refuses silently
}

// Refusal is per character: the letters before and after the refused one still go in.
TEST_F(EntriesTest, CharacterOutsideGbkIsRefusedWithMessage) {
    type_into(w->sle_name, "a😀b");
    EXPECT_EQ(w->sle_name.text(), "ab");
    EXPECT_EQ(desk.lines().back(),
              "box 错误信息 | 字符“😀”不在GBK字符集中，不能输入！ | stop | OK | OK (default)");
}

TEST_F(EntriesTest, ControlCharacterIsRefusedWithMessage) {
    type_into(w->sle_name, "a\tb\r");
    EXPECT_EQ(w->sle_name.text(), "ab");
    const std::vector<std::string> lines(desk.lines().end() - 2, desk.lines().end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "box 错误信息 | 控制字符“TAB（制表符）”不能输入！ | stop | OK | OK (default)",
                         "box 错误信息 | 控制字符“CR（回车符）”不能输入！ | stop | OK | OK (default)"}));
}

TEST_F(EntriesTest, TypingEditsAtCaretAndReplacesSelection) {
    int changes = 0;
    w->sle_name.editchanged = [&] { ++changes; };
    type_into(w->sle_name, "abcd");
    EXPECT_EQ(changes, 4);  // one event per keystroke
    // abcd loses its d, then from the start its a, and X goes in at the caret in front of bc.
    w->key(Key::Backspace);
    w->key(Key::Home);
    w->key(Key::Delete);
    w->type("X");
    EXPECT_EQ(w->sle_name.text(), "Xbc");
    EXPECT_EQ(w->sle_name.SelectText(2, 99), 2);  // clamped to the end
    EXPECT_EQ(w->sle_name.SelectedText(), "bc");
    w->type("中");
    EXPECT_EQ(w->sle_name.text(), "X中");

    // Select all on focus, where the window asks for it: typing replaces the text.
    w->sle_name.set_select_all_on_focus(true);
    // sle_name has the focus already; it must lose it first, or SetFocus would not count as an
    // entry and would select nothing.
    w->sle_pass.SetFocus();
    type_into(w->sle_name, "new");
    EXPECT_EQ(w->sle_name.text(), "new");
}

TEST_F(EntriesTest, ModifiedRaisedOnLeavingAfterOperatorChange) {
    int modified = 0;
    w->sle_name.modified = [&] { ++modified; };
    w->sle_name.SetFocus();
    // Text set from code is no operator change, so leaving after it raises nothing; the x typed
    // below does.
    w->sle_name.set_text("from code");
    w->key(Key::Tab);
    EXPECT_EQ(modified, 0);
    type_into(w->sle_name, "x");
    w->key(Key::Tab);
    EXPECT_EQ(modified, 1);
}

// One star for a character, not for a byte: the five characters give five stars although 中 takes
// two bytes in GBK.
TEST_F(EntriesTest, PasswordShowsStars) {
    type_into(w->sle_pass, "s3cr中");
    EXPECT_EQ(w->sle_pass.text(), "s3cr中");
    EXPECT_EQ(w->sle_pass.display_text(), "*****");
}

TEST_F(EntriesTest, EditMaskHoldsTypedCharacters) {
    type_into(w->em_fphm, "12a34567899");  // a letter refused, the ninth digit has no place
    EXPECT_EQ(w->em_fphm.text(), "12345678");
    w->key(Key::Backspace);
    EXPECT_EQ(w->em_fphm.text(), "1234567");

    w->em_fphm.set_text("");
    EXPECT_EQ(w->em_fphm.text(), "");
    type_into(w->em_date, "2024-03-05");  // the literals are skipped over
    // typed() holds the characters without the mask's literals, text() has them put in; setting a
    // formatted text from code fills typed() the same way.
    EXPECT_EQ(w->em_date.typed(), "20240305");
    EXPECT_EQ(w->em_date.text(), "2024-03-05");
    w->em_date.set_text("2006-12-31");
    EXPECT_EQ(w->em_date.display_text(), "2006-12-31");
    EXPECT_EQ(w->em_date.typed(), "20061231");
}

TEST_F(EntriesTest, DropDownItemsFindAndSelect) {
    auto& d = w->ddlb_fpdm;
    EXPECT_EQ(d.AddItem("310000000001"), 1);
    EXPECT_EQ(d.AddItem("310000000002"), 2);
    EXPECT_EQ(d.AddItem("440000000001"), 3);
    // Matches by beginning. Positions count from 1; a failed find gives -1, a failed SelectItem 0.
    EXPECT_EQ(d.FindItem("31"), 1);
    EXPECT_EQ(d.FindItem("31", 1), 2);  // searches after the start index
    EXPECT_EQ(d.FindItem("31", 2), -1);
    EXPECT_EQ(d.FindItem("99"), -1);
    EXPECT_EQ(d.SelectItem("44"), 3);
    EXPECT_EQ(d.text(), "440000000001");
    EXPECT_EQ(d.SelectItem("99"), 0);
    // Returns the number of items left. The selection was still 3 after the failed SelectItem, so
    // it moves to 2 with its item.
    EXPECT_EQ(d.DeleteItem(1), 2);
    EXPECT_EQ(d.selected(), 2);  // follows its item
    EXPECT_EQ(d.Reset(), 1);
    EXPECT_EQ(d.TotalItems(), 0);
    EXPECT_EQ(d.selected(), 0);

    // Editable: any text up to the limit.
    d.set_text("");
    // 13 digits against the limit of 12: the last 9 is refused.
    type_into(d, "3100000000019");
    EXPECT_EQ(d.text(), "310000000001");
}

TEST_F(EntriesTest, DropDownWithoutEditFieldChoosesByKeyAndPick) {
    auto& d = w->ddlb_fpbz;
    for (const char* item : {"0 正常发票", "1 作废发票", "2 负数发票", "2 全部"}) d.AddItem(item);
    std::vector<int> changed;
    d.selectionchanged = [&](int i) { changed.push_back(i); };
    type_into(d, "2");
    EXPECT_EQ(d.text(), "2 负数发票");
    w->type("2");  // the next item beginning with it
    EXPECT_EQ(d.text(), "2 全部");
    w->type("x");  // none: nothing changes
    w->key(Key::Up);
    EXPECT_EQ(d.selected(), 3);
    EXPECT_TRUE(d.pick(1));
    EXPECT_EQ(d.text(), "0 正常发票");
    // 3 and 4 from typing 2 twice, 3 from Up, 1 from the pick; x found nothing and raised nothing.
    EXPECT_EQ(changed, (std::vector<int>{3, 4, 3, 1}));
    d.SelectItem(2);  // from code: no event
    EXPECT_EQ(changed.size(), 4u);
}

TEST_F(EntriesTest, ObserversHearChangesRedrawAndDestruction) {
    // Declared outside the block, because the control still reports Destroyed into it while it is
    // being destroyed at the block's end.
    std::vector<Property> heard;
    std::vector<Property> window_heard;
    int window_observer = 0;
    {
        // A control outside the window, so that the test can end its life here.
        auto edit = std::make_unique<SingleLineEdit>(*w, "sle_temp");
        edit->observe([&](Control&, Property p) { heard.push_back(p); });
        window_observer = w->observe([&](Window&, Property p) { window_heard.push_back(p); });
        edit->set_text("a");
        edit->set_text("a");  // no change, no notice
        edit->SetRedraw(false);
        edit->set_enabled(false);
        edit->set_tag("不可见");
        edit->SetRedraw(true);  // one notice for everything meanwhile
        w->set_title("新标题");
    }
    // The window lives on until TearDown, after these locals are gone, so its observer must be
    // taken off here.
    w->unobserve(window_observer);
    EXPECT_EQ(heard, (std::vector<Property>{Property::Text, Property::Redraw, Property::Redraw,
                                            Property::Destroyed}));
    EXPECT_EQ(window_heard, std::vector<Property>{Property::Text});
    EXPECT_EQ(w->find("sle_temp"), nullptr);  // gone from the window's controls
}
