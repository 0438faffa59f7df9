// The page base class and the equipment, system and versions pages on
// objects whose values the test sets.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>

#include <memory>
#include <set>

#include "FakeObject.h"
#include "node/ObjectRef.h"
#include "pages/EditText.h"
#include "pages/EquipmentPages.h"
#include "pages/ObjectPage.h"

namespace k71q::pages {
namespace {
using testing::FakeObject;

// Reads a two-column list into pairs in display order, so a test can compare a row with one
// make_pair. Only top-level items count; children are not visited.
std::vector<std::pair<std::string, std::string>> Rows(QTreeWidget* list) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.emplace_back(list->topLevelItem(i)->text(0).toStdString(), list->topLevelItem(i)->text(1).toStdString());
    return rows;
}

// A page with an edit, a button the template leaves greyed and Apply Changes.
class TestPage : public CObjectPage {
public:
    explicit TestPage(node::CManagedObject* o) : CObjectPage(9000, o) {}
    void ReadValues() override {
        ++reads;
        // While the user has an unsent edit, a keeps the value of the last clean refresh, so it
        // can differ from what the object holds now. b has no control and is read on every
        // refresh.
        if (!IsDirty()) a = Object()->GetInt(5001);
        b = Object()->GetInt(5002);
    }
    void ShowValues() override {
        // The text follows the same rule as a: a dirty edit is left alone. SetShown(true) comes
        // last, so the change notification from the first fill finds IsShown() false and is not
        // taken for the user's edit.
        if (!IsDirty()) edit->setText(QString::number(a));
        SetShown(true);
    }
    // Offers both values to AddChange, which adds an item only where the value differs from the
    // object's. The count is taken before the vector is moved away, because its size afterwards
    // says nothing.
    void Apply() {
        std::vector<node::SetItem> items;
        AddChange(Object(), 5001, edit->text().toInt(), items);
        AddChange(Object(), 5002, b, items);
        collected = items.size();
        ApplyCollected(std::move(items));
    }
    // The two buttons start disabled here, before the base class first greys the page. That is the
    // template state which a later restore has to bring back, so the tests can tell "was grey
    // before" from "greyed by the page".
    void BuildControls() override {
        edit = Control(1001, new QLineEdit(this));
        greyed = Control(1002, new QPushButton("Greyed", this));
        greyed->setEnabled(false);
        apply = Control(kIdApplyChanges, new QPushButton("Apply Changes", this));
        apply->setEnabled(false);
    }
    // Only a change made while the values are shown counts as an edit. Without the IsShown() test,
    // the page's own first fill would make it dirty and the next refresh would be ignored.
    void OnCommand(int id, int code) override {
        if (id == 1001 && code == notify::EnChange && IsShown()) MarkDirty();
    }
    int reads = 0;
    int a = 0, b = 0;
    std::size_t collected = 0;
    QLineEdit* edit = nullptr;
    QPushButton* greyed = nullptr;
    QPushButton* apply = nullptr;
};

template <class Page>
struct Hosted {
    // Members are initialised in the order they are declared, not the order written here, so
    // object must stay declared before page: the page is built from object.get() after the
    // reference has been moved in.
    explicit Hosted(node::Ref<FakeObject> o) : object(std::move(o)), page(new Page(object.get())) {
        page->Create(&host);
        page->SetActive(true);
    }
    // The page is deleted in the destructor's body, while its host and its object are both still
    // alive. The members then go in reverse order, the object before the host.
    ~Hosted() { delete page; }
    QWidget host;
    node::Ref<FakeObject> object;
    Page* page;
};

// The ids are the values the fake object has. Group and kind decide what a page makes of it: the
// versions page, for instance, shows different rows for kind 1 and kind 7 in group 3.
node::Ref<FakeObject> MakeFake(std::vector<std::uint32_t> ids, int group = 1, int kind = -1) {
    return node::MakeObject<FakeObject>(std::move(ids), group, kind);
}

TEST(PageHelpers, FormatElapsedDoesNotWrapHours) {
    // 3661 is one hour, one minute and one second. 90000 is 25 times 3600 and 360000 is 100 times
    // 3600, so a clock that wrapped at a day would show 01:00:00 for the first, and one held to
    // two hour digits would fail on the second.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {3600, "01:00:00"}, {3661, "01:01:01"}, {90000, "25:00:00"}, {360000, "100:00:00"}};
    for (auto [seconds, text] : cases) EXPECT_EQ(CObjectPage::FormatElapsed(seconds), text) << seconds;
}

TEST(PageHelpers, NameValueColumnsAreAtLeastHalfTheListLessFour) {
    // One even and one odd width. Twice the frame is even, so 205 leaves an odd number of pixels
    // to share: halving it for both columns would lose one, and the check of the sum would see
    // that.
    for (int width : {204, 205}) {
        QTreeWidget list;
        list.resize(width, 100);
        CObjectPage::SetNameValueColumns(&list);
        EXPECT_GE(list.columnWidth(0), 100) << width;
        EXPECT_GE(list.columnWidth(1), 100) << width;
        // Together they fill the list: the room inside its frame now, its
        // viewport once it is laid out.
        EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), width - 2 * list.frameWidth()) << width;
        list.show();
        QCoreApplication::sendPostedEvents();  // the fit that showing queued
        EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width()) << width;
        EXPECT_EQ(list.headerItem()->text(0), "Name");
        EXPECT_EQ(list.headerItem()->text(1), "Value");
    }
}

// Qt ignores setChecked(false) on the checked button of an exclusive group, so clearing a group
// takes more than unchecking each button. Both kinds of exclusivity are covered: r1 to r3 are
// auto-exclusive through their shared parent, g1 and g2 belong to a QButtonGroup.
TEST(PageHelpers, CheckRadioInGroupChecksOneOrNoneOfAnExclusiveGroup) {
    QWidget parent;
    auto* r1 = new QRadioButton(&parent);
    auto* r2 = new QRadioButton(&parent);
    auto* r3 = new QRadioButton(&parent);
    QWidget other;
    auto* g1 = new QRadioButton(&other);
    auto* g2 = new QRadioButton(&other);
    QButtonGroup group;
    group.addButton(g1);
    group.addButton(g2);
    ASSERT_TRUE(group.exclusive());

    // The value counts from one, and a null entry keeps its place: 3 means r3 although the second
    // slot is empty.
    CheckRadioInGroup(3, {r1, nullptr, r3});
    EXPECT_FALSE(r1->isChecked());
    EXPECT_TRUE(r3->isChecked());
    CheckRadioInGroup(2, {r1, r2, r3});
    EXPECT_TRUE(r2->isChecked());
    EXPECT_FALSE(r3->isChecked());
    // Two values below the range and two above it. Button 1 is checked first each time, so a call
    // that did nothing would be noticed.
    for (int value : {0, -1, 4, 13}) {
        CheckRadioInGroup(1, {r1, r2, r3});
        CheckRadioInGroup(value, {r1, r2, r3});
        EXPECT_FALSE(r1->isChecked() || r2->isChecked() || r3->isChecked()) << value;
    }
    CheckRadioInGroup(1, {g1, g2});
    ASSERT_TRUE(g1->isChecked());
    CheckRadioInGroup(0, {g1, g2});
    EXPECT_FALSE(g1->isChecked() || g2->isChecked());
    // The groups stay exclusive for the user's clicks.
    EXPECT_TRUE(group.exclusive());
    EXPECT_TRUE(r1->autoExclusive());
    // Clicking g2 first gives the click on g1 something to uncheck, which it does only if the
    // group is exclusive again.
    g2->click();
    g1->click();
    EXPECT_TRUE(g1->isChecked());
    EXPECT_FALSE(g2->isChecked());
}

TEST(PageHelpers, MessageBoxFromStringGoesThroughTheHook) {
    std::vector<std::string> shown;
    PageHooks hooks;
    hooks.messageBox = [&](const std::string& t) { shown.push_back(t); };
    SetPageHooks(hooks);
    MessageBoxFromString(3088);
    // The hook holds a reference to the local vector, so it is taken out before the assertion,
    // which can leave the function early.
    SetPageHooks({});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The system is running low on virtual memory, please close some windows and try again.");
}

// A refresh's text in an edit: what stays of the user's selection and caret.
TEST(PageHelpers, ShowTextInEditKeepsWhatTheUserIsAboutToTypeOver) {
    enum class Before { Whole, Caret2, Part };
    struct Case {
        const char* name;
        const char* shown;
        const char* refreshed;
        Before before;
        bool focused;
        const char* text;
        const char* selected;
        int caret;
    };
    // Only a whole selection in the focused edit is selected again over new text, so that the next
    // key still replaces it all. A partial selection is dropped and the caret goes to the end, as
    // with "NODE-B" at 6. If the text is the same, selection and caret are left as they were.
    const Case cases[] = {
        {"same text, whole selection", "NODE-A", "NODE-A", Before::Whole, true, "NODE-A", "NODE-A", 6},
        {"same text, caret inside", "NODE-A", "NODE-A", Before::Caret2, true, "NODE-A", "", 2},
        {"new text, whole selection", "34", "15", Before::Whole, true, "15", "15", 2},
        {"new text, part selected", "NODE-A", "NODE-B", Before::Part, true, "NODE-B", "", 6},
        {"new text, whole selection, focus elsewhere", "34", "15", Before::Whole, false, "15", "", 2},
        {"longer than the user may type, whole", "0123456789abcdef", "0123456789abcdefXYZ", Before::Whole, true,
         "0123456789abcdefXYZ", "0123456789abcdefXYZ", 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This window is not shown, so setFocus only settles which child is the window's focus
        // widget. The focused and unfocused cases rest on that, not on an active window.
        QWidget window;
        auto* edit = new QLineEdit(&window);
        auto* other = new QLineEdit(&window);
        // Set before the texts go in, so the last case also shows that a refresh is not cut: 19
        // characters appear and stay wholly selected under a limit of 16.
        LimitTyping(edit, 16);
        edit->setText(c.shown);
        (c.focused ? edit : other)->setFocus();
        if (c.before == Before::Whole) edit->selectAll();
        else if (c.before == Before::Caret2) edit->setCursorPosition(2);
        else edit->setSelection(1, 2);
        ShowTextInEdit(edit, c.refreshed);
        EXPECT_EQ(edit->text().toStdString(), c.text);
        EXPECT_EQ(edit->selectedText().toStdString(), c.selected);
        EXPECT_EQ(edit->cursorPosition(), c.caret);
    }
    // An editable combo's edit takes the focus through its combo.
    QWidget window;
    auto* combo = new QComboBox(&window);
    combo->setEditable(true);
    combo->setEditText("16");
    // A combo's line edit has the combo as its focus proxy, so the window's focus widget is the
    // combo. Asking only whether the edit itself is that widget would lose the selection here.
    combo->setFocus();
    combo->lineEdit()->selectAll();
    ShowTextInEdit(combo->lineEdit(), "64");
    EXPECT_EQ(combo->lineEdit()->selectedText().toStdString(), "64");
}

// A typing limit of 16 over what the user does to a text the program put in.
TEST(PageHelpers, TypingLimitCutsOnlyWhatTheUserPutsIn) {
    enum class Act { Keys, Backspace, Paste, InputMethod, Undo };
    struct Case {
        const char* name;
        const char* shown;
        int selStart, selLength;  // length 0: the caret at selStart
        Act act;
        const char* input;
        const char* text;
        int caret;
    };
    // Twenty characters, four more than the limit used below.
    const char* const kLong = "0123456789ABCDEFGHIJ";
    // What fits is 16 less the characters that remain once the selection is gone, and not below
    // zero. Pasting into "ABC" leaves room for 13, so the caret moves from 1 to 14. Pasting over
    // four characters of "ABCDEF" leaves two, so 14 fit and the caret ends at 15. Typing over two
    // of the 20 leaves 18: the selection goes, the key is dropped and the caret stays at 10.
    const Case cases[] = {
        {"a long text, a key at its end", kLong, 20, 0, Act::Keys, "K", kLong, 20},
        {"at the limit, a key inside", "0123456789abcdef", 4, 0, Act::Keys, "X", "0123456789abcdef", 4},
        {"keys up to the limit", "0123456789abcd", 14, 0, Act::Keys, "XYZ", "0123456789abcdXY", 16},
        {"a long text wholly selected, a short name typed", kLong, 0, 20, Act::Keys, "SHORT", "SHORT", 5},
        {"part of a long text typed over: it goes, nothing comes", kLong, 10, 2, Act::Keys, "x",
         "0123456789CDEFGHIJ", 10},
        {"a selection typed over within the limit", "0123456789abcdef", 0, 4, Act::Keys, "XY", "XY456789abcdef", 2},
        {"deleting from a long text", kLong, 20, 0, Act::Backspace, "", "0123456789ABCDEFGHI", 19},
        {"a paste cut to what fits", "ABC", 1, 0, Act::Paste, "0123456789ABCDEFGH", "A0123456789ABCBC", 14},
        {"a paste over a selection", "ABCDEF", 1, 4, Act::Paste, "0123456789ABCDEFGH", "A0123456789ABCDF", 15},
        {"an input method's text cut to what fits", "0123456789abcd", 14, 0, Act::InputMethod, "XYZ",
         "0123456789abcdXY", 16},
        {"undoing a deletion from a long text", kLong, 20, 0, Act::Undo, "", kLong, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* edit = new QLineEdit(&window);
        // The maxLength of QLineEdit would cut setText as well. This limit has to let the
        // program's text through whole, which the check after setText confirms.
        LimitTyping(edit, 16);
        EXPECT_EQ(TypingLimit(edit), 16);
        edit->setText(c.shown);
        EXPECT_EQ(edit->text().toStdString(), c.shown);
        edit->setFocus();
        edit->setSelection(c.selStart, c.selLength);
        switch (c.act) {
            case Act::Keys:
                QTest::keyClicks(edit, c.input);
                break;
            case Act::Backspace:
                QTest::keyClick(edit, Qt::Key_Backspace);
                break;
            case Act::Paste:
                QGuiApplication::clipboard()->setText(c.input);
                QTest::keySequence(edit, QKeySequence::Paste);
                break;
            // A commit string arrives without key presses, so a limit that watched only keys would
            // let all three characters in. Two fit after the 14 already there.
            case Act::InputMethod: {
                QInputMethodEvent event;
                event.setCommitString(c.input);
                QCoreApplication::sendEvent(edit, &event);
                break;
            }
            // Undo brings the text back from 19 to 20 characters. Both are over the limit, so
            // restoring must not be treated as typing, or the deleted character would be lost.
            case Act::Undo:
                QTest::keyClick(edit, Qt::Key_Backspace);
                QTest::keySequence(edit, QKeySequence::Undo);
                break;
        }
        EXPECT_EQ(edit->text().toStdString(), c.text);
        EXPECT_EQ(edit->cursorPosition(), c.caret);
    }
    // A new limit holds for what comes next; what the edit shows stays.
    QWidget window;
    auto* edit = new QLineEdit(&window);
    LimitTyping(edit, 16);
    edit->setText("0123456789");
    // Lowering the limit leaves the ten characters in place. Once they are selected and typed over
    // nothing remains, so the first eight keys fit and the last two are dropped.
    LimitTyping(edit, 8);
    EXPECT_EQ(edit->text(), "0123456789");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "abcdefghij");
    EXPECT_EQ(edit->text(), "abcdefgh");
    // An edit that was not given a limit reports -1.
    EXPECT_EQ(TypingLimit(new QLineEdit(&window)), -1);
}

TEST(ObjectPageLifecycle, GreyUntilFirstValuesThenTemplateStatesComeBack) {
    Hosted<TestPage> h(MakeFake({5001, 5002}));
    TestPage& p = *h.page;
    // Created before the object was read: everything grey, also on a Redisplay.
    EXPECT_FALSE(p.edit->isEnabled());
    // The object has not answered yet, so this refresh must neither read values nor enable
    // anything; reads stays at 0.
    p.OnObjectChanged();
    EXPECT_FALSE(p.edit->isEnabled());
    EXPECT_EQ(p.reads, 0);

    h.object->SetInt(5001, 7);
    // The fake counts as read from here on. The test calls the page's refresh itself after each
    // answer, and that order matters: a refresh before the answer leaves the page grey.
    h.object->Answer();
    p.OnObjectChanged();
    EXPECT_TRUE(p.edit->isEnabled());
    EXPECT_FALSE(p.greyed->isEnabled());  // greyed in the template
    EXPECT_FALSE(p.apply->isEnabled());
    EXPECT_EQ(p.edit->text(), "7");

    // An inactive page restores its controls but reads nothing.
    p.SetActive(false);
    // Greyed by hand, so that the next refresh has something to restore. The count of reads
    // staying at 1 shows that restoring does not depend on reading.
    p.DisableControls();
    p.OnObjectChanged();
    EXPECT_TRUE(p.edit->isEnabled());
    EXPECT_EQ(p.reads, 1);
}

TEST(ObjectPageLifecycle, SecondDisableWithoutRestoreDoesNotGreyForGood) {
    Hosted<TestPage> h(MakeFake({5001, 5002}));
    TestPage& p = *h.page;
    h.object->Answer();
    p.OnObjectChanged();
    ASSERT_TRUE(p.edit->isEnabled());
    // The second call finds the edit already grey. If it recorded the states afresh, the edit
    // would be remembered as disabled and RestoreControls would leave it so. The states from the
    // first call have to last until the restore.
    p.DisableControls();
    p.DisableControls();
    p.RestoreControls();
    EXPECT_TRUE(p.edit->isEnabled());
    EXPECT_FALSE(p.greyed->isEnabled());
    // Each later refresh enables the same controls again.
    p.DisableControls();
    p.OnObjectChanged();
    EXPECT_TRUE(p.edit->isEnabled());
}

// A page whose handler greys it when its edit loses the focus: greying the
// focused edit takes the focus and runs that handler inside the first walk.
class GreyOnLeavePage : public TestPage {
public:
    using TestPage::TestPage;
    // Greying from inside the notification is the point of this class: DisableControls is entered
    // again before the outer call has finished its walk over the controls.
    void OnCommand(int id, int code) override {
        if (id == 1001 && code == notify::EnKillFocus) {
            ++leaves;
            DisableControls();
        }
        TestPage::OnCommand(id, code);
    }
    int leaves = 0;
};

TEST(ObjectPageLifecycle, DisableEnteredAgainFromTheFocusItMovesKeepsTheFirstStates) {
    Hosted<GreyOnLeavePage> h(MakeFake({5001, 5002}));
    GreyOnLeavePage& p = *h.page;
    h.object->Answer();
    p.OnObjectChanged();
    // Focus events reach only the active window. Without showing and activating it, greying the
    // edit would not run the handler and the test would prove nothing.
    h.host.show();
    h.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.host));
    p.edit->setFocus();
    ASSERT_TRUE(p.edit->hasFocus());
    p.DisableControls();
    // Makes sure the nested call really happened, and once only, before the restored states are
    // judged.
    ASSERT_EQ(p.leaves, 1);
    EXPECT_FALSE(p.edit->isEnabled());
    p.RestoreControls();
    EXPECT_TRUE(p.edit->isEnabled());
    EXPECT_FALSE(p.greyed->isEnabled());
}

// A page that writes down its controls' focus notifications.
class FocusLogPage : public TestPage {
public:
    using TestPage::TestPage;
    void BuildControls() override {
        TestPage::BuildControls();
        combo = Control(1003, new QComboBox(this));
        combo->addItems({"16", "64"});
    }
    // Writes entries such as "A in 1001" or "A out 1001", with the edit's and the combo's codes
    // treated alike. The call is then passed on, so changes still mark the page dirty.
    void OnCommand(int id, int code) override {
        const bool in = code == notify::EnSetFocus || code == notify::CbnSetFocus;
        if (in || code == notify::EnKillFocus || code == notify::CbnKillFocus)
            log->push_back(name + (in ? " in " : " out ") + std::to_string(id));
        TestPage::OnCommand(id, code);
    }
    // Must point at the test's vector before the page gets its first focus notification. Two pages
    // share one vector, which makes the order between them visible.
    std::vector<std::string>* log = nullptr;
    std::string name;
    QComboBox* combo = nullptr;
};

// A menu, the menu bar or a combo's list that takes the focus from a field
// and gives it back is no leave; the focus going on from there is, and the
// field is left before the next one is entered.
TEST(ObjectPageFocus, AMenuTakingTheFocusIsNoLeaveUntilTheFocusGoesOn) {
    std::vector<std::string> log;
    Hosted<FocusLogPage> a(MakeFake({5001, 5002}));
    Hosted<FocusLogPage> b(MakeFake({5001, 5002}));
    for (auto [h, name] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
        h->page->log = &log;
        h->page->name = name;
        h->object->Answer();
        h->page->OnObjectChanged();
    }
    auto* bar = new QMenuBar(&a.host);
    bar->addMenu("&File")->addAction("Nothing");
    a.host.show();
    a.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a.host));
    // Empties the log as it returns it, so each check sees only what happened since the one
    // before.
    const auto logged = [&] {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    };
    const auto popupOpen = [] { return QApplication::activePopupWidget() != nullptr; };
    QLineEdit* edit = a.page->edit;
    edit->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(logged(), std::vector<std::string>{"A in 1001"});

    {
        QMenu menu;
        menu.addAction("Copy");
        menu.popup(edit->mapToGlobal(QPoint(2, 2)));
        ASSERT_TRUE(QTest::qWaitFor(popupOpen));
        menu.close();
    }
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(logged(), std::vector<std::string>{}) << "a context menu";

    // The focus reason is what marks this as a menu taking the focus; the same move with the mouse
    // reason, as for the combo below, is a real leave.
    bar->setFocus(Qt::MenuBarFocusReason);  // Alt
    edit->setFocus(Qt::MenuBarFocusReason);  // Escape
    EXPECT_EQ(logged(), std::vector<std::string>{}) << "the menu bar";

    a.page->combo->setFocus(Qt::MouseFocusReason);
    // Here the focus does go on to another control, so the leave is reported, and before the
    // entry.
    EXPECT_EQ(logged(), (std::vector<std::string>{"A out 1001", "A in 1003"}));
    a.page->combo->showPopup();
    ASSERT_TRUE(QTest::qWaitFor(popupOpen));
    a.page->combo->hidePopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popupOpen(); }));
    EXPECT_TRUE(a.page->combo->hasFocus());
    EXPECT_EQ(logged(), std::vector<std::string>{}) << "a combo's list";

    // From the menu bar to a field of another window.
    edit->setFocus(Qt::MouseFocusReason);
    bar->setFocus(Qt::MenuBarFocusReason);
    // Drops what the setup just logged, so that the last check holds only the move to the other
    // window.
    logged();
    b.page->edit->setFocus();  // where that window's keys go once it is active
    b.host.show();
    b.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b.host));
    // The field in A was not reported as left while the menu bar had the focus. That leave is
    // still owed, and it has to come before the entry in B, even though the focus moved there from
    // the menu bar.
    EXPECT_EQ(logged(), (std::vector<std::string>{"A out 1001", "B in 1001"}));
}

TEST(ObjectPageLifecycle, ApplyWithoutDifferenceSendsNothingAndRedisplayKeepsEdits) {
    Hosted<TestPage> h(MakeFake({5001, 5002}));
    TestPage& p = *h.page;
    h.object->SetInt(5001, 7);
    h.object->SetInt(5002, 3);
    h.object->Answer();
    p.OnObjectChanged();

    // On a shown page setText raises the same change notification as typing, so it makes the page
    // dirty and enables Apply Changes.
    p.edit->setText("9");
    ASSERT_TRUE(p.IsDirty());
    ASSERT_TRUE(p.apply->isEnabled());
    // A Redisplay during the edit does not overwrite it.
    h.object->SetInt(5001, 8);
    h.object->Answer();
    p.OnObjectChanged();
    EXPECT_EQ(p.edit->text(), "9");

    // The object holds 8 by now, while the page's own a is still 7 because a dirty page does not
    // read it. That nothing is collected shows the comparison is with the object's current value.
    // The page still ends clean, with Apply Changes grey again.
    p.edit->setText("8");
    p.Apply();
    EXPECT_EQ(p.collected, 0u);
    EXPECT_FALSE(p.IsDirty());
    EXPECT_FALSE(p.apply->isEnabled());
    EXPECT_TRUE(p.edit->isEnabled());  // nothing sent, nothing greyed

    // 10 differs from the object's 8 while 5002 is still 3, so exactly one item goes out.
    p.edit->setText("10");
    p.Apply();
    EXPECT_EQ(p.collected, 1u);
    EXPECT_FALSE(p.edit->isEnabled());  // grey until the next refresh
    // The test plays the node's answer to the change. Only the refresh after it ends the grey
    // state.
    h.object->SetInt(5001, 10);
    h.object->Answer();
    p.OnObjectChanged();
    EXPECT_TRUE(p.edit->isEnabled());
    EXPECT_EQ(p.edit->text(), "10");
}

TEST(ObjectPageLifecycle, FocusAndCommandsReachTheBusyHook) {
    struct Call {
        bool setFocus, killFocus;
    };
    std::vector<Call> calls;
    PageHooks hooks;
    // The hook gets two flags: the first for a control gaining the focus, the second for one
    // losing it. A click reaches it with both false.
    hooks.pageCommand = [&](bool s, bool k) { calls.push_back({s, k}); };
    SetPageHooks(hooks);
    {
        // The page is created and destroyed while the hook is in place, so the count of three also
        // shows that neither step reports a command of its own.
        Hosted<TestPage> h(MakeFake({5001, 5002}));
        h.page->Notify(1001, notify::EnSetFocus);
        h.page->Notify(1002, notify::BnClicked);
        h.page->Notify(1001, notify::EnKillFocus);
    }
    SetPageHooks({});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0].setFocus);
    EXPECT_FALSE(calls[1].setFocus || calls[1].killFocus);
    EXPECT_TRUE(calls[2].killFocus);
}

// ---- Equipment Config page ---------------------------------------------------------

class ShelfConfigPage : public CEquipmentConfigPage {
public:
    using CEquipmentConfigPage::CEquipmentConfigPage;
    // The shelf positions that hold a Cap2 card. Fill it before the refresh, which works out the
    // clock choices.
    std::set<int> cap2;

protected:
    // Answers for the shelf without any card objects: with cap2 holding 5, position 5 gives 15 and
    // every other position 18. The card test below shows these types as "Cap2" and "Dmt4".
    int CardTypeAt(int position) override { return cap2.count(position) ? 15 : 18; }
};

// For unit 1 a Cap2 card at position 5 takes away 1225 and 1227, and one at 17 takes away 1225 and
// 1226; with both, only 1224 is left. Units 5 and 6 offer 1224 and 1225, for unit 6 even with a
// card at 5. Unit 2 has no clock group at all.
TEST(EquipmentConfigPage, ClockChoicesFollowTheCap2Cards) {
    struct Case {
        int unit;
        std::set<int> cap2;
        bool groupShown;
        std::set<int> enabled;  // among 1224-1227
    } cases[] = {
        {1, {}, true, {1224, 1225, 1226, 1227}},
        {1, {5}, true, {1224, 1226}},
        {1, {17}, true, {1224, 1227}},
        {1, {5, 17}, true, {1224}},
        {5, {}, true, {1224, 1225}},
        {6, {5}, true, {1224, 1225}},
        {2, {}, false, {}},
    };
    for (const auto& c : cases) {
        auto shelf = MakeFake({8006, 8007, 8008, 8011, 8016}, 2, 9);
        shelf->SetText(8006, "SN-1");
        shelf->SetText(8007, "HW 1.0");  // the node keeps the hardware version in 8007, CLEI in 8008
        shelf->SetText(8008, "CLEI-X");
        shelf->SetInt(8011, c.unit);
        // The value counts the clock buttons from one, so 2 checks 1225. It stays checked where
        // the cards leave it disabled, as in the second case.
        shelf->SetInt(8016, 2);
        shelf->Answer();
        QWidget host;
        // Declared after its host and so destroyed before it. A QWidget deletes the children it
        // still has, and this page lives on the stack.
        ShelfConfigPage page(shelf.get());
        page.cap2 = c.cap2;
        page.Create(&host);
        page.SetActive(true);
        page.OnObjectChanged();
        auto* group = FindControl(&page, 1228);
        ASSERT_NE(group, nullptr);
        // The host is not shown, so isVisible() would be false for everything; isHidden() tells
        // whether the page itself hid the group.
        EXPECT_EQ(!group->isHidden(), c.groupShown) << c.unit;
        if (c.groupShown) {
            for (int id = 1224; id <= 1227; ++id)
                EXPECT_EQ(FindControl(&page, id)->isEnabled(), c.enabled.count(id) == 1) << c.unit << " " << id;
            EXPECT_TRUE(static_cast<QRadioButton*>(FindControl(&page, 1225))->isChecked());
        }
        auto rows = Rows(page.List());
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[0], std::make_pair(std::string("Serial Number"), std::string("SN-1")));
        EXPECT_EQ(rows[1], std::make_pair(std::string("Hardware Version"), std::string("HW 1.0")));
        EXPECT_EQ(rows[2], std::make_pair(std::string("CLEI"), std::string("CLEI-X")));
        if (c.unit == 2) {
            ASSERT_EQ(rows.size(), 4u);
            EXPECT_EQ(rows[3], std::make_pair(std::string("Unit Type"), std::string("MCS")));
        }
    }
}

// A type without a name adds no row, so the list is shorter rather than showing a blank: types 18
// and 15 give six rows, 42 with 6 gives five. Type 11 does have a name, and that name is
// "unknown".
TEST(EquipmentConfigPage, CardShowsBothTypeNamesAndSkipsUnnamedTypes) {
    struct Case {
        int actual, config;
        std::vector<std::pair<std::string, std::string>> typeRows;
    } cases[] = {
        {18, 15, {{"Actual Type", "Dmt4"}, {"Config Type", "Cap2"}}},
        {42, 6, {{"Config Type", "OC3T"}}},    // no string above 41
        {-7, 11, {{"Config Type", "unknown"}}}, // a negative type names nothing
    };
    for (const auto& c : cases) {
        auto card = MakeFake({8006, 8007, 8008, 8009, 8011, 8015}, 3, 1);
        card->SetText(8009, "DMT4-1");
        card->SetInt(8011, c.actual);
        card->SetInt(8015, c.config);
        card->Answer();
        Hosted<CEquipmentConfigPage> h(card);
        h.page->OnObjectChanged();
        auto rows = Rows(h.page->List());
        ASSERT_EQ(rows.size(), 4 + c.typeRows.size()) << c.actual;
        EXPECT_EQ(rows[3], std::make_pair(std::string("Name"), std::string("DMT4-1")));
        for (std::size_t i = 0; i < c.typeRows.size(); ++i) EXPECT_EQ(rows[4 + i], c.typeRows[i]);
        // A card offers nothing to apply and has no clock choice, so both are hidden while the
        // list stays enabled.
        EXPECT_TRUE(FindControl(h.page, kIdApplyChanges)->isHidden());
        EXPECT_TRUE(h.page->List()->isEnabled());
        EXPECT_TRUE(FindControl(h.page, 1228)->isHidden());
    }
}

// ---- Node pages -----------------------------------------------------------------------

TEST(SystemConfigPage, EmptySoftwareVersionShowsDefaultAndNameEditIsLimited) {
    // 4013 is among the ids but gets no text; the third row then falls back to "1.01".
    auto node = MakeFake({2001, 2002, 4001, 4013}, 1);
    node->SetText(2001, "k71q");
    node->SetText(2002, "Lab");
    node->SetText(4001, "Node-A");
    node->Answer();
    Hosted<CSystemConfigPage> h(node);
    h.page->OnObjectChanged();
    auto rows = Rows(h.page->List());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], std::make_pair(std::string("System Name"), std::string("k71q")));
    EXPECT_EQ(rows[1], std::make_pair(std::string("Location"), std::string("Lab")));
    EXPECT_EQ(rows[2], std::make_pair(std::string("Software Version"), std::string("1.01")));
    EXPECT_EQ(h.page->NodeNameEdit()->text(), "Node-A");
    h.page->NodeNameEdit()->selectAll();
    // Real key presses, so they pass through the typing limit: of twenty digits the first sixteen
    // stay. They also mark the page dirty, which is what protects the text from the refresh below.
    QTest::keyClicks(h.page->NodeNameEdit(), "12345678901234567890");
    EXPECT_EQ(h.page->NodeNameEdit()->text(), "1234567890123456");
    EXPECT_TRUE(h.page->IsDirty());
    // Unsent edits survive a Redisplay.
    node->SetText(4001, "Node-B");
    node->Answer();
    h.page->OnObjectChanged();
    EXPECT_EQ(h.page->NodeNameEdit()->text(), "1234567890123456");
}

TEST(SystemPage, SaveResultLineAndMarkSaveInProgress) {
    const std::pair<int, const char*> cases[] = {{0, ""},
                                                 {1, "Last Save Result: In Progress"},
                                                 {2, "Last Save Result: Failed"},
                                                 {3, "Last Save Result: Succeeded"},
                                                 {4, "Last Save Result: Failed because of MCP Sync"},
                                                 {5, ""}};
    // Results 1 to 4 have a line; 0 and 5 lie outside that range and leave the list empty, which
    // is why the count is checked before item(0) is used.
    for (auto [result, text] : cases) {
        auto node = MakeFake({4010, 4011, 4012}, 1);
        node->SetInt(4010, 2);
        node->SetInt(4012, result);
        node->Answer();
        Hosted<CSystemPage> h(node);
        h.page->OnObjectChanged();
        QListWidget* line = h.page->StatusLine();
        EXPECT_EQ(line->count() ? line->item(0)->text().toStdString() : std::string(), text) << result;
        EXPECT_TRUE(static_cast<QRadioButton*>(FindControl(h.page, 1007))->isChecked());
        // Holds for result 1 as well: a save in progress as reported by the object does not grey
        // this button. MarkSaveInProgress below does.
        EXPECT_TRUE(FindControl(h.page, 1114)->isEnabled());
    }
    auto node = MakeFake({4010, 4011, 4012}, 1);
    node->SetInt(4012, 3);
    node->Answer();
    Hosted<CSystemPage> h(node);
    h.page->OnObjectChanged();
    // Changes only what the page shows. The object still says 3, so the next refresh puts
    // "Succeeded" back and enables the button again.
    h.page->MarkSaveInProgress();
    EXPECT_EQ(h.page->StatusLine()->item(0)->text(), "Last Save Result: In Progress");
    EXPECT_FALSE(FindControl(h.page, 1114)->isEnabled());
    h.page->OnObjectChanged();
    EXPECT_EQ(h.page->StatusLine()->item(0)->text(), "Last Save Result: Succeeded");
    EXPECT_TRUE(FindControl(h.page, 1114)->isEnabled());
}

TEST(SubsystemVersionsPage, RowsByCategoryAndScrollKeptAcrossRefreshes) {
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 10001; id <= 10017; ++id) ids.push_back(id);
    const std::pair<int, std::vector<std::string>> cases[] = {
        {1, {"Line Card"}},
        {3, {"Board Presence Scanner", "Trunk", "Address Translator", "Test and Diagnostics"}},
        {4, {"NMP"}},
        {5, {"MCP", "Board Presence Scanner"}},
        {6, {"Trunk", "Address Translator", "Test and Diagnostics"}},
        {7, {"Trunk", "Address Translator", "Test and Diagnostics", "Protection Switching"}},
        {2, {}},
    };
    for (const auto& [kind, extra] : cases) {
        auto card = MakeFake(ids, 3, kind);
        // Each text carries its own id, so a row's value shows which id it was read from.
        for (auto id : ids) card->SetText(id, std::string("v").append(std::to_string(id)));
        card->Answer();
        Hosted<CSubsystemVersionsPage> h(card);
        h.page->OnObjectChanged();
        auto rows = Rows(h.page->List());
        // Four rows are common to every kind and the extra ones follow in the order given. Kind 2
        // has just the four.
        ASSERT_EQ(rows.size(), 4 + extra.size()) << kind;
        EXPECT_EQ(rows[0], std::make_pair(std::string("Operating System"), std::string("v10001")));
        EXPECT_EQ(rows[3], std::make_pair(std::string("EC Application Library"), std::string("v10004")));
        for (std::size_t i = 0; i < extra.size(); ++i) EXPECT_EQ(rows[4 + i].first, extra[i]) << kind;
        if (kind == 7) {
            // Row 7 is the fourth extra row, "Protection Switching", so its value comes from
            // 10012.
            EXPECT_EQ(rows[7].second, "v10012");
        }
    }

    // Kind 7 gives eight rows, the longest list above, so there is something to scroll.
    auto card = MakeFake(ids, 3, 7);
    card->Answer();
    Hosted<CSubsystemVersionsPage> h(card);
    h.host.resize(420, 240);
    h.host.show();
    QTreeWidget* list = h.page->List();
    list->setFixedHeight(60);  // fewer rows fit than there are
    h.page->OnObjectChanged();
    // Lets the list lay itself out, since the scroll bar's range is not settled until then.
    // Setting the value 2 against a range of zero would be clamped to 0.
    QCoreApplication::processEvents();
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    list->verticalScrollBar()->setValue(2);
    // The second refresh shows the rows again and must leave the scroll position where the user
    // put it.
    h.page->OnObjectChanged();
    EXPECT_EQ(list->verticalScrollBar()->value(), 2);
}

}  // namespace
}  // namespace k71q::pages
