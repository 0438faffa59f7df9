// The DSL configuration pages on the node's own objects, the request thread
// on k71q-sim with the extra line cards: what they show, what one Apply
// sends (from the sim's request log and values) and their layout.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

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
#include "pages/DslPages.h"
#include "pages/PageFactory.h"
#include "pages/TemplateLayout.h"
#include "pages/tests/PageTestFixture.h"
#include "testsupport/SimProcess.h"

namespace k71q::pages {
namespace {

// Root of the OIDs the tests build. It has no trailing dot, so each suffix brings its own, as in
// ".4.2.5.1.".
const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1";

// A DSL settings variable (14xxx, 16xxx) of the port with that interface index.
std::string Var(std::uint32_t id, int ifIndex) {
    // Ids from 16000 up live in table 5, the others in table 1, and the last three digits are the
    // column. Var(14037, 1071) ends in ".4.2.5.1.1.1.1.37.1071" and Var(16002, 1041) in
    // ".4.2.5.1.5.1.1.2.1041". An id of 15xxx would land on the 14xxx variable with the same last
    // digits, so pass none here.
    const std::string table = id >= 16000 ? "5" : "1";
    return kE1 + ".4.2.5.1." + table + ".1.1." + std::to_string(id % 1000) + "." + std::to_string(ifIndex);
}

// The tests share one pattern: Put sets the sim's values, Open shows them on a page, typing or
// clicking edits the page, sim.ClearLog empties the request log, and Apply sends. WaitForSets then
// gives the SETs that went out, and sim.IntValue shows what the node holds afterwards. The SET
// leaves on the request thread, so its effects are waited for, while the page's own state (dirty
// flag, greyed controls) is checked straight after the click.
class DslPages : public PageTest {
protected:
    void SetUp() override {
        StartNode({"default.scn", "lines.scn"});
        // A fatal gtest failure returns only from the function it occurs in, so without this check
        // SetUp would go on to look up shelves on a node that did not start.
        if (HasFatalFailure()) return;
        mcs = node::CSystem::GetSystem()->GetControlShelf();
        lcs1 = node::CSystem::GetSystem()->GetLineShelf(0);
    }
    // Waits until the log holds at least n SETs and returns all of them, which may be more than n.
    // A timeout records a failure but does not end the test, so callers assert the size before
    // they index the result. Call sim.ClearLog before the Apply under test, or earlier SETs count
    // too.
    std::vector<std::string> WaitForSets(std::size_t n) {
        EXPECT_TRUE(testsupport::WaitUntil([&] { return Sets().size() >= n; }, 20000));
        return Sets();
    }
    // Changes the value on the sim behind the page's back; an open page shows it after Reread. The
    // value is a signed 32-bit integer, so an unsigned one above 2147483647 is written as its
    // negative twin: -3 stands for 4294967293. A failed command ends only Put, and the calling
    // test runs on with the failure recorded.
    void Put(const std::string& oid, int value) {
        ASSERT_EQ(sim.Command("set " + oid + " i " + std::to_string(value)), "");
    }
    // QAbstractButton::click does nothing on a disabled button, so the page must hold an edit that
    // has enabled Apply before this is called.
    static void Apply(QWidget* page) { Ctl<QAbstractButton>(page, kIdApplyChanges)->click(); }
    // Where each OID stands in a log line (npos when missing).
    static std::vector<std::size_t> Positions(const std::string& line, const std::vector<std::string>& oids) {
        std::vector<std::size_t> at;
        // The leading space ties the match to the start of an OID in the log line, so the tail of
        // a longer one does not count.
        for (const auto& oid : oids) at.push_back(line.find(" " + oid));
        return at;
    }

    // Both shelves are set in SetUp. They stay null when the node does not start, and gtest then
    // skips the test body.
    node::CControlShelf* mcs = nullptr;
    node::CLineShelf* lcs1 = nullptr;
};

// The index is made of 1000, ten times the slot, and the port: slot 7, port 1 gives 1071. Port()
// takes the position counted from 0, so the same card is opened with position 6.
constexpr int kDmt4fIf = 1071;  // LCS1 slot 7
// The seven groups that the Auto/Manual combo 1488 greys or enables together on a DMT4F.
constexpr int kAtucGroupIds[] = {1493, 1509, 1494, 1490, 1510, 1492, 1511};
// One button from each of the seven ATUC pairs; choosing it sends 1, as 1051 does for 14042.
constexpr int kAtucEnableIds[] = {1045, 1047, 1049, 1053, 1292, 1039, 1051};

// DMT4 shows nine groups and no combos, hence 9 sendable items. DMT4F adds the combos 1488 and
// 1489, hence 11, and keeps its two ATUR pairs greyed but counted. The second half follows combo
// 1488 as the node and then the user change it, and ends with an Apply that must send one item.
TEST_F(DslPages, DmtPageShowsItsGroupsByCardType) {
    auto* dmt4 = Open<CDmtLinePage>(Port(lcs1, 2, node::kCardDmt4), node::kDmtLinePage);
    ASSERT_TRUE(dmt4);
    EXPECT_EQ(dmt4->Caption(), "DMT");
    EXPECT_EQ(dmt4->SendableCount(), 9);
    // isVisibleTo asks whether the control would show if the page did, so the answer does not
    // depend on the page's window being on screen.
    for (int id : {1493, 1509, 1494, 1490, 1510, 1496, 1492, 1495, 1511, 1045, 1037, 1043})
        EXPECT_TRUE(Ctl(dmt4, id)->isVisibleTo(dmt4) && Ctl(dmt4, id)->isEnabled()) << id;
    for (int id : {1482, 1483, 1488, 1489}) EXPECT_FALSE(Ctl(dmt4, id)->isVisibleTo(dmt4)) << id;
    EXPECT_EQ(Ctl<QGroupBox>(dmt4, 1493)->title(), "Const Margin Improvement");

    // These go in before the page is opened, since opening shows what the node holds: 14088 = 3
    // has no entry in combo 1489, 14089 = 1 is "Auto", and 14037 = 2 checks radio 1044.
    Put(Var(14088, kDmt4fIf), 3);
    Put(Var(14089, kDmt4fIf), 1);
    Put(Var(14037, kDmt4fIf), 2);
    auto* page = Open<CDmtLinePage>(Port(lcs1, 6, node::kCardDmt4f), node::kDmtLinePage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->SendableCount(), 11);
    EXPECT_EQ(Ctl<QGroupBox>(page, 1493)->title(), "Power Management");
    EXPECT_EQ(Ctl<QGroupBox>(page, 1494)->title(), "US Pilot Mod");
    EXPECT_EQ(Ctl<QGroupBox>(page, 1490)->title(), "Fast Retrain");
    EXPECT_EQ(Ctl<QGroupBox>(page, 1492)->title(), "DS Pilot Mod");
    EXPECT_TRUE(Ctl<QAbstractButton>(page, 1044)->isChecked());
    // Combo 1489 offers "Auto" only; 3 selects nothing.
    auto* mode = Ctl<QComboBox>(page, 1489);
    ASSERT_EQ(mode->count(), 1);
    EXPECT_EQ(mode->itemText(0), "Auto");
    EXPECT_EQ(mode->currentIndex(), -1);
    // The ATUR pairs are greyed by the card type, not by the combo: 1496 is still disabled below
    // once the mode is "Manual".
    EXPECT_FALSE(Ctl(page, 1496)->isEnabled());
    EXPECT_FALSE(Ctl(page, 1037)->isEnabled());
    // "Auto" greys the seven ATUC groups, the node's value included.
    EXPECT_EQ(Ctl<QComboBox>(page, 1488)->currentText(), "Auto");
    for (int id : kAtucGroupIds) EXPECT_FALSE(Ctl(page, id)->isEnabled()) << id;
    // Changed to "Manual" on the node while the page is open: the refresh enables them.
    Put(Var(14089, kDmt4fIf), 2);
    Reread(*page);
    for (int id : kAtucGroupIds) EXPECT_TRUE(Ctl(page, id)->isEnabled()) << id;
    for (int id : kAtucEnableIds) EXPECT_TRUE(Ctl(page, id)->isEnabled()) << id;
    EXPECT_FALSE(Ctl(page, 1496)->isEnabled());
    // Index 0 is "Auto" (node value 1) and index 1 is "Manual" (2). The user's choice greys or
    // enables the groups at once, with no read in between.
    Select(page, 1488, 0);
    for (int id : kAtucEnableIds) EXPECT_FALSE(Ctl(page, id)->isEnabled()) << id;
    Select(page, 1488, 1);
    for (int id : kAtucEnableIds) EXPECT_TRUE(Ctl(page, id)->isEnabled()) << id;
    // The selection is back on the node's own value, yet the page is dirty: the flag records that
    // the user edited something. What differs from the node is worked out at Apply.
    EXPECT_TRUE(page->IsDirty());
    // "Manual" is what the node holds and 1489 shows no selection: neither is
    // sent, not even once the node holds another value outside the list.
    Ctl<QAbstractButton>(page, 1051)->click();
    Put(Var(14088, kDmt4fIf), 4);
    Reread(*page);
    EXPECT_EQ(mode->currentIndex(), -1);
    sim.ClearLog();
    Apply(page);
    const auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    // One item out of 11: only 14042, from the click on 1051, differs from the node.
    EXPECT_EQ(testsupport::OidCount(sets[0]), 1);
    EXPECT_NE(sets[0].find(Var(14042, kDmt4fIf)), std::string::npos);
    // The log shows that the request arrived; the value shows that the node took it.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(Var(14042, kDmt4fIf)) == 1; }, 20000));
    EXPECT_EQ(sim.IntValue(Var(14088, kDmt4fIf)), 4);
}

// Nine changes must travel in a single SET and in a fixed sequence that is not ascending by id.
// Fields that the user edited go out even though "Auto" has greyed them since.
TEST_F(DslPages, DmtPageSendsEveryChangeInOneSetInItsOrder) {
    Put(Var(14088, kDmt4fIf), 3);
    Put(Var(14089, kDmt4fIf), 2);
    auto* page = Open<CDmtLinePage>(Port(lcs1, 6, node::kCardDmt4f), node::kDmtLinePage);
    ASSERT_TRUE(page);
    // Every field the user changed: the seven ATUC pairs (greyed again by
    // "Auto" after the clicks) and both combos. The greyed ATUR pairs keep
    // what the node set while the page held its edits.
    for (int id : kAtucEnableIds) Ctl<QAbstractButton>(page, id)->click();
    Select(page, 1489, 0);
    Select(page, 1488, 0);
    // Set while the page is dirty. The reread must keep the user's clicks (1045 stays checked) and
    // still bring the new 2 into the greyed ATUR pairs (1036 is not checked). A stale greyed value
    // would differ from the node's and could add 16032 or 16033 to the SET.
    Put(Var(16032, kDmt4fIf), 2);
    Put(Var(16033, kDmt4fIf), 2);
    Reread(*page);
    EXPECT_TRUE(Ctl<QAbstractButton>(page, 1045)->isChecked());
    EXPECT_FALSE(Ctl<QAbstractButton>(page, 1036)->isChecked());
    sim.ClearLog();
    Apply(page);
    EXPECT_FALSE(page->IsDirty());
    const auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    // Seven ATUC pairs plus the two combos.
    EXPECT_EQ(testsupport::OidCount(sets[0]), 9);
    std::vector<std::string> order;
    // The expected sequence: the mode 14089 goes after the seven pairs and before 14088.
    for (std::uint32_t id : {14037, 14039, 14040, 14038, 14033, 14034, 14042, 14089, 14088})
        order.push_back(Var(id, kDmt4fIf));
    const auto at = Positions(sets[0], order);
    for (std::size_t i = 0; i < at.size(); ++i) {
        // This check has to come before the comparison: npos is the largest size_t, so a missing
        // OID would otherwise count as standing after its predecessor.
        ASSERT_NE(at[i], std::string::npos) << order[i];
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << order[i];
        }
    }
    // 14088 is the last item of the one SET, so the values below are read without another wait.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(Var(14088, kDmt4fIf)) == 1; }, 20000));
    EXPECT_EQ(sim.IntValue(Var(14089, kDmt4fIf)), 1);
    EXPECT_EQ(sim.IntValue(Var(14037, kDmt4fIf)), 1);
    EXPECT_EQ(sim.IntValue(Var(14042, kDmt4fIf)), 1);
    EXPECT_EQ(sim.IntValue(Var(16032, kDmt4fIf)), 2);
    EXPECT_EQ(sim.IntValue(Var(16033, kDmt4fIf)), 2);
    // Greyed until the object's next refresh.
    EXPECT_FALSE(Ctl(page, 1045)->isEnabled());
    EXPECT_FALSE(Ctl(page, 1488)->isEnabled());
}

// Position 3 in Port(), by the same rule as kDmt4fIf: 1000 + 4 * 10 + 1.
constexpr int kSdslIf = 1041;  // LCS1 slot 4
constexpr int kCap4If = 1061;  // LCS1 slot 6
// Control-shelf indexes have no 1000: slot 10, port 1 gives 101 and port 2 gives 102. The position
// passed to Port() for this card is 7, not the slot less one as on the line shelf.
constexpr int kImuxIf = 101;   // MLAT1 at control-shelf slot 10, port 1
constexpr int kDs1If = 102;

// Types a distinct number into every visible, enabled edit; gives the ids in order.
std::vector<int> TypeEveryField(QWidget* page, int first) {
    std::vector<int> ids;
    int value = first;
    for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
        // Skips what a user could not type into, so the number of ids returned is also the number
        // of editable fields, which the tests compare.
        if (!edit->isVisibleTo(page) || !edit->isEnabled()) continue;
        // Consecutive numbers make each field differ from its neighbours. A number equal to what
        // the node already holds would not be sent and would leave the item count short, so choose
        // first with the node's values in mind.
        edit->setText(QString::number(value++));
        ids.push_back(ControlId(edit));
    }
    return ids;
}

// On SDSL a single entry, field 1232, drives all the rates. The test also covers the mapping of
// mode values to combo entries and the rule that a value the node already holds is left out of the
// SET.
TEST_F(DslPages, SdslRatesFollowMaxAtucAndMapTheStartupMode) {
    struct ModeCase {
        int value;
        int index;
    };
    // Node value 1 is "Fixed" (index 0) and 4 is "EOC Fast" (index 1); 5 and 2 have no entry and
    // must select nothing. Each value gets a newly opened page.
    for (const ModeCase& c : {ModeCase{1, 0}, ModeCase{4, 1}, ModeCase{5, -1}, ModeCase{2, -1}}) {
        Put(Var(14001, kSdslIf), c.value);
        auto* page = Open<CDslRatesPage>(Port(lcs1, 3, node::kCardSdsl), node::kDslRatesPage);
        ASSERT_TRUE(page);
        EXPECT_EQ(Ctl<QComboBox>(page, 1230)->currentIndex(), c.index) << c.value;
    }
    // Rates are held in units and shown in thousands, so 64000 appears as "64".
    Put(Var(14045, kSdslIf), 64000);
    Put(Var(16003, kSdslIf), 768000);  // already there: not sent
    auto* page = Open<CDslRatesPage>(Port(lcs1, 3, node::kCardSdsl), node::kDslRatesPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->SendableCount(), 5);
    EXPECT_EQ(Ctl<QGroupBox>(page, 1321)->title(), "Startup Mode");
    auto* mode = Ctl<QComboBox>(page, 1230);
    ASSERT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->itemText(0), "Fixed");
    EXPECT_EQ(mode->itemText(1), "EOC Fast");
    EXPECT_FALSE(Ctl(page, 1231)->isVisibleTo(page));
    EXPECT_FALSE(Ctl(page, 1474)->isVisibleTo(page));
    // Both rate-degraded fields show 14045; only the ATUC one can be edited.
    EXPECT_EQ(Ctl<QLineEdit>(page, 1172)->text(), "64");
    EXPECT_EQ(Ctl<QLineEdit>(page, 1173)->text(), "64");
    for (int id : {1233, 1234, 1235, 1173, 1166, 1167, 1169, 1170}) EXPECT_FALSE(Ctl(page, id)->isEnabled()) << id;
    EXPECT_EQ(Ctl<QLineEdit>(page, 1166)->text(), "0");

    // The three greyed rates copy the entry as it is typed, before any Apply.
    Type(page, 1232, "768");
    for (int id : {1234, 1233, 1235}) EXPECT_EQ(Ctl<QLineEdit>(page, id)->text(), "768") << id;
    sim.ClearLog();
    Apply(page);
    const auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    // 14002 and 16002. 16003 follows to 768 as well, but 768 * 1000 equals the 768000 put there
    // above; 14003 is shown following and is not sent on this card.
    EXPECT_EQ(testsupport::OidCount(sets[0]), 2);
    EXPECT_NE(sets[0].find(" " + kE1 + ".4.2.5.1.1.1.1.2.1041"), std::string::npos);
    EXPECT_NE(sets[0].find(Var(16002, kSdslIf)), std::string::npos);
    EXPECT_EQ(sets[0].find(Var(14003, kSdslIf)), std::string::npos);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(Var(16002, kSdslIf)) == 768000; }, 20000));
    EXPECT_EQ(sim.IntValue(Var(14002, kSdslIf)), 768000);
}

// On CAP4 each maximum drives only its own minimum: 1232 sets 1234 and 1233 sets 1235. The test
// also shows what happens to a rate that is not a whole number of thousands.
TEST_F(DslPages, Cap4MinRatesFollowAndATruncatedRateGoesBackWhole) {
    // Shown as "768", since the display drops the 500. Read back from the field it is 768 * 1000 =
    // 768000, which no longer equals the node's value.
    Put(Var(14002, kCap4If), 768500);
    auto* page = Open<CDslRatesPage>(Port(lcs1, 5, node::kCardCap4), node::kDslRatesPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(Ctl<QGroupBox>(page, 1321)->title(), "RADSL mode");
    EXPECT_EQ(Ctl<QLineEdit>(page, 1232)->text(), "768");
    EXPECT_FALSE(Ctl(page, 1234)->isEnabled());
    EXPECT_FALSE(Ctl(page, 1235)->isEnabled());
    EXPECT_TRUE(Ctl(page, 1231)->isEnabled());
    Type(page, 1233, "300");
    EXPECT_EQ(Ctl<QLineEdit>(page, 1235)->text(), "300");
    Type(page, 1166, "9");
    sim.ClearLog();
    Apply(page);
    const auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    // 14002 differs from the node's 768500: it goes as 768000.
    EXPECT_EQ(testsupport::OidCount(sets[0]), 4);
    // The four items are 14002 (the truncated rate, though nobody typed in it), 16002 from field
    // 1233, 16003 that follows it at 300000, and 14014 from field 1166.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(Var(14014, kCap4If)) == 9; }, 20000));
    EXPECT_EQ(sim.IntValue(Var(14002, kCap4If)), 768000);
    EXPECT_EQ(sim.IntValue(Var(16003, kCap4If)), 300000);
    // Apply greys the controls until the next refresh, so the page is read again before more
    // typing.
    Reread(*page);
    Type(page, 1232, "500");
    EXPECT_EQ(Ctl<QLineEdit>(page, 1234)->text(), "500");
}

// 17 items are the 16 editable fields and the mode combo. Index 1 of that combo is sent as 2 on
// this card, whereas on SDSL index 1 stands for 4.
TEST_F(DslPages, Dmt4fRatesSendSeventeenItems) {
    auto* page = Open<CDslRatesPage>(Port(lcs1, 6, node::kCardDmt4f), node::kDslRatesPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(Ctl<QGroupBox>(page, 1512)->title(), "Fast Rates");
    EXPECT_FALSE(Ctl(page, 1231)->isEnabled());
    const auto ids = TypeEveryField(page, 1);
    EXPECT_EQ(ids.size(), 16u);
    Select(page, 1230, 1);
    sim.ClearLog();
    Apply(page);
    const auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 17);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(Var(14001, kDmt4fIf)) == 2; }, 20000));
}

// Apply checks the entries before it sends: one bad field holds back the whole SET, puts up a
// prompt, moves the focus to that field and leaves the edits in place. An entry that merely equals
// the node's value is no error, and the page just becomes unchanged again.
TEST_F(DslPages, BadEntriesSendNothingAndKeepThePageDirty) {
    auto* page = Open<CDslRatesPage>(Port(lcs1, 5, node::kCardCap4), node::kDslRatesPage);
    ASSERT_TRUE(page);
    // Nothing that differs: no SET, the controls stay enabled.
    Type(page, 1166, "00");
    EXPECT_TRUE(page->IsDirty());
    // The log is not cleared again in this test, so the single SET counted near the end also
    // proves that this Apply and the three refused ones sent nothing.
    sim.ClearLog();
    Apply(page);
    EXPECT_FALSE(page->IsDirty());
    EXPECT_TRUE(Ctl(page, 1166)->isEnabled());
    EXPECT_FALSE(Ctl(page, kIdApplyChanges)->isEnabled());

    struct Case {
        int id;
        QString text;
        std::string prompt;
    };
    // The first two texts are not unsigned numbers. The third is a number but too large as a rate:
    // 4294968 * 1000 = 4294968000, above the 32-bit limit of 4294967295.
    const std::vector<Case> cases = {
        {1167, "12a", CFieldPage::kNotPositive},
        {1169, "-3", CFieldPage::kNotPositive},
        {1232, "4294968", CFieldPage::kNotPositive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        boxes.clear();
        // A valid edit beside the bad one: it must not go out alone, and it must still be there
        // for the last Apply.
        Type(page, 1170, "5");
        Type(page, c.id, c.text);
        Apply(page);
        EXPECT_EQ(boxes, std::vector<std::string>{c.prompt});
        // The window's focusWidget names the field that has or would get the focus, so the check
        // holds even if the window is not the active one.
        EXPECT_EQ(page->window()->focusWidget(), Ctl(page, c.id));
        EXPECT_TRUE(page->IsDirty());
        EXPECT_TRUE(Ctl(page, kIdApplyChanges)->isEnabled());
        EXPECT_TRUE(Ctl(page, 1170)->isEnabled());
        // A Redisplay while dirty keeps the edits.
        Reread(*page);
        EXPECT_EQ(Ctl<QLineEdit>(page, c.id)->text(), c.text);
        // Makes the field valid again, so that the next case meets one bad entry and one prompt.
        Type(page, c.id, "0");
    }
    // The largest rate that fits goes out, with the edit typed before the refusals.
    Type(page, 1232, "4294967");
    Apply(page);
    const auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 3);  // 14002, 14003 following it, 14050
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(Var(14050, kCap4If)) == 5; }, 20000));
    // 4294967000 does not fit a signed 32-bit integer and reads as -296, hence the cast before
    // comparing.
    EXPECT_EQ(static_cast<std::uint32_t>(sim.IntValue(Var(14002, kCap4If))), 4294967000u);

    // Signed fields name the other prompt.
    boxes.clear();
    auto* cap2 = Open<CCapRatesPage>(Port(lcs1, 0, node::kCardCap2), node::kCapRatesPage);
    ASSERT_TRUE(cap2);
    Type(cap2, 1155, "1x");
    Apply(cap2);
    EXPECT_EQ(boxes, std::vector<std::string>{CFieldPage::kNotInteger});
}

// A refresh that brings the values the page already shows leaves a field's
// selection alone: typing then replaces the selected value, as the user meant.
TEST_F(DslPages, ARefreshKeepsTheSelectionInAField) {
    // QLineEdit::setText drops the selection even when the text is the same, so a refresh must not
    // write a value that is already shown.
    auto* page = Open<CDslRatesPage>(Port(lcs1, 2, node::kCardDmt4), node::kDslRatesPage);
    ASSERT_TRUE(page);
    auto* field = Ctl<QLineEdit>(page, 1232);
    const QString shown = field->text();
    // With an empty field the selection check below would pass without proving anything.
    ASSERT_FALSE(shown.isEmpty());
    field->setFocus();
    field->selectAll();
    Reread(*page);
    EXPECT_EQ(field->text(), shown);
    EXPECT_EQ(field->selectedText(), shown);
    EXPECT_FALSE(page->IsDirty());
}

// The node's value changed while the user had the whole field selected: the
// refresh shows the node's value, selected whole, so that what the user types
// replaces it.
TEST_F(DslPages, ARefreshWithANewValueLeavesItSelectedForTyping) {
    constexpr int kDmt4If = 1031;  // LCS1 slot 3
    auto* page = Open<CDslRatesPage>(Port(lcs1, 2, node::kCardDmt4), node::kDslRatesPage);
    ASSERT_TRUE(page);
    auto* field = Ctl<QLineEdit>(page, 1232);
    const int shown = field->text().toInt();
    field->setFocus();
    field->selectAll();
    // 100 thousand above what is shown, so the refresh is sure to bring a different text.
    Put(Var(14002, kDmt4If), (shown + 100) * 1000);
    Reread(*page);
    EXPECT_EQ(field->text().toStdString(), std::to_string(shown + 100));
    EXPECT_EQ(field->selectedText().toStdString(), field->text().toStdString());
    // Real key events, because they replace the selection and otherwise insert at the cursor.
    // Setting the text directly would give "56" whatever was selected.
    QTest::keyClicks(field, "56");
    EXPECT_EQ(field->text().toStdString(), "56");
    EXPECT_TRUE(page->IsDirty());
}

// These variables accept negative numbers and sit in another table, so the OIDs are spelled out
// instead of built with Var.
TEST_F(DslPages, CapRatesSendFourteenSignedFields) {
    auto* page = Open<CCapRatesPage>(Port(lcs1, 0, node::kCardCap2), node::kCapRatesPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Caption(), "Rates");
    const auto ids = TypeEveryField(page, 1);
    ASSERT_EQ(ids.size(), 14u);
    Type(page, 1155, "-4");
    Type(page, 1079, "-2");
    sim.ClearLog();
    Apply(page);
    const auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 14);
    const std::string upMax = kE1 + ".4.2.2.1.1.1.1011";
    EXPECT_NE(sets[0].find(" " + upMax), std::string::npos);
    // Field 1079 is a rate and is multiplied, so "-2" becomes -2000; field 1155 goes as typed, so
    // "-4" stays -4.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(upMax) == -2000; }, 20000));
    EXPECT_EQ(sim.IntValue(kE1 + ".4.2.2.1.1.6.1011"), -4);
}

// The card type decides which fields are enabled, hidden or merely displayed. The DMT4F half then
// checks that greyed fields stay out of the SET even when their values change on the node during
// editing.
TEST_F(DslPages, AdvancedPageFieldsFollowTheCardType) {
    auto* cap4 = Open<CDslAdvancedPage>(Port(lcs1, 5, node::kCardCap4), node::kDslAdvancedPage);
    ASSERT_TRUE(cap4);
    for (int id : {1301, 1304, 1302, 1303, 1240}) EXPECT_TRUE(Ctl(cap4, id)->isEnabled()) << id;
    for (int id : {1236, 1237, 1241}) EXPECT_FALSE(Ctl(cap4, id)->isEnabled()) << id;
    for (int id : {1242, 1244, 1246, 1247, 1248, 1249, 1251}) EXPECT_FALSE(Ctl(cap4, id)->isVisibleTo(cap4)) << id;
    EXPECT_EQ(cap4->SendableCount(), 5);

    Put(Var(14031, kDmt4fIf), 7);
    auto* page = Open<CDslAdvancedPage>(Port(lcs1, 6, node::kCardDmt4f), node::kDslAdvancedPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(Ctl<QLabel>(page, 1300)->text(), "ACP1:");
    EXPECT_EQ(Ctl<QLabel>(page, 1299)->text(), "ACP2:");
    EXPECT_EQ(Ctl<QLineEdit>(page, 1236)->text(), "7");
    EXPECT_EQ(Ctl<QLineEdit>(page, 1237)->text(), "0");
    for (int id : {1237, 1302, 1303, 1240, 1241, 1243, 1245, 1246, 1247, 1248, 1481, 1497, 1297})
        EXPECT_FALSE(Ctl(page, id)->isEnabled()) << id;
    // Typed before the node's values change, so that the reread below meets a dirty page: it must
    // keep these nine entries and refresh the greyed cells.
    const auto ids = TypeEveryField(page, 1);
    EXPECT_EQ(ids.size(), 9u);
    // The greyed cells keep what the node holds, also when it changes meanwhile:
    // only the typed fields go.
    const std::uint32_t greyed[] = {14032u, 16031u, 16034u, 16035u, 14041u, 14043u, 14044u};
    for (std::uint32_t id : greyed) Put(Var(id, kDmt4fIf), 3);
    Reread(*page);
    sim.ClearLog();
    Apply(page);
    const auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 9);
    for (std::uint32_t id : greyed) EXPECT_EQ(sets[0].find(Var(id, kDmt4fIf)), std::string::npos) << id;
    EXPECT_EQ(sets[0].find(Var(14030, kDmt4fIf)), std::string::npos);
}

// The sim holds signed 32-bit integers and the page shows them unsigned: -3 appears as 4294967296
// - 3 = 4294967293. Such a value must pass the check at Apply, whether its field is greyed or
// editable.
TEST_F(DslPages, UnsignedFieldsHoldAllThirtyTwoBitsAndGreyedOnesNeverBlockApply) {
    // 14043 is greyed on DMT4F but read and sent; 14083 is editable there.
    Put(Var(14043, kDmt4fIf), -3);
    Put(Var(14083, kDmt4fIf), -2);
    auto* page = Open<CDslAdvancedPage>(Port(lcs1, 6, node::kCardDmt4f), node::kDslAdvancedPage);
    ASSERT_TRUE(page);
    ASSERT_FALSE(Ctl(page, 1247)->isEnabled());
    EXPECT_EQ(Ctl<QLineEdit>(page, 1247)->text(), "4294967293");
    EXPECT_EQ(Ctl<QLineEdit>(page, 1249)->text(), "4294967294");
    // The Noise Margin change goes alone; neither large value is refused or sent.
    Type(page, 1301, "5");
    sim.ClearLog();
    Apply(page);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(page->IsDirty());
    auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 1) << sets[0];
    EXPECT_NE(sets[0].find(Var(14029, kDmt4fIf)), std::string::npos);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(Var(14029, kDmt4fIf)) == 5; }, 20000));
    EXPECT_EQ(sim.IntValue(Var(14043, kDmt4fIf)), -3);
    // The largest unsigned value goes out as the node's 32 bits.
    Reread(*page);
    // 4294967295 is all 32 bits set, which the sim reports as -1.
    Type(page, 1249, "4294967295");
    sim.ClearLog();
    Apply(page);
    sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 1) << sets[0];
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(Var(14083, kDmt4fIf)) == -1; }, 20000));
}

// One page serves five kinds of port. The table gives, for each, the enabled failure fields,
// whether the frame part is shown, and the item count, which is the enabled fields plus eight when
// the frame part is there: SDSL 6 + 8 = 14, CAP4 12 + 8 = 20, DMT4F 14 + 8 = 22, IMUX 4, DS1 6.
// Keep the columns consistent when adding a row.
TEST_F(DslPages, ThresholdsTakePartByPort) {
    struct Case {
        const char* name;
        node::CShelf* shelf;
        int position, type, port, ifIndex;
        std::vector<int> enabled;
        bool frame;
        int items;
    };
    const std::vector<Case> cases = {
        {"SDSL", lcs1, 3, node::kCardSdsl, 1, kSdslIf, {1080, 1088, 1082, 1090, 1167, 1183}, true, 14},
        {"CAP4", lcs1, 5, node::kCardCap4, 1, kCap4If,
         {1080, 1088, 1082, 1090, 1167, 1183, 1162, 1174, 1170, 1184, 1171, 1185}, true, 20},
        {"DMT4F", lcs1, 6, node::kCardDmt4f, 1, kDmt4fIf,
         {1080, 1088, 1082, 1090, 1167, 1183, 1162, 1174, 1170, 1184, 1171, 1185, 1166, 1182}, true, 22},
        {"IMUX", mcs, 7, node::kCardMlat1, 1, kImuxIf, {1080, 1088, 1082, 1090}, false, 4},
        {"DS1", mcs, 7, node::kCardMlat1, 2, kDs1If, {1080, 1088, 1082, 1090, 1166, 1182}, false, 6},
    };
    const std::vector<int> failure = {1080, 1088, 1082, 1090, 1162, 1174, 1166, 1182, 1167, 1183, 1170, 1184, 1171, 1185};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* page = Open<CDslThresholdsPage>(Port(c.shelf, c.position, c.type, c.port), node::kDslThresholdsPage);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->parentWidget()->windowTitle(), "Loaded");
        EXPECT_EQ(Ctl(page, 1396)->isVisibleTo(page), c.frame);
        EXPECT_EQ(Ctl(page, 1168)->isVisibleTo(page), c.frame);
        for (int id : failure) {
            // Checks each failure field both ways: it is enabled if the row lists it, and
            // otherwise greyed with "0" as its text.
            const bool on = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
            EXPECT_EQ(Ctl(page, id)->isEnabled(), on) << id;
            if (!on) {
                EXPECT_EQ(Ctl<QLineEdit>(page, id)->text(), "0") << id;
            }
        }
        TypeEveryField(page, 11);
        sim.ClearLog();
        Apply(page);
        const auto sets = WaitForSets(1);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(testsupport::OidCount(sets[0]), c.items);
        // In this table 14006 goes out just for CAP4 and DMT4F, the two rows with 20 items or
        // more, so the count doubles as the condition.
        EXPECT_EQ(sets[0].find(Var(14006, c.ifIndex)) != std::string::npos, c.items >= 20);
        // 11 is the number given to the first field that TypeEveryField visits, which is the one
        // behind 14004.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(Var(14004, c.ifIndex)) == 11; }, 20000));
    }
}

// The two ports of one MLAT1 card take different parts of the same page: 8 fields on port 1 and 26
// on port 2.
TEST_F(DslPages, FrameThresholdsSendRkmxOnTheImuxPortAndAllOnDs1) {
    auto* imux = Open<CDslFrameThresholdsPage>(Port(mcs, 7, node::kCardMlat1, 1), node::kDslFrameThresholdsPage);
    ASSERT_TRUE(imux);
    for (int id : {1404, 1405, 1412, 1419, 1283, 1284, 1416}) EXPECT_FALSE(Ctl(imux, id)->isEnabled()) << id;
    EXPECT_EQ(TypeEveryField(imux, 21).size(), 8u);
    sim.ClearLog();
    Apply(imux);
    auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 8);
    // Asks for any nonzero value, since the number a field receives depends on the order in which
    // the edits are visited.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(Var(14054, kImuxIf)) != 0; }, 20000));

    auto* ds1 = Open<CDslFrameThresholdsPage>(Port(mcs, 7, node::kCardMlat1, 2), node::kDslFrameThresholdsPage);
    ASSERT_TRUE(ds1);
    // The Path SAS field alone makes the page changed.
    Type(ds1, 1283, "6");
    EXPECT_TRUE(ds1->IsDirty());
    EXPECT_TRUE(Ctl(ds1, kIdApplyChanges)->isEnabled());
    // Overwrites the 6 typed above too, so that field counts once among the 26.
    EXPECT_EQ(TypeEveryField(ds1, 31).size(), 26u);
    sim.ClearLog();
    Apply(ds1);
    sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 26);
}

// Opens pages on cards that show different parts and captions. The rates page is checked on two
// cards, because SDSL hides controls and titles group 1321 "Startup Mode".
TEST_F(DslPages, LayoutKeepsEveryTextWhole) {
    auto check = [](CObjectPage* page) { CheckLayout(page); };
    check(Open<CDmtLinePage>(Port(lcs1, 6, node::kCardDmt4f), node::kDmtLinePage));
    check(Open<CDslAdvancedPage>(Port(lcs1, 6, node::kCardDmt4f), node::kDslAdvancedPage));
    check(Open<CDslRatesPage>(Port(lcs1, 6, node::kCardDmt4f), node::kDslRatesPage));
    check(Open<CDslRatesPage>(Port(lcs1, 3, node::kCardSdsl), node::kDslRatesPage));
    check(Open<CDslThresholdsPage>(Port(lcs1, 5, node::kCardCap4), node::kDslThresholdsPage));
    check(Open<CDslFrameThresholdsPage>(Port(mcs, 7, node::kCardMlat1, 2), node::kDslFrameThresholdsPage));
    check(Open<CCapRatesPage>(Port(lcs1, 0, node::kCardCap2), node::kCapRatesPage));
}

}  // namespace
}  // namespace k71q::pages
