// The performance-data pages on PM objects of the node's own ports, without
// a request thread: the interval codes they write, their rows, the running
// list of the queue page and a layout that does not clip.
#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "node/Card.h"
#include "node/NodeObjects.h"
#include "node/PageKinds.h"
#include "node/Pm.h"
#include "node/Port.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "node/UiHost.h"
#include "pages/PageFactory.h"
#include "pages/PmPages.h"
#include "pages/TemplateLayout.h"
#include "pages/tests/PageTestFixture.h"
#include "testsupport/qt/TerminalTestSupport.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must live in the
// namespace of QString itself. The macros open that namespace if Qt was built with one and expand
// to nothing otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& list, std::ostream* out) { *out << list.join(" | ").toStdString(); }
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }
QT_END_NAMESPACE

namespace k71q::pages {
namespace {

using node::CPm;

// The pages without a node to talk to: the fixture's hosts, nothing started.
class PmPages : public PageTest {
protected:
    // The system is installed first because both shelves are fetched from it. The installed
    // system, the MIB version and the ask handler outlive a single test, so TearDown resets all
    // three.
    void SetUp() override {
        node::CSystem::InstallSystem(node::MakeObject<node::CSystem>());
        node::SetMibVersion(600);
        mcs = node::CSystem::GetSystem()->GetControlShelf();
        lcs1 = node::CSystem::GetSystem()->GetLineShelf(0);
        // Stands in for the question box: the text is recorded in `asked` and the reply is
        // whatever `answer` holds at that moment, so a test can change its reply between clicks.
        CPmPage::SetAskHandler([this](const std::string& text) {
            asked.push_back(text);
            return answer;
        });
    }
    // The base TearDown is not called, since no node was started. Pages close while the system is
    // still installed, and the handler is cleared because it captures this fixture.
    void TearDown() override {
        ClosePages();
        CPmPage::SetAskHandler({});
        node::CSystem::InstallSystem(nullptr);
        node::SetMibVersion(node::kInitialMibVersion);
    }
    // A page of `kind` on the PM object, created in a host and active.
    template <class Page = CPmPage>
    Page* Open(node::Ref<CPm> pm, int kind) {
        // Hides the fixture's Open. The descriptor is made by hand from the PM, so AddPages is not
        // involved, and the page is shown with what the object holds now, without the read that
        // the fixture's version does.
        node::PageDescriptor d{kind, node::ObjectRef(pm.get()), 0};
        auto page = MakePage(d);
        auto* typed = dynamic_cast<Page*>(page.get());
        if (!typed) return nullptr;
        Place(std::move(page));
        pages.back()->OnObjectChanged();
        hosts.back()->show();
        // Tests often make the PM inside the call to Open; this reference keeps it alive after
        // that statement ends.
        held.push_back(pm);
        return typed;
    }
    // A read that the node answered with these values (no request thread:
    // the failed request still counts as an answer, not a time-out).
    static void Answer(CPm& pm, const std::vector<std::uint32_t>& values) {
        // Values are matched to the PM's attribute ids by position: missing ones become 0 and
        // surplus ones are ignored. With five ids and the values {40, 90}, the list is 40, 90, 0,
        // 0, 0. The PM may report at most 64 ids.
        std::uint32_t ids[64];
        const int n = pm.GetAttributeIds(ids);
        snmp::VarBindList list;
        for (int i = 0; i < n; ++i)
            list.push_back({{}, snmp::Gauge32{i < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(i)] : 0}});
        // Refresh comes before StoreAnswer because its request has no thread to carry it and
        // brings no values; the prepared list is then stored and marked valid as if it had been
        // the reply.
        pm.RequestRead();
        pm.Refresh();
        pm.StoreAnswer(list);
        pm.MarkValid();
    }
    static QStringList Titles(QTreeWidget* list) {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
        return out;
    }
    static QString Value(QTreeWidget* list, const QString& title) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == title) return list->topLevelItem(i)->text(1);
        return "<none>";
    }
    // Goes through QAbstractButton::click, which does nothing on a disabled button, so a test that
    // depends on the effect also needs the button to be enabled.
    static void Click(QWidget* page, int id) { Ctl<QAbstractButton>(page, id)->click(); }

    node::CControlShelf* mcs = nullptr;
    node::CLineShelf* lcs1 = nullptr;
    std::vector<node::Ref<CPm>> held;
    std::vector<std::string> asked;
    // Yes by default; a test sets it to false to refuse the question.
    bool answer = true;
};

// Drives the page as a user would: period, end and bin are set, then Refresh is clicked. The
// result is read from the PM, where the request stays pending because no thread takes it.
TEST_F(PmPages, RefreshWritesTheIntervalCodeAndBin) {
    auto pm = node::MakeObject<node::CDs3Pm>(Port(mcs, 4, node::kCardDs3t));
    CPmPage* page = Open(pm, node::kDs3PmPage);
    ASSERT_TRUE(page);
    struct Case {
        int viewId, endId;
        const char* bin;
        int code, number;
    };
    // For 15-minute data bin 1 means the current interval and higher bins the earlier ones, so the
    // code changes with the bin. Daily data has one code per end. A bin past the range is pulled
    // back to its limit: 9 becomes 2.
    const Case cases[] = {
        {pmid::FifteenMin, pmid::Near, "1", node::kPmNearCurrent, 1},
        {pmid::FifteenMin, pmid::Near, "5", node::kPmNearEarlier, 5},
        {pmid::Daily, pmid::Far, "2", node::kPmFarDay, 2},
        {pmid::FifteenMin, pmid::Far, "1", node::kPmFarCurrent, 1},
        {pmid::FifteenMin, pmid::Far, "12", node::kPmFarEarlier, 12},
        {pmid::Daily, pmid::Near, "9", node::kPmNearDay, 2},  // past the Daily range
    };
    for (const auto& c : cases) {
        Click(page, c.viewId);
        Click(page, c.endId);
        Ctl<QLineEdit>(page, pmid::Bin)->setText(c.bin);
        Click(page, pmid::Refresh);
        EXPECT_EQ(pm->GetIntervalCode(), c.code) << c.bin;
        EXPECT_EQ(pm->GetIntervalNumber(), c.number) << c.bin;
        EXPECT_TRUE(pm->IsReadRequested());
    }
    // The spin steps within the range and refreshes.
    Click(page, pmid::FifteenMin);
    Click(page, pmid::Near);
    // No click on Refresh follows: the step itself must bring the PM to number 2 and so from the
    // current to the earlier code.
    Ctl<CBinSpin>(page, pmid::BinSpin)->Step(1);
    EXPECT_EQ(pm->GetIntervalCode(), node::kPmNearEarlier);
    EXPECT_EQ(pm->GetIntervalNumber(), 2);
}

TEST_F(PmPages, GraphAndListStayGreyUntilTheObjectIsLoaded) {
    auto pm = node::MakeObject<node::CAtmPm>(Port(mcs, 4, node::kCardDs3t));
    CPmPage* page = Open(pm, node::kAtmPmPage);
    ASSERT_TRUE(page);
    auto* graph = Ctl(page, pmid::Graph);
    auto* list = Ctl(page, pmid::List);
    EXPECT_FALSE(graph->isEnabled());
    EXPECT_FALSE(list->isEnabled());
    // Switching the period away and back must not enable the graph by itself, since there are
    // still no values to draw.
    Click(page, pmid::Daily);
    Click(page, pmid::FifteenMin);
    EXPECT_FALSE(graph->isEnabled());  // never loaded
    EXPECT_FALSE(Ctl(page, pmid::TypeGroup)->isVisible());  // the ATM page has no ends

    // 3000000000 is above 2147483647, so a signed conversion would show it as -1294967296. The
    // last value, 1, is the status that the list shows as "Valid".
    Answer(*pm, {3000000000u, 1200, 7, 3, 1});
    page->OnObjectChanged();
    EXPECT_TRUE(graph->isEnabled());
    EXPECT_TRUE(list->isEnabled());
    auto* tree = Ctl<QTreeWidget>(page, pmid::List);
    EXPECT_EQ(Titles(tree), (QStringList{"Cells Received", "Cells Transmitted", "HEC Errors", "OCD Errors", "Status"}));
    EXPECT_EQ(Value(tree, "Cells Received"), "3000000000");
    EXPECT_EQ(Value(tree, "Status"), "Valid");
    EXPECT_FALSE(pm->HasNewData());  // shown
    // The loaded values are 15-minute ones, so the graph greys under Daily and comes back with
    // FifteenMin without another read.
    Click(page, pmid::Daily);
    EXPECT_FALSE(graph->isEnabled());
    Click(page, pmid::FifteenMin);
    EXPECT_TRUE(graph->isEnabled());
    // Refresh greys both until the next values.
    Click(page, pmid::Refresh);
    EXPECT_FALSE(graph->isEnabled());
    EXPECT_FALSE(list->isEnabled());
}

TEST_F(PmPages, RowsFollowTheCardAndTheEnd) {
    // The interval code is set and the values are stored before the page opens, so its first
    // display already has the right rows. A page that cannot be built yields a title no
    // expectation contains, which fails the comparison instead of crashing.
    auto rows = [&](node::Ref<CPm> pm, int kind, int code) {
        pm->SetIntervalCode(code);
        Answer(*pm, {});  // rows come with the object's values
        CPmPage* page = Open(pm, kind);
        return page ? Titles(Ctl<QTreeWidget>(page, pmid::List)) : QStringList{"<no page>"};
    };
    // The shelf type is part of the input, like the card. Here the E3L port lists the ten path
    // rows, four line rows and Status, 15 in all.
    mcs->SetType(node::kUnitEmcs);
    const QStringList ds3Path = {"Code Violation-Path(CVCP-P)",
                                 "Errored Second-Path(ESCP-P)",
                                 "Severely Errored Sec-Path(SESCP-P)",
                                 "SEF/AIS Second-Path(SAS-P)",
                                 "Unavailable Seconds-Path(UASCP-P)",
                                 "Code Violation PLCP-Path(CVPLCP-P)",
                                 "Errored Second PLCP-Path(ESPLCP-P)",
                                 "Severely Errored Second PLCP-Path(SESPLCP-P)",
                                 "Severely Errored Framing Sec PLCP-Path(SEFSPLCP-P)",
                                 "Unavailable Second PLCP-Path(UASPLCP-P)"};
    EXPECT_EQ(rows(node::MakeObject<node::CDs3Pm>(Port(mcs, 12, node::kCardE3l)), node::kDs3PmPage, 0),
              (ds3Path + QStringList{"Code Violation(CV-L)", "Errored Second-Line(ES-L)",
                                    "Severely Errored Second (SES-L)", "Unavailable Second (UAS-L)", "Status"}));
    // This type stays for the later checks on `mcs`. The DS3 port keeps the ten path rows but has
    // one line row, so it lists 12 with Status.
    mcs->SetType(node::kUnitLcs);
    EXPECT_EQ(rows(node::MakeObject<node::CDs3Pm>(Port(mcs, 4, node::kCardDs3t)), node::kDs3PmPage, 0),
              (ds3Path + QStringList{"Errored Second-Line(ES-L)", "Status"}));

    const QStringList oc3 = {"CV-P/HP", "ES-P/HP", "FC-P/HP", "SES-P/HP", "UAS-P/HP",
                             "CV-L/MS", "ES-L/MS", "FC-L/MS", "SES-L/MS", "UAS-L/MS"};
    EXPECT_EQ(rows(node::MakeObject<node::COc3Pm>(Port(mcs, 5, node::kCardOc3t)), node::kOc3PmPage, 1),
              (oc3 + QStringList{"PSC-L/MS", "SEFS-S/RS", "Status"}));
    // Same card and port as above, but code 4 instead of 1: PSC-L/MS and SEFS-S/RS drop out and
    // the ten common rows stay.
    EXPECT_EQ(rows(node::MakeObject<node::COc3Pm>(Port(mcs, 5, node::kCardOc3t)), node::kOc3PmPage, 4),
              (oc3 + QStringList{"Status"}));

    const QStringList elapsed = {"Elapsed Time (Curr. 15min)", "Elapsed Time (Curr. 24hrs)",
                                 "Elapsed Time (Prev. Day)", "Status"};
    EXPECT_EQ(rows(node::MakeObject<node::CSdslPm>(Port(lcs1, 2, node::kCardDmt4)), node::kLinePmPage, 0),
              QStringList({"LOF Seconds", "LOS Seconds", "LPR Seconds", "LCD Seconds", "LOF Retrains",
                           "Error Rate Retrains", "Errored Seconds", "Code Violations"}) +
                  elapsed);
    // Code 5 leaves three of the eight counters that code 0 shows, in another order, while the
    // elapsed times and Status remain.
    EXPECT_EQ(rows(node::MakeObject<node::CSdslPm>(Port(lcs1, 2, node::kCardDmt4)), node::kLinePmPage, 5),
              QStringList({"Errored Seconds", "Code Violations", "Error Rate Retrains"}) + elapsed);
    EXPECT_EQ(rows(node::MakeObject<node::CSdslPm>(Port(lcs1, 4, node::kCardIdsl)), node::kLinePmPage, 0),
              QStringList({"LOF Seconds", "Errored Seconds", "Code Violations"}) + elapsed);
    // Port 2 of this card adds line and path counters to the list, so the same PM class gives 14
    // counters here and 3 on the IDSL port above.
    EXPECT_EQ(rows(node::MakeObject<node::CSdslPm>(Port(mcs, 8, node::kCardMlat1, 2)), node::kLinePmPage, 0),
              QStringList({"LOF Seconds", "LOS Seconds", "LCD Seconds", "CV-L", "ES-L", "SES-L", "UAS-L", "CV-P",
                           "ES-P", "SES-P", "SAS-P", "UAS-P", "Errored Seconds", "Code Violations"}) +
                  elapsed);
    // Values: unsigned counts, elapsed seconds as hh:mm:ss, Status 2 "Invalid".
    auto sdsl = node::MakeObject<node::CSdslPm>(Port(lcs1, 2, node::kCardDmt4));
    CPmPage* page = Open(sdsl, node::kLinePmPage);
    // Indexes follow the PM's attribute ids, not the rows on screen: the status sits at index 6
    // although its row comes last.
    std::vector<std::uint32_t> values(22, 0);
    values[0] = 3000000000u;
    values[19] = 900;    // 15611
    // 3723 is 1 * 3600 + 2 * 60 + 3, hence 01:02:03; the 900 above is 15 full minutes.
    values[20] = 3723;   // 15612
    values[6] = 2;       // 27037 status
    Answer(*sdsl, values);
    page->OnObjectChanged();
    auto* list = Ctl<QTreeWidget>(page, pmid::List);
    EXPECT_EQ(Value(list, "LOF Seconds"), "3000000000");
    EXPECT_EQ(Value(list, "Elapsed Time (Curr. 15min)"), "00:15:00");
    EXPECT_EQ(Value(list, "Elapsed Time (Curr. 24hrs)"), "01:02:03");
    EXPECT_EQ(Value(list, "Status"), "Invalid");
    // The blank at the end is part of the title and of the comparison.
    EXPECT_EQ(Ctl<QGroupBox>(page, pmid::DataGroup)->title(), "PM Data for Near End ");
}

TEST_F(PmPages, ClearAsksAndClearsTheEndThatThePageShows) {
    auto dmt4 = Port(lcs1, 2, node::kCardDmt4);
    // Without a request thread the SET cannot be queued: record what would go.
    struct Probe final : node::CSdslPm {
        using CSdslPm::CSdslPm;
        // Takes the place of the real reset, so the test sees which flag the page passed: true for
        // the near end, false for the far end.
        void ResetCounters(bool flag) override { flags.push_back(flag); }
        std::vector<bool> flags;
    };
    auto pm = node::MakeObject<Probe>(dmt4);
    CPmPage* page = Open(pm, node::kLinePmPage);
    ASSERT_TRUE(page);
    // On a refusal the question must have been put but no reset made. `asked` is compared as a
    // whole, so this check has to come before the later clicks on Clear add to it.
    answer = false;
    Click(page, pmid::Clear);
    EXPECT_EQ(asked, std::vector<std::string>{"This will clear all PM values, continue?"});
    EXPECT_TRUE(pm->flags.empty());
    answer = true;
    Ctl<QLineEdit>(page, pmid::Bin)->setText("5");  // the bin says nothing about the end
    Click(page, pmid::Refresh);
    Click(page, pmid::Clear);
    // No Refresh follows this click, so the second Clear must take its end from the button and not
    // from the interval last read.
    Click(page, pmid::Far);
    Click(page, pmid::Clear);
    EXPECT_EQ(pm->flags, (std::vector<bool>{true, false}));
}

TEST_F(PmPages, QueueCongestionRunningListOnAnMlaPort) {
    // The empty reference means that the PM has no queue manager, which is why Clear is expected
    // to be grey further down.
    auto pmRef = node::MakeObject<node::CQueueCongestionPm>(Port(mcs, 6, node::kCardMla), node::ObjectRef());
    auto* page = Open<CQueueCongestionPmPage>(pmRef, node::kQueueCongestionPmPage);
    ASSERT_TRUE(page);
    // Opening the page has already written direction 2 and priority 1 to the PM, shown in the
    // title as Ingress and Low Priority. The controls for both are grey, so they stay fixed here.
    EXPECT_EQ(pmRef->GetDirection(), 2);
    EXPECT_EQ(pmRef->GetPriority(), 1);
    EXPECT_FALSE(Ctl(page, pmid::Direction)->isEnabled());
    EXPECT_FALSE(Ctl(page, pmid::Priority)->isEnabled());
    EXPECT_FALSE(Ctl(page, pmid::FifteenMin)->isEnabled());
    // Simulates one sample. The fourth value is the sample counter, found in column 3 of the
    // running list, and the sixth is the status in column 5. A new row depends on the counter
    // differing from the last one seen.
    auto feed = [&](std::uint32_t count) {
        Answer(*pmRef, {40, 90, 2, count, 0, 1});
        page->OnObjectChanged();
    };
    feed(17);
    EXPECT_EQ(page->RunningRows(), 1);
    EXPECT_EQ(Ctl<QGroupBox>(page, pmid::DataGroup)->title(), "PM Data for Ingress, Low Priority Queue");
    EXPECT_EQ(Ctl<QAbstractButton>(page, pmid::FifteenMin)->text(), "5 Min");
    EXPECT_TRUE(pmRef->IsReadRequested());  // the next refresh reads the next sample
    EXPECT_FALSE(Ctl(page, pmid::Clear)->isEnabled());  // no queue manager to clear
    feed(17);
    EXPECT_EQ(page->RunningRows(), 1);  // unchanged sample counter
    // Feeds counters 18 to 167. With the earlier 17 that makes 151 different samples, yet the list
    // stops at 101 rows and drops the rest.
    for (std::uint32_t k = 18; k < 18 + 150; ++k) feed(k);
    EXPECT_EQ(page->RunningRows(), 101);
    auto* running = Ctl<QTreeWidget>(page, pmid::RunningList);
    EXPECT_EQ(running->topLevelItem(0)->text(3), "167");  // newest first
    EXPECT_EQ(running->topLevelItem(0)->text(5), "Valid");
    // A second page on the same object keeps its own last sample.
    auto* second = Open<CQueueCongestionPmPage>(pmRef, node::kQueueCongestionPmPage);
    // 167 is also the counter the first page saw last. If that memory were shared between pages,
    // the second one would take the sample for a repeat and stay empty.
    Answer(*pmRef, {40, 90, 2, 167, 0, 1});
    second->OnObjectChanged();
    EXPECT_EQ(second->RunningRows(), 1);
}

TEST_F(PmPages, LayoutKeepsEveryTextWhole) {
    // Every visible label, button, field and column header gets its size hint.
    auto check = [](CPmPage* page) {
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // Visibility is judged relative to the page, so controls the page hides for its kind
            // are skipped whether or not the window is on screen.
            if (!w->isVisibleTo(page)) continue;
            const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                              qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w);
            if (!text) continue;
            const QSize hint = w->sizeHint();
            EXPECT_GE(w->width(), hint.width()) << w->metaObject()->className() << " " << ControlId(w);
            EXPECT_GE(w->height(), hint.height()) << w->metaObject()->className() << " " << ControlId(w);
        }
        for (QTreeWidget* list : page->findChildren<QTreeWidget*>()) {
            if (!list->isVisibleTo(page)) continue;
            // Compares header sections with the width their titles need; the cells below are not
            // measured here.
            for (int c = 0; c < list->columnCount(); ++c)
                EXPECT_GE(list->header()->sectionSize(c), list->header()->sectionSizeHint(c)) << ControlId(list) << c;
        }
        EXPECT_LE(page->TemplateSize().width(), page->width());
    };
    check(Open(node::MakeObject<node::CDs3Pm>(Port(mcs, 4, node::kCardDs3t)), node::kDs3PmPage));
    check(Open(node::MakeObject<node::CAtmPm>(Port(mcs, 4, node::kCardDs3t)), node::kAtmPmPage));
    check(Open(node::MakeObject<node::CQueueCongestionPm>(Port(mcs, 6, node::kCardMla), node::ObjectRef()),
               node::kQueueCongestionPmPage));
}

// The counters' list takes the room the page has: at its template size
// every row in view, beyond it the list grows with the page.
TEST_F(PmPages, LayoutListTakesTheRoomOfItsPage) {
    struct Case {
        node::Ref<CPm> pm;
        int kind;
        int rows;
    };
    // The row counts add up from the parts: ten path, four line and Status make 15; eight
    // counters, three elapsed times and Status make 12; four cell counters and Status make 5.
    const Case cases[] = {
        {node::MakeObject<node::CDs3Pm>(Port(mcs, 10, node::kCardMlae3)), node::kDs3PmPage, 15},
        {node::MakeObject<node::CSdslPm>(Port(lcs1, 2, node::kCardDmt4)), node::kLinePmPage, 12},
        {node::MakeObject<node::CAtmPm>(Port(mcs, 4, node::kCardDs3t)), node::kAtmPmPage, 5},
    };
    for (const Case& c : cases) {
        CPmPage* page = Open(c.pm, c.kind);
        ASSERT_TRUE(page) << c.kind;
        // Ten-digit values make the value column wide, which tests the fit harder than zeros
        // would.
        Answer(*c.pm, std::vector<std::uint32_t>(24, 4000000000u));
        page->OnObjectChanged();
        // Checked before measuring, since a list with too few rows would fit its page without
        // proving anything.
        ASSERT_EQ(Ctl<QTreeWidget>(page, pmid::List)->topLevelItemCount(), c.rows) << c.kind;
        ExpectListsTakeTheRoom(page);
    }
}

TEST_F(PmPages, LayoutSizesThePageForItsFontOnce) {
    // The page measures its form in its font's pixels: at twice the font it is
    // as wide as the form or the template there, not that width scaled again,
    // and never narrower than the form.
    for (int factor : {1, 2}) {
        // Set before the pages are built, because they take their size from the font at that time,
        // and kept until both have been measured.
        const testsupport::ScaledAppFont scaled(factor);
        for (CPmPage* page : {Open(node::MakeObject<node::CDs3Pm>(Port(mcs, 4, node::kCardDs3t)), node::kDs3PmPage),
                              Open(node::MakeObject<node::CQueueCongestionPm>(Port(mcs, 6, node::kCardMla),
                                                                              node::ObjectRef()),
                                   node::kQueueCongestionPmPage)}) {
            ASSERT_TRUE(page);
            const QSize form = page->layout()->totalSizeHint();
            // The wider of the form and the 420 px template, scaled to the page's font, is what
            // the page needs. A tenth is allowed on top: for a need of 840 px it may be at most
            // 924 px wide.
            const int need = std::max(form.width(), ScaledToFont(QSize(420, 240), page->font()).width());
            EXPECT_LE(page->width(), need + need / 10) << "font x" << factor << ", form " << form.width();
            // The lower bound uses the layout's minimum rather than its preferred size, so a page
            // may be somewhat narrower than its size hint.
            EXPECT_GE(page->width(), page->layout()->totalMinimumSize().width()) << "font x" << factor;
            for (QWidget* w : ClippedWidgets(page)) ADD_FAILURE() << "font x" << factor << " clipped: " << ControlId(w);
        }
    }
}

// In a host smaller than the page (a tab cut short by its window), the page
// keeps the size its controls need and leaves the rest to the tab's scroll
// bars: it is never laid out below its layout's minimum.
TEST_F(PmPages, LayoutKeepsThePageWholeInASmallerHost) {
    for (double factor : {1.0, 1.5}) {
        const testsupport::ScaledAppFont scaled(factor);
        // Made anew for each factor, so a PM is not shared between pages built at different font
        // sizes.
        const struct {
            node::Ref<CPm> pm;
            int kind;
        } cases[] = {
            {node::MakeObject<node::CDs3Pm>(Port(mcs, 10, node::kCardMlae3)), node::kDs3PmPage},
            {node::MakeObject<node::CSdslPm>(Port(lcs1, 4, node::kCardSdsl)), node::kLinePmPage},
            {node::MakeObject<node::CSdslPm>(Port(lcs1, 2, node::kCardDmt4)), node::kLinePmPage},
            {node::MakeObject<node::CAtmPm>(Port(mcs, 4, node::kCardDs3t)), node::kAtmPmPage},
            {node::MakeObject<node::CQueueCongestionPm>(Port(mcs, 6, node::kCardMla), node::ObjectRef()),
             node::kQueueCongestionPmPage},
        };
        for (const auto& c : cases) {
            CPmPage* page = Open(c.pm, c.kind);
            ASSERT_TRUE(page) << c.kind;
            QWidget* host = page->parentWidget();
            // A third of the page's size in both directions, so the host is too small in width and
            // in height.
            host->resize(page->size() / 3);
            // Delivers the resize and layout events that are still queued. Activating the layout
            // then brings it up to date, so the minimum read next belongs to the current state and
            // not to the one before the resize.
            QCoreApplication::processEvents();
            page->layout()->activate();
            const QSize need = page->layout()->totalMinimumSize();
            // Width and height share one check so that a failure prints both, along with the
            // minimum size set on the page itself.
            EXPECT_TRUE(page->width() >= need.width() && page->height() >= need.height())
                << "font x" << factor << ", kind " << c.kind << ": page " << page->width() << "x" << page->height()
                << ", its controls need " << need.width() << "x" << need.height() << ", its minimum "
                << page->minimumWidth() << "x" << page->minimumHeight();
        }
    }
}

}  // namespace
}  // namespace k71q::pages
