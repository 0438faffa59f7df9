// The Test, IDSL and Channels tabs on the node's own objects, the request
// thread on k71q-sim: which test modes each card offers, what Start, Stop
// and the fields send (from the sim's request log and its values), the IDSL
// channel list and its one-channel Apply, and layouts that do not clip.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QFocusEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "node/System.h"
#include "node/UiHost.h"
#include "pages/IdslPages.h"
#include "pages/PageFactory.h"
#include "pages/TemplateLayout.h"
#include "pages/TestPages.h"
#include "pages/tests/PageTestFixture.h"
#include "testsupport/SimProcess.h"

namespace k71q::pages {
namespace {

const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1";
// The argument has no leading dot, since the dot is added here.
std::string E1(const std::string& rest) { return kE1 + "." + rest; }

// Keeps the order and any repeats, so that a test can count how often a kind is offered.
std::vector<int> Kinds(node::CManagedObject* object) {
    Sink sink;
    object->AddPages(sink);
    std::vector<int> kinds;
    for (const auto& d : sink.pages) kinds.push_back(d.kind);
    return kinds;
}

// Whether a log line names exactly this OID.
bool Names(const std::string& line, const std::string& oid) {
    // The leading space keeps the OID from matching in the middle of a longer one. The check
    // behind the match does the same for the tail: a search for an OID ending in 105 must not
    // accept one ending in 1051. After such a partial hit the search goes on, because the exact
    // OID may follow later in the line.
    const std::string needle = " " + oid;
    for (std::size_t at = line.find(needle); at != std::string::npos; at = line.find(needle, at + 1)) {
        const std::size_t end = at + needle.size();
        if (end == line.size() || line[end] == ' ') return true;
    }
    return false;
}

void LeaveField(QWidget* edit) {
    // The event goes straight to the field and is handled before sendEvent returns, so this works
    // whether or not the test's window really has the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &out);
}

// A click on the button's caption, where a user clicks it.
void Click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    // A button can be stretched far wider than its caption, and a click in the middle of the empty
    // part may miss. With a width of 200 and a size hint of 60 the click lands at x = 30.
    const QPoint at(std::min(button->width(), button->sizeHint().width()) / 2, button->height() / 2);
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

void Retype(QLineEdit* edit, const QString& text) {
    // The text is typed as key events because setText does not emit textEdited, which real typing
    // does.
    edit->clear();
    QTest::keyClicks(edit, text);
}

TEST(TestAttributeMap, FamiliesAndPassThrough) {
    using node::kPortKindLine, node::kPortKindTrunk, node::kPortKindLsm, node::kPortKindMla;
    struct Case {
        int kind, type;
        std::uint32_t id, expected;
    };
    // The same attribute gets a different id by family: the duration becomes 12009 for kCardDs3t2,
    // 13011 for kCardLsm2 and 14026 for kCardMlae1. Kind and type count together, so kCardMla
    // under the trunk kind is left alone.
    const std::vector<Case> cases = {
        {kPortKindLine, node::kCardCap2, kTestDurationAttribute, 18525},
        {kPortKindLine, node::kCardDmt4f, kTestModeAttribute, 14025},
        {kPortKindTrunk, node::kCardDs3t2, kTestDurationAttribute, 12009},
        {kPortKindTrunk, node::kCardOc3t2, kTestModeAttribute, 13010},
        {kPortKindLsm, node::kCardLsm2, kTestDurationAttribute, 13011},
        {kPortKindLsm, node::kCardLsme3, kTestCommandAttribute, 12010},
        {kPortKindLsm, node::kCardLsme1, kTestModeAttribute, 14025},
        {kPortKindMla, node::kCardOc3l, kTestCommandAttribute, 13009},
        {kPortKindMla, node::kCardE3l, kTestModeAttribute, 12008},
        {kPortKindMla, node::kCardMlae1, kTestDurationAttribute, 14026},
        // Other attributes, other kinds and types outside a kind's list pass unchanged.
        {kPortKindTrunk, node::kCardDs3t, 14001, 14001},
        {node::kShelfKindLine, node::kCardSdsl, kTestCommandAttribute, kTestCommandAttribute},
        {kPortKindTrunk, node::kCardMla, kTestModeAttribute, kTestModeAttribute},
        {kPortKindMla, node::kCardUnconfigured, kTestModeAttribute, kTestModeAttribute},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTestPage::MapTestAttribute(c.kind, c.type, c.id), c.expected) << c.kind << " " << c.type << " " << c.id;
}

// Each test calls Start itself with the scenarios it needs, then takes ports with Port and pages
// with Open. Pages talk to the node through another thread, so a test waits with WaitValue before
// it reads the log or the sim's other values.
class LineTestPages : public PageTest {
protected:
    void Start(std::vector<std::string> scenarios) {
        testsupport::NodeOptions options;
        options.timeoutSeconds.reset();  // the request settings' own time-out
        StartNode(scenarios, options);
    }
    void TearDown() override {
        // The order matters: the pages close while the references to their objects are still held,
        // and the node stops last.
        ClosePages();
        objects.clear();
        StopNode();
    }
    // Shelf 1 is the control shelf (position = slot - 3), 2.. the line shelves.
    node::CPort* Port(int shelf, int position, int type, int port = 1) {
        node::CSystem* system = node::CSystem::GetSystem();
        // The line shelves count from zero in the system, so shelf 2 is GetLineShelf(0) and shelf
        // 4 is GetLineShelf(2). The casts give both branches one type.
        node::CShelf* s = shelf == 1 ? static_cast<node::CShelf*>(system->GetControlShelf())
                                     : static_cast<node::CShelf*>(system->GetLineShelf(shelf - 2));
        // The base class has to be named, because this Port hides the one it inherits.
        return PageTest::Port(s, position, type, port);
    }
    // The tab of that kind among the port's pages, created, active and showing the node's values.
    template <class P>
    P* Open(node::CPort* port, int kind) {
        node::PageDescriptor d = Descriptor(port, kind);
        // Null comes back when the descriptor is of another kind, the page is not a P or the first
        // read fails, so callers assert on the result before they use it.
        if (d.kind != kind) return nullptr;
        auto page = MakePage(d);
        // The plain pointer is taken before the move, since page is empty after it.
        auto* typed = dynamic_cast<P*>(page.get());
        if (!typed) return nullptr;
        // This reference keeps the object alive for as long as the page shows it.
        objects.push_back(d.object);
        Place(std::move(page));
        hosts.back()->show();
        if (!Reload(typed)) return nullptr;
        return typed;
    }
    // A fresh read of the page's object and the redisplay that follows it.
    bool Reload(CObjectPage* page) {
        // The read is done when Refresh returns, and the redisplay is called directly, so a test
        // can check the controls at once without waiting for a notification. A failed read leaves
        // the page as it was.
        if (page->Object()->Refresh() != 0) return false;
        page->OnObjectChanged();
        return true;
    }
    // Changes the value in the sim by its control command and not through a page. The tests count
    // on such a change not being logged as a SET.
    void Set(const std::string& oid, const std::string& value) { sim.MustControl("set " + E1(oid) + " i " + value); }
    // Polls for up to 20 seconds and returns false if the value never arrives.
    bool WaitValue(const std::string& oid, int value) {
        return testsupport::WaitUntil([&] { return sim.IntValue(E1(oid)) == value; }, 20000);
    }
    // The SET lines naming that OID.
    std::vector<std::string> Sets(const std::string& oid) {
        // Counts from the last ClearLog, or from the start of the log if there was none. A SET
        // that names several OIDs is found under each of them.
        std::vector<std::string> out;
        for (const auto& line : sim.LogLines("set"))
            if (Names(line, E1(oid))) out.push_back(line);
        return out;
    }
    // Start sets the command to 2, the controls stay grey until the next
    // refresh, and Stop sets it to 3: one SET each.
    void StartAndStop(node::CPort* port, const std::string& command) {
        // An assertion that fails in here leaves only this helper, so a caller that loops over
        // cases goes on with the next one.
        auto* page = Open<CTestPage>(port, node::kTestPage);
        ASSERT_NE(page, nullptr);
        QAbstractButton* start = Button(page, testid::Start);
        ASSERT_TRUE(start->isEnabled());
        Click(start);
        ASSERT_TRUE(WaitValue(command, 2));
        EXPECT_EQ(Sets(command).size(), 1u);
        EXPECT_FALSE(start->isEnabled());
        // Without this read the controls would still be grey from Start, and the click on Stop
        // would do nothing.
        ASSERT_TRUE(Reload(page));
        Click(Button(page, testid::Stop));
        ASSERT_TRUE(WaitValue(command, 3));
        EXPECT_EQ(Sets(command).size(), 2u);
    }
    static QAbstractButton* Button(QWidget* page, int id) { return qobject_cast<QAbstractButton*>(FindControl(page, id)); }
    static QAbstractButton* ButtonNamed(QWidget* page, const QString& text) {
        // Takes the first button whose caption is exactly the given text, so the captions used in
        // the tests must be unique on their page.
        for (auto* b : page->findChildren<QAbstractButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }

    std::vector<node::ObjectRef> objects;
};

TEST_F(LineTestPages, StartSendsTwoAndStopThreeToTheFamilysCommand) {
    struct Case {
        const char* what;
        int shelf, position, type, port;
        std::string command;  // E1-relative
    };
    // The OIDs end in the interface index. Position 6 on the control shelf is slot 9 and gives 91;
    // position 3 on the first line shelf is slot 4 and gives 1041. DS3T is different: its position
    // 4 goes with 211.
    const std::vector<Case> cases = {
        {"DS3T", 1, 4, node::kCardDs3t, 1, "4.2.1.1.1.10.211"},
        {"DS3L on MLA7", 1, 12, node::kCardDs3l, 1, "4.2.1.1.1.10.151"},
        {"MLA in slot 9", 1, 6, node::kCardMla, 1, "4.2.6.1.1.9.91"},
        {"CAP2", 2, 0, node::kCardCap2, 1, "4.2.2.1.1.25.1011"},
        {"SDSL", 2, 3, node::kCardSdsl, 1, "4.2.5.1.1.1.1.27.1041"},
        {"MLAT1 IMUX", 1, 7, node::kCardMlat1, 1, "4.2.5.1.1.1.1.27.101"},
    };
    // One node serves all the cases and the log is not cleared between them. The counts of one and
    // two still hold because each case has its own command OID.
    Start({"default.scn", "lines.scn"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartAndStop(Port(c.shelf, c.position, c.type, c.port), c.command);
    }
}

TEST_F(LineTestPages, StartAndStopOnTheStmTrunk) {
    Start({"stm.scn"});
    StartAndStop(Port(1, 4, node::kCardOc3t), "4.2.6.1.1.9.71");
}

TEST_F(LineTestPages, ModesFollowTheCardType) {
    Start({"default.scn", "lines.scn"});
    const QStringList all{"Line", "Terminal", "BERT", "Spectrum", "Auto Line", "Analog",
                          "Send CRC", "Send HEC", "Tone", "Phys Loop"};
    struct Case {
        const char* what;
        int shelf, position, type, port;
        QStringList enabled;  // every other mode is grey
    };
    // MLAT1 is listed twice because the port matters as well as the card type: port 1 offers only
    // Terminal, port 3 offers Line too.
    const std::vector<Case> cases = {
        {"DMT4F", 2, 6, node::kCardDmt4f, 1, {}},
        {"CAP2", 2, 0, node::kCardCap2, 1, {"Terminal", "BERT", "Spectrum"}},
        {"SDSL", 2, 3, node::kCardSdsl, 1, {"Line", "Terminal", "Spectrum", "Send CRC", "Send HEC"}},
        {"DMT4", 2, 2, node::kCardDmt4, 1, {"Send CRC", "Phys Loop"}},
        {"MLA", 1, 6, node::kCardMla, 1, {"Terminal"}},
        {"DS3L", 1, 12, node::kCardDs3l, 1, {"Line", "Terminal"}},
        {"LSMT1 IMUX", 4, 24, node::kCardLsmt1, 1, {"Line"}},
        {"MLAT1 IMUX", 1, 7, node::kCardMlat1, 1, {"Terminal"}},
        {"MLAT1 DS1", 1, 7, node::kCardMlat1, 3, {"Line", "Terminal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* page = Open<CTestPage>(Port(c.shelf, c.position, c.type, c.port), node::kTestPage);
        ASSERT_NE(page, nullptr);
        // Going through the full list catches a mode that is wrongly enabled as well as one that
        // is missing.
        for (const QString& mode : all) {
            QAbstractButton* radio = ButtonNamed(page, mode);
            ASSERT_NE(radio, nullptr) << mode.toStdString();
            EXPECT_EQ(radio->isEnabled(), c.enabled.contains(mode)) << mode.toStdString();
        }
        // The card that offers no mode has nothing to run, so its Start, Stop and duration are
        // grey too.
        const bool runnable = c.type != node::kCardDmt4f;
        EXPECT_EQ(Button(page, testid::Start)->isEnabled(), runnable);
        EXPECT_EQ(Button(page, testid::Stop)->isEnabled(), runnable);
        EXPECT_EQ(FindControl(page, testid::Duration)->isEnabled(), runnable);
        // isVisibleTo asks whether the button would show if the page did, so the answer does not
        // depend on the state of the window.
        EXPECT_FALSE(FindControl(page, testid::kModes[0])->isVisibleTo(page));
    }
}

// SDSL port 1 of LCS1 slot 4: interface index 1041, test attributes 14025-14027.
TEST_F(LineTestPages, ModeAndDurationAreSentAtOnce) {
    Start({"default.scn"});
    // Both values are set before the page opens, so that its first read already finds them.
    Set("4.2.5.1.1.1.1.25.1041", "1");
    Set("4.2.5.1.1.1.1.26.1041", "30");
    auto* page = Open<CTestPage>(Port(2, 3, node::kCardSdsl), node::kTestPage);
    ASSERT_NE(page, nullptr);
    auto* duration = qobject_cast<QLineEdit*>(FindControl(page, testid::Duration));
    EXPECT_EQ(duration->text(), "30");

    // Terminal is sent as 3. Further down, a 2 set in the sim comes back as Line.
    Click(ButtonNamed(page, "Terminal"));
    ASSERT_TRUE(WaitValue("4.2.5.1.1.1.1.25.1041", 3));
    ASSERT_TRUE(Reload(page));
    EXPECT_TRUE(ButtonNamed(page, "Terminal")->isChecked());

    // Not a number: the old value again, nothing sent, and the node's values show on the next refresh.
    Retype(duration, "abc");
    LeaveField(duration);
    // The restored value is padded to five characters, unlike the plain 30 that a refresh shows.
    EXPECT_EQ(duration->text(), "   30");
    // Comparing the whole list also proves that the message came up just once.
    EXPECT_EQ(boxes, std::vector<std::string>{"Please enter an integer."});
    EXPECT_FALSE(page->IsDirty());
    Set("4.2.5.1.1.1.1.25.1041", "2");
    Set("4.2.5.1.1.1.1.26.1041", "60");
    ASSERT_TRUE(Reload(page));
    EXPECT_EQ(duration->text(), "60");
    EXPECT_TRUE(ButtonNamed(page, "Line")->isChecked());

    Retype(duration, "45");
    LeaveField(duration);
    ASSERT_TRUE(WaitValue("4.2.5.1.1.1.1.26.1041", 45));
    ASSERT_TRUE(Reload(page));
    // The field is left a second time with its text unchanged, which must not send the duration
    // again.
    LeaveField(duration);
    // Stop comes after whatever the second leave might have sent.
    Click(Button(page, testid::Stop));
    ASSERT_TRUE(WaitValue("4.2.5.1.1.1.1.27.1041", 3));
    // One SET covers the refused text, the 45 and the second leave together. The mode likewise has
    // one, from the click on Terminal; the values set by control command do not count.
    EXPECT_EQ(Sets("4.2.5.1.1.1.1.26.1041").size(), 1u);
    EXPECT_EQ(Sets("4.2.5.1.1.1.1.25.1041").size(), 1u);
}

// IDSL port 1 of LCS1 slot 5: interface index 1051.
TEST_F(LineTestPages, IdslStartSendsFourSetsInOrderAndApplyOnlyTheMode) {
    Start({"default.scn"});
    node::CPort* port = Port(2, 4, node::kCardIdsl);
    const std::vector<int> kinds = Kinds(port);
    // An IDSL port has its own test tab in place of the general one.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), node::kTestPage), 0);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), node::kIdslPage), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), node::kChannelsPage), 1);

    Set("4.2.5.1.1.1.1.25.1051", "1");  // a mode that the list does not hold
    auto* page = Open<CIdslPage>(port, node::kIdslPage);
    ASSERT_NE(page, nullptr);
    auto* modes = qobject_cast<QComboBox*>(FindControl(page, idslid::TestMode));
    // With no row selected there is no mode to send, which is why the Start below must send
    // nothing.
    EXPECT_EQ(modes->currentIndex(), -1);
    EXPECT_EQ(qobject_cast<QComboBox*>(FindControl(page, idslid::IdslMode))->currentText(), "2B Plus D Bonded");
    Click(Button(page, idslid::Start));

    modes->setCurrentIndex(modes->findText("Bert 2B"));
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself.
    emit modes->activated(modes->currentIndex());
    EXPECT_TRUE(page->IsTestEdited());
    Retype(qobject_cast<QLineEdit*>(FindControl(page, idslid::Duration)), "20");
    Retype(qobject_cast<QLineEdit*>(FindControl(page, idslid::Address)), "3");
    Click(Button(page, idslid::Start));
    // The command is the last of the four SETs, so once it has arrived the log holds the others as
    // well.
    ASSERT_TRUE(WaitValue("4.2.5.1.1.1.1.27.1051", 2));
    std::vector<std::string> order;
    for (const auto& line : sim.LogLines("set")) {
        // Each value has to travel in its own SET, or the order of the columns could not be read
        // from the order of the lines.
        ASSERT_EQ(testsupport::OidCount(line), 1) << line;
        for (const char* column : {"25", "26", "30", "27"})
            if (Names(line, E1(std::string("4.2.5.1.1.1.1.") + column + ".1051"))) order.push_back(column);
    }
    // The first Start sent nothing.
    EXPECT_EQ(order, (std::vector<std::string>{"25", "26", "30", "27"}));
    // The entry Bert 2B is sent as 14.
    EXPECT_EQ(sim.IntValue(E1("4.2.5.1.1.1.1.25.1051")), 14);
    EXPECT_EQ(sim.IntValue(E1("4.2.5.1.1.1.1.26.1051")), 20);
    EXPECT_EQ(sim.IntValue(E1("4.2.5.1.1.1.1.30.1051")), 3);
    EXPECT_FALSE(page->IsTestEdited());

    ASSERT_TRUE(Reload(page));
    auto* idslMode = qobject_cast<QComboBox*>(FindControl(page, idslid::IdslMode));
    QAbstractButton* apply = Button(page, idslid::Apply);
    // The test fields edited above do not enable Apply; only a change of the IDSL mode does.
    EXPECT_FALSE(apply->isEnabled());
    idslMode->setCurrentIndex(2);
    emit idslMode->activated(2);
    ASSERT_TRUE(apply->isEnabled());
    // After this the log holds nothing but what Apply sends. The row with index 2 goes out as 3.
    sim.ClearLog();
    Click(apply);
    ASSERT_TRUE(WaitValue("4.2.5.1.1.1.1.55.1051", 3));
    const auto sets = sim.LogLines("set");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(Names(sets[0], E1("4.2.5.1.1.1.1.55.1051")));
    EXPECT_EQ(testsupport::OidCount(sets[0]), 1);
}

TEST_F(LineTestPages, ChannelsListAndOneChannelApply) {
    Start({"default.scn"});
    auto* page = Open<CChannelsPage>(Port(2, 4, node::kCardIdsl), node::kChannelsPage);
    ASSERT_NE(page, nullptr);
    auto* list = qobject_cast<QTreeWidget*>(FindControl(page, channelid::List));
    auto* group = qobject_cast<QGroupBox*>(FindControl(page, channelid::DataGroup));
    ASSERT_EQ(list->topLevelItemCount(), 8);
    const QStringList status{"Valid", "Valid", "Invalid", "Valid", "Valid", "Invalid", "Invalid", "Valid"};
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(list->topLevelItem(r)->text(0), QString::number(r + 1));
        // The VCIs run from 32, so channel 5 in row 4 has 36.
        EXPECT_EQ(list->topLevelItem(r)->text(1), QString::number(32 + r));
        EXPECT_EQ(list->topLevelItem(r)->text(2), status[r]);
    }
    EXPECT_EQ(group->title(), "Channel 1 Data");

    QTreeWidgetItem* row5 = list->topLevelItem(4);
    // visualItemRect gives viewport coordinates, so the clicks go to the viewport and not to the
    // list itself.
    const QPoint at = list->visualItemRect(row5).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    // ShownChannel counts from zero, while the title and the last number of the channel OIDs count
    // from one: 4 here is Channel 5 and the OIDs end in .5.
    EXPECT_EQ(page->ShownChannel(), 4);
    EXPECT_EQ(group->title(), "Channel 5 Data");
    EXPECT_EQ(qobject_cast<QLineEdit*>(FindControl(page, channelid::Vci))->text(), "36");
    EXPECT_TRUE(ButtonNamed(page, "B2")->isChecked());
    EXPECT_TRUE(ButtonNamed(page, "Enable")->isChecked());
    // The node may hold a mode that the user cannot choose here, so the button is checked and grey
    // at the same time.
    QAbstractButton* frf5 = ButtonNamed(page, "FRF.5_OneToOne");
    EXPECT_TRUE(frf5->isChecked());
    EXPECT_FALSE(frf5->isEnabled());
    EXPECT_FALSE(ButtonNamed(page, "FRF.5ManyToOne")->isEnabled());

    QAbstractButton* apply = Button(page, channelid::Apply);
    QAbstractButton* display = Button(page, channelid::Display);
    EXPECT_FALSE(apply->isEnabled());
    Click(ButtonNamed(page, "FRF.8"));
    Retype(qobject_cast<QLineEdit*>(FindControl(page, channelid::Vci)), "77");
    EXPECT_TRUE(apply->isEnabled());
    // While edits are pending the list and Display are locked, so another channel cannot be
    // brought up over them.
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(display->isEnabled());
    // A refresh while edits are pending keeps both the edits and the grey list.
    ASSERT_TRUE(Reload(page));
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(qobject_cast<QLineEdit*>(FindControl(page, channelid::Vci))->text(), "77");
    sim.ClearLog();
    Click(apply);
    ASSERT_TRUE(WaitValue("4.2.5.1.1.2.1.4.1051.5", 3));
    EXPECT_EQ(sim.IntValue(E1("4.2.5.1.1.2.1.2.1051.5")), 77);
    auto sets = sim.LogLines("set");
    ASSERT_EQ(sets.size(), 1u);
    // Only the two changed fields are sent, in one SET. That is also why waiting for one of them
    // is enough before the other is read.
    EXPECT_EQ(testsupport::OidCount(sets[0]), 2);
    EXPECT_TRUE(Names(sets[0], E1("4.2.5.1.1.2.1.2.1051.5")));
    EXPECT_TRUE(Names(sets[0], E1("4.2.5.1.1.2.1.4.1051.5")));

    // Edits that end where the channel is: Apply re-enables the list and sends nothing.
    ASSERT_TRUE(Reload(page));
    // B2 was checked before, so the two clicks end at the node's value. The page still counts as
    // edited until Apply compares the fields.
    Click(ButtonNamed(page, "B1"));
    Click(ButtonNamed(page, "B2"));
    EXPECT_FALSE(list->isEnabled());
    Click(apply);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(display->isEnabled());
    EXPECT_FALSE(apply->isEnabled());
    // Then a real change: the only SET after the first is this one.
    Click(ButtonNamed(page, "Disable"));
    Click(apply);
    ASSERT_TRUE(WaitValue("4.2.5.1.1.2.1.5.1051.5", 2));
    // The log was not cleared after the first Apply, so a count of two proves that the Apply
    // without changes sent nothing.
    sets = sim.LogLines("set");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_TRUE(Names(sets[1], E1("4.2.5.1.1.2.1.5.1051.5")));
    EXPECT_EQ(testsupport::OidCount(sets[1]), 1);

    // A bad PVC VCI is refused at Apply and nothing is sent.
    ASSERT_TRUE(Reload(page));
    Retype(qobject_cast<QLineEdit*>(FindControl(page, channelid::Vci)), "-4");
    Click(apply);
    EXPECT_EQ(boxes, std::vector<std::string>{"Please enter a positive integer."});
    // The refused edit stays pending, so the user can correct it and apply again.
    EXPECT_TRUE(page->IsDirty());
}

TEST_F(LineTestPages, LayoutKeepsEveryTextWhole) {
    Start({"default.scn"});
    node::CPort* idsl = Port(2, 4, node::kCardIdsl);
    // The three pages stay open together, and the two IDSL tabs belong to the same port.
    std::vector<CObjectPage*> opened{
        Open<CTestPage>(Port(2, 3, node::kCardSdsl), node::kTestPage),
        Open<CIdslPage>(idsl, node::kIdslPage),
        Open<CChannelsPage>(idsl, node::kChannelsPage),
    };
    for (CObjectPage* page : opened) {
        // Open returns null on failure, and a page that did not open is caught here before it is
        // used.
        ASSERT_NE(page, nullptr);
        ExpectNoClipping(page);
        // Besides the check of the single texts, the page as a whole must be at least as wide as
        // its layout needs.
        EXPECT_GE(page->width(), page->minimumSizeHint().width()) << page->Caption().toStdString();
    }
}

}  // namespace
}  // namespace k71q::pages
