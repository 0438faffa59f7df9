// The DSL configuration pages on the node's own objects, the request thread
// on k71q-sim with the extra line cards: what they show, what one Apply
// sends (from the sim's request log and values) and their layout.
#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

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
#include "testsupport/SimProcess.h"

namespace k71q::pages {
namespace {

std::unique_ptr<QApplication> g_app;
const std::string kE1 = "1.3.6.1.4.1.1713.1.1.1";

struct Sink : node::IPageSink {
    void AddPage(node::PageDescriptor page) override { pages.push_back(std::move(page)); }
    winmsg::WindowHandle Window() override { return winmsg::kNoWindow; }
    std::vector<node::PageDescriptor> pages;
};

// A DSL settings variable (14xxx, 16xxx) of the port with that interface index.
std::string Var(std::uint32_t id, int ifIndex) {
    const std::string table = id >= 16000 ? "5" : "1";
    return kE1 + ".4.2.5.1." + table + ".1.1." + std::to_string(id % 1000) + "." + std::to_string(ifIndex);
}

class DslPages : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = testsupport::ScenarioDir();
        std::string error;
        ASSERT_TRUE(sim.Start({"--scenario", dir + "default.scn", "--scenario", dir + "lines.scn"}, error)) << error;
        node::RequestSettings settings;
        settings.agentPort = sim.SnmpPort();
        settings.retryCount = 0;
        settings.timeoutSeconds = 1;
        node::SetRequestSettings(settings);
        node::CSystem::InstallSystem(node::MakeObject<node::CSystem>());
        node::SetMibVersion(600);
        mcs = node::CSystem::GetSystem()->GetControlShelf();
        lcs1 = node::CSystem::GetSystem()->GetLineShelf(0);
        node::StartSnmpThread("127.0.0.1", 1);
        ASSERT_TRUE(testsupport::WaitUntil([] { return node::SessionsOpen(); }, 5000));
        PageHooks hooks;
        hooks.messageBox = [this](const std::string& text) { boxes.push_back(text); };
        SetPageHooks(hooks);
    }
    void TearDown() override {
        pages.clear();
        hosts.clear();
        SetPageHooks({});
        node::StopSnmpThread();
        node::CloseSessions();
        node::SetRequestSettings({});
        node::CSystem::InstallSystem(nullptr);
        node::SetMibVersion(node::kInitialMibVersion);
        sim.Stop();
    }
    static node::CPort* Port(node::CShelf* shelf, int position, int type, int number = 1) {
        node::CCard* card = shelf->GetCard(position);
        card->SetType(type);
        return card->GetPort(number);
    }
    // The descriptor of `kind` among the port's pages.
    static node::PageDescriptor Descriptor(node::CPort* port, int kind) {
        Sink sink;
        port->AddPages(sink);
        for (auto& d : sink.pages)
            if (d.kind == kind) return d;
        return {};
    }
    // The page of `kind` of the port, built by the factory, read from the node and shown.
    template <class Page>
    Page* Open(node::CPort* port, int kind) {
        node::PageDescriptor d = Descriptor(port, kind);
        if (!d.object) return nullptr;
        auto page = MakePage(d);
        auto* typed = dynamic_cast<Page*>(page.get());
        if (!typed) return nullptr;
        auto host = std::make_unique<QWidget>();
        host->resize(page->TemplateSize());
        page->Create(host.get());
        page->SetActive(true);
        Reread(*page);
        host->show();
        pages.push_back(std::move(page));
        hosts.push_back(std::move(host));
        return typed;
    }
    static void Reread(CObjectPage& page) {
        EXPECT_EQ(page.Object()->Refresh(), 0);
        page.Object()->SetChanged(true);
        page.OnObjectChanged();
    }
    std::vector<std::string> Sets() { return testsupport::LogLinesOfType(sim.Log(), "set"); }
    std::vector<std::string> WaitForSets(std::size_t n) {
        EXPECT_TRUE(testsupport::WaitUntil([&] { return Sets().size() >= n; }, 20000));
        return Sets();
    }
    void Put(const std::string& oid, int value) {
        ASSERT_EQ(sim.Command("set " + oid + " i " + std::to_string(value)), "");
    }
    template <class W = QWidget>
    static W* Ctl(QWidget* page, int id) {
        return qobject_cast<W*>(FindControl(page, id));
    }
    static void Type(QWidget* page, int id, const QString& text) { Ctl<QLineEdit>(page, id)->setText(text); }
    static void Select(QWidget* page, int id, int index) {
        auto* combo = Ctl<QComboBox>(page, id);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static void Apply(QWidget* page) { Ctl<QAbstractButton>(page, kIdApplyChanges)->click(); }
    // Where each OID stands in a log line (npos when missing).
    static std::vector<std::size_t> Positions(const std::string& line, const std::vector<std::string>& oids) {
        std::vector<std::size_t> at;
        for (const auto& oid : oids) at.push_back(line.find(" " + oid));
        return at;
    }

    testsupport::SimProcess sim;
    node::CControlShelf* mcs = nullptr;
    node::CLineShelf* lcs1 = nullptr;
    std::vector<std::unique_ptr<QWidget>> hosts;
    std::vector<std::unique_ptr<CObjectPage>> pages;
    std::vector<std::string> boxes;
};

constexpr int kDmt4fIf = 1071;  // LCS1 slot 7
constexpr int kAtucGroupIds[] = {1493, 1509, 1494, 1490, 1510, 1492, 1511};
constexpr int kAtucEnableIds[] = {1045, 1047, 1049, 1053, 1292, 1039, 1051};

TEST_F(DslPages, DmtPageShowsItsGroupsByCardType) {
    auto* dmt4 = Open<CDmtLinePage>(Port(lcs1, 2, node::kCardDmt4), node::kDmtLinePage);
    ASSERT_TRUE(dmt4);
    EXPECT_EQ(dmt4->Caption(), "DMT");
    EXPECT_EQ(dmt4->SendableCount(), 9);
    for (int id : {1493, 1509, 1494, 1490, 1510, 1496, 1492, 1495, 1511, 1045, 1037, 1043})
        EXPECT_TRUE(Ctl(dmt4, id)->isVisibleTo(dmt4) && Ctl(dmt4, id)->isEnabled()) << id;
    for (int id : {1482, 1483, 1488, 1489}) EXPECT_FALSE(Ctl(dmt4, id)->isVisibleTo(dmt4)) << id;
    EXPECT_EQ(Ctl<QGroupBox>(dmt4, 1493)->title(), "Const Margin Improvement");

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
    Select(page, 1488, 0);
    for (int id : kAtucEnableIds) EXPECT_FALSE(Ctl(page, id)->isEnabled()) << id;
    Select(page, 1488, 1);
    for (int id : kAtucEnableIds) EXPECT_TRUE(Ctl(page, id)->isEnabled()) << id;
    EXPECT_TRUE(page->IsDirty());
}

TEST_F(DslPages, DmtPageSendsEveryChangeInOneSetInItsOrder) {
    Put(Var(14088, kDmt4fIf), 3);
    Put(Var(14089, kDmt4fIf), 2);
    auto* page = Open<CDmtLinePage>(Port(lcs1, 6, node::kCardDmt4f), node::kDmtLinePage);
    ASSERT_TRUE(page);
    // A combo that shows no selection is not sent.
    Ctl<QAbstractButton>(page, 1051)->click();
    sim.ClearLog();
    Apply(page);
    auto sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 1);
    EXPECT_NE(sets[0].find(Var(14042, kDmt4fIf)), std::string::npos);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(Var(14042, kDmt4fIf)) == 1; }, 20000));
    Reread(*page);

    // Every field: the seven ATUC pairs, both combos, and the two ATUR
    // pairs that the node changed while the page held its edits.
    for (int id : kAtucEnableIds) Ctl<QAbstractButton>(page, id)->click();
    Ctl<QAbstractButton>(page, 1050)->click();  // BitSwap back to Disable
    Select(page, 1489, 0);
    Select(page, 1488, 0);
    Put(Var(16032, kDmt4fIf), 2);
    Put(Var(16033, kDmt4fIf), 2);
    Reread(*page);
    EXPECT_TRUE(Ctl<QAbstractButton>(page, 1045)->isChecked());
    EXPECT_FALSE(Ctl<QAbstractButton>(page, 1036)->isChecked());
    sim.ClearLog();
    Apply(page);
    EXPECT_FALSE(page->IsDirty());
    sets = WaitForSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(testsupport::OidCount(sets[0]), 11);
    std::vector<std::string> order;
    for (std::uint32_t id : {14037, 14039, 14040, 14038, 14033, 14034, 14042, 16032, 16033, 14089, 14088})
        order.push_back(Var(id, kDmt4fIf));
    const auto at = Positions(sets[0], order);
    for (std::size_t i = 0; i < at.size(); ++i) {
        ASSERT_NE(at[i], std::string::npos) << order[i];
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << order[i];
        }
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sim.IntValue(Var(14088, kDmt4fIf)) == 1; }, 20000));
    EXPECT_EQ(sim.IntValue(Var(14089, kDmt4fIf)), 1);
    EXPECT_EQ(sim.IntValue(Var(14037, kDmt4fIf)), 1);
    EXPECT_EQ(sim.IntValue(Var(14042, kDmt4fIf)), 2);
    EXPECT_EQ(sim.IntValue(Var(16032, kDmt4fIf)), 0);
    // Greyed until the object's next refresh.
    EXPECT_FALSE(Ctl(page, 1045)->isEnabled());
    EXPECT_FALSE(Ctl(page, 1488)->isEnabled());
}

}  // namespace
}  // namespace k71q::pages

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static int qargc = 1;
    static char name[] = "pages_dsl_tests";
    static char* qargv[] = {name, nullptr};
    k71q::pages::g_app = std::make_unique<QApplication>(qargc, qargv);
    const int result = RUN_ALL_TESTS();
    k71q::pages::g_app.reset();
    return result;
}
