// Node, shelves, cards, ports and helpers without a node: names, colours,
// slot counts, page lists, lookups and the class of each port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/Card.h"
#include "node/NodeHelpers.h"
#include "node/NodeObjects.h"
#include "node/NodeParts.h"
#include "node/PageKinds.h"
#include "node/Pm.h"
#include "node/Provisioning.h"
#include "node/Actuals.h"
#include "node/Port.h"
#include "node/ProtectionGroup.h"
#include "node/Queue.h"
#include "node/Shelf.h"
#include "node/System.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

// Keeps the descriptors in the order AddPages hands them over, so a test can compare the whole
// sequence of kinds. Each descriptor carries an object reference, which lets a test check the
// object behind a page as well.
class PageList : public IPageSink {
public:
    void AddPage(PageDescriptor page) override { pages.push_back(std::move(page)); }
    std::vector<int> Kinds() const {
        std::vector<int> out;
        for (const auto& p : pages) out.push_back(p.kind);
        return out;
    }
    std::vector<PageDescriptor> pages;
};

// A fresh node object for each test, MIB version 600.
class NodeObjects : public ::testing::Test {
protected:
    // The system must be installed before GetSystem can hand it back, and the control shelf is
    // reached through it. Both pointers are plain ones borrowed from the installed system, so they
    // are valid only until TearDown replaces it.
    void SetUp() override {
        CSystem::InstallSystem(MakeObject<CSystem>());
        SetMibVersion(600);
        node = CSystem::GetSystem();
        mcs = node->GetControlShelf();
    }
    // All four settings live outside the fixture, so a value left behind would change the outcome
    // of a later test. The factory goes first because a test may register a lambda that refers to
    // its own local variables, and those are gone by now.
    void TearDown() override {
        SetSubObjectFactory({});
        SetPortColourOptions({});
        CSystem::InstallSystem(nullptr);
        SetMibVersion(kInitialMibVersion);
    }
    // Makes the control shelf report the STM variant.
    void MakeStm() { mcs->SetType(4); }
    // Positions count from zero. The shelf's own card is changed in place and keeps the new type,
    // so later lookups in the same test see it. The position must be one for which the shelf
    // returns a card.
    CCard* Card(CShelf* shelf, int position, int type) {
        CCard* card = shelf->GetCard(position);
        EXPECT_NE(card, nullptr);
        card->SetType(type);
        return card;
    }

    CSystem* node = nullptr;
    CControlShelf* mcs = nullptr;
};

TEST(NodeHelpers, AlarmBitsAndStatusText) {
    struct Case {
        std::uint32_t mask;
        bool alarm;
        const char* status;
    };
    // Bits 0x4000, 0x8000, 0x40000000 and 0x80000000 raise no alarm by themselves. For the text,
    // 0x1 wins over 0x1000 (0x1001 gives TEST) and 0x2000 wins over 0x1000 (0x3000 gives DPND). An
    // alarm without a text of its own, such as 0x800, still gives two blanks, and the trailing
    // blank of the other texts is part of the result.
    const Case cases[] = {
        {0x0, false, "  "},          {0xC000, false, "  "},       {0x4000 | 0x1, true, "TEST "},
        {0x40000000, false, "  "},   {0x80000000, false, "  "},   {0x20000000, true, "  "},
        {0x1001, true, "TEST "},     {0x3000, true, "DPND "},     {0x1000, true, "FAIL "},
        {0x100000, true, "UNIT "},   {0x800, true, "  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasAlarmBits(c.mask), c.alarm) << std::hex << c.mask;
        EXPECT_EQ(CardStatusText(c.mask), c.status) << std::hex << c.mask;
    }
}

TEST(NodeHelpers, VersionTextGivesItsCode) {
    struct Case {
        const char* text;
        std::optional<int> code;
    };
    // From 2 upwards the minor part is dropped, so 5.99 gives 500, and anything above 6 is capped,
    // so 12 gives 600. Below 2 the code is 101. Text after the leading number is ignored, as in
    // 6.0.3. A leading blank, a sign, nan and inf must be refused explicitly, because the standard
    // floating-point parsers accept them.
    const Case cases[] = {{"6.0", 600}, {"5.99", 500}, {"4.0", 400}, {"3.5", 300}, {"2.0", 200},
                          {"1.9", 101}, {"12", 600},   {"6.0.3", 600}, {"V5", std::nullopt},
                          {"", std::nullopt}, {" 5.0", std::nullopt}, {"-5", std::nullopt},
                          {"nan", std::nullopt}, {"inf", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(MibVersionFromText(c.text), c.code) << c.text;
}

TEST_F(NodeObjects, StmRenamingOnlyOnTheStmNode) {
    const char* names[] = {"LSM2", "OC3T", "OC3T2", "OC3L", "oc3t", "DS3T"};
    // StmCardTypeName edits its argument in place, so each round works on a fresh copy. At this
    // point the shelf is still the ordinary one and each name must come back unchanged.
    for (const char* n : names) {
        std::string name = n;
        StmCardTypeName(name);
        EXPECT_EQ(name, n);
    }
    MakeStm();
    EXPECT_TRUE(IsStmNode());
    // Matches names index by index. The lower-case oc3t stays as it is because the comparison is
    // case-sensitive, and DS3T stays because it has no STM counterpart.
    const char* renamed[] = {"LSM", "STM", "STM2", "STML", "oc3t", "DS3T"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        std::string name = names[i];
        StmCardTypeName(name);
        EXPECT_EQ(name, renamed[i]);
    }
}

TEST_F(NodeObjects, CardAndPortNamesOnTheOrdinaryNode) {
    CLineShelf* lcs1 = node->GetLineShelf(0);
    CLineShelf* lcs3 = node->GetLineShelf(2);
    ASSERT_TRUE(lcs1 && lcs3);
    struct Case {
        CShelf* shelf;
        int position;
        int type;
        const char* name;
    };
    // On the control shelf the printed slot is the position plus 3, on a line shelf the position
    // plus 1. The MLA number is the position minus 5: position 12 prints Slot15 and MLA7. A type
    // without a name for its place falls back to a general word such as MLA or LC. The double
    // blank in "MCS  Trunk Slot7" belongs to the expected text, and position 5 has a single one.
    const Case cases[] = {
        {mcs, 0, 1, "MCS NMP Slot3"},
        {mcs, 1, 4, "MCS NMP Slot4"},
        {mcs, 2, 3, "MCS MCP Slot5"},
        {mcs, 3, 1, "MCS MCP Slot6"},
        {mcs, 4, 5, "MCS DS3T Trunk Slot7"},
        {mcs, 4, 1, "MCS  Trunk Slot7"},
        {mcs, 5, 1, "MCS Trunk Slot8"},
        {mcs, 5, 31, "MCS OC3T2 Slot8"},
        {mcs, 6, 8, "MCS MLA Slot9 (MLA1)"},
        {mcs, 12, 1, "MCS MLA Slot15 (MLA7)"},
        {mcs, 17, 28, "MCS DS3L Slot20 (MLA12)"},
        {lcs3, 3, 1, "LCS3 LC Slot4"},
        {lcs1, 0, 15, "LCS1 CAP2 Slot1"},
        {lcs1, 23, 42, "LCS1 LC Slot24"},
        {lcs1, 24, 1, "LCS1 LSMA"},
        {lcs1, 24, 13, "LCS1 LSM"},
        {lcs1, 24, 20, "LCS1 LSM2"},
    };
    // Some positions occur more than once with different types, so this also checks that a name is
    // worked out from the card's present type and not kept from an earlier call.
    for (const auto& c : cases) EXPECT_EQ(Card(c.shelf, c.position, c.type)->GetName(), c.name);
    EXPECT_EQ(mcs->GetName(), "MCS");
    EXPECT_EQ(lcs3->GetName(), "LCS3");
    EXPECT_EQ(node->GetName(), "System");
    // A port's name is the card's name followed by the port number, and port numbers count from 1,
    // unlike card positions.
    CCard* cap = Card(lcs1, 0, 15);
    ASSERT_NE(cap->GetPort(2), nullptr);
    EXPECT_EQ(cap->GetPort(2)->GetName(), "LCS1 CAP2 Slot1 Port2");
}

TEST_F(NodeObjects, CardNamesOnTheStmNode) {
    MakeStm();
    CLineShelf* lcs1 = node->GetLineShelf(0);
    ASSERT_NE(lcs1, nullptr);
    struct Case {
        CShelf* shelf;
        int position;
        int type;
        const char* name;
    };
    // Here the printed slot equals the position, so position 0 has no slot to print and leaves
    // just the shelf name and a blank. The MLA number is still the position minus 5. The LSM is
    // asked for at position 18, the last of the 19 slots that a line shelf has on this node.
    const Case cases[] = {
        {mcs, 0, 1, "MCS "},
        {mcs, 1, 1, "MCS NMP Slot1"},
        {mcs, 2, 3, "MCS MCP Slot2"},
        {mcs, 4, 6, "MCS STM Trunk Slot4"},
        {mcs, 5, 31, "MCS STM2 Slot5"},
        {mcs, 6, 27, "MCS STML Slot6 (MLA1)"},
        {mcs, 12, 29, "MCS E3L Slot12 (MLA7)"},
        {lcs1, 18, 20, "LCS1 LSM"},
    };
    for (const auto& c : cases) EXPECT_EQ(Card(c.shelf, c.position, c.type)->GetName(), c.name);
}

TEST_F(NodeObjects, SlotCountsFollowTheShelfType) {
    CLineShelf* lcs1 = node->GetLineShelf(0);
    ASSERT_NE(lcs1, nullptr);
    struct Step {
        int type;
        int slots;
    };
    // 5 and 6 are remembered while other types follow.
    const Step steps[] = {{1, 25}, {3, 19}, {5, 4}, {0, 4}, {2, 4}, {6, 9}, {0, 9}, {1, 25}, {0, 25}};
    // The order of the steps matters because the shelf carries state from one to the next. Type 6
    // gives 9 slots and the following 0 keeps 9, but type 1 gives 25 and ends the remembering, so
    // the closing 0 gives 25 and not 9. The maximum stays 25 throughout.
    for (const auto& s : steps) {
        lcs1->SetType(s.type);
        EXPECT_EQ(lcs1->GetSlotCount(), s.slots) << "type " << s.type;
        EXPECT_EQ(lcs1->GetMaxSlots(), 25);
    }
    EXPECT_EQ(mcs->GetSlotCount(), 18);
    EXPECT_EQ(mcs->GetMaxSlots(), 18);
    // The STM variant uses one slot fewer, 17 instead of 18, while the maximum stays 18. Code that
    // sizes storage and code that counts used slots must therefore not swap the two calls.
    MakeStm();
    EXPECT_EQ(mcs->GetSlotCount(), 17);
    EXPECT_EQ(mcs->GetMaxSlots(), 18);
    CLineShelf* lcs2 = node->GetLineShelf(1);
    // No type was set on this shelf: on the STM node it has 19 slots from the start.
    EXPECT_EQ(lcs2->GetSlotCount(), 19);
}

TEST_F(NodeObjects, LineShelfPositionsFollowItsSlotCount) {
    CLineShelf* lcs1 = node->GetLineShelf(0);
    lcs1->SetType(3);
    // Type 3 gives 19 slots, so index 18 is the last one and must yield the LSM. The card's own
    // position stays 24, which means that the index passed to GetCard and Position() can differ on
    // a line shelf.
    CCard* lsm = lcs1->GetCard(18);
    ASSERT_NE(lsm, nullptr);
    EXPECT_EQ(lsm->Category(), kCategoryLsm);
    EXPECT_EQ(lsm->Position(), 24);
    // Index 19 lies just past the slot count but still yields a line card. The index that normally
    // belongs to the LSM, 24, gives null while the LSM is reached through 18.
    ASSERT_NE(lcs1->GetCard(19), nullptr);
    EXPECT_EQ(lcs1->GetCard(19)->Category(), kCategoryLine);
    EXPECT_EQ(lcs1->GetCard(24), nullptr);
    EXPECT_EQ(lcs1->GetCard(25), nullptr);
    EXPECT_EQ(mcs->GetCard(18), nullptr);
    EXPECT_EQ(mcs->GetCard(-1), nullptr);
    // Indexed by position: 0 and 1 have category 4, 2 and 3 have category 5, the trunks at 4 and 5
    // have category 7, and the MLA positions 6 to 17 have category 6.
    const int categories[] = {4, 4, 5, 5, 7, 7, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
    for (int p = 0; p < 18; ++p) EXPECT_EQ(mcs->GetCard(p)->Category(), categories[p]) << p;
    // The class of a card object follows its position, not its type: no type has been set here,
    // yet the trunk position already holds a protected card and the MLA position does not.
    EXPECT_NE(dynamic_cast<CProtectedCard*>(mcs->GetCard(4)), nullptr);
    EXPECT_EQ(dynamic_cast<CProtectedCard*>(mcs->GetCard(6)), nullptr);
}

TEST_F(NodeObjects, ShelfColours) {
    struct Case {
        bool exists;
        int state;
        std::uint32_t text;
        std::uint32_t background;
    };
    // An absent shelf is grey whatever its state says. State 0xC000 looks the same as 0, since
    // those bits are no alarm. Bit 0x800 has a background of its own and wins over 0x1, as the
    // case 0x801 shows.
    const Case cases[] = {
        {false, 0x1, 0x000000, 0xC0C0C0}, {true, 0xC000, 0xFFFFFF, 0xA00000}, {true, 0x0, 0xFFFFFF, 0xA00000},
        {true, 0x800, 0x000000, 0xFFFF00}, {true, 0x801, 0x000000, 0xFFFF00}, {true, 0x1, 0xFFFFFF, 0x0000FF},
    };
    for (const auto& c : cases) {
        mcs->SetExists(c.exists);
        mcs->SetState(c.state);
        // The start value 1 matches none of the expected colours, so an output that GetColors
        // fails to write shows up as a mismatch.
        std::uint32_t text = 1, background = 1;
        mcs->GetColors(text, background);
        EXPECT_EQ(text, c.text) << std::hex << c.state;
        EXPECT_EQ(background, c.background) << std::hex << c.state;
    }
}

TEST_F(NodeObjects, CardColours) {
    struct Case {
        bool exists;
        int admin, availability, conditions;
        std::uint32_t text, background;
    };
    const std::uint32_t in = 0x123456;  // the caller's text colour
    // The cases follow the order of precedence: absent, then admin state 2, then availability 2,
    // then condition 0x800, then plain availability. The second case has admin 2, availability 2
    // and 0x800 together and must still come out black. The text colour is replaced only for an
    // absent card and for the 0x800 background; otherwise the caller's value stays.
    const Case cases[] = {
        {false, 1, 1, 0, 0x000000, 0xC0C0C0}, {true, 2, 2, 0x800, in, 0x000000},
        {true, 1, 2, 0x800, in, 0x0080FF},     {true, 1, 1, 0x800, 0x000000, 0xFFFF00},
        {true, 1, 1, 0, in, 0x800000},         {true, 1, 3, 0, in, 0x0000FF},
    };
    CCard* card = mcs->GetCard(6);
    for (const auto& c : cases) {
        card->SetExists(c.exists);
        card->SetAdminState(c.admin);
        card->SetAvailability(c.availability);
        card->SetConditions(c.conditions);
        std::uint32_t text = in, background = 1;
        card->GetColors(text, background);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(background, c.background);
    }
}

TEST_F(NodeObjects, PortColours) {
    CLineShelf* lcs1 = node->GetLineShelf(0);
    CPort* dsl = Card(lcs1, 2, 18)->GetPort(1);
    CPort* cap = Card(lcs1, 0, 15)->GetPort(1);
    CPort* mla = Card(mcs, 6, 8)->GetPort(1);
    ASSERT_TRUE(dsl && cap && mla);
    const std::uint32_t red = 0x0000FF, yellow = 0x00FFFF;
    struct Case {
        CPort* port;
        PortColourOptions options;
        int admin, availability, conditions, reporting;
        std::uint32_t colour;
    };
    const PortColourOptions on{};
    const PortColourOptions noLpr{true, false, true};
    const PortColourOptions noLos{false, true, true};
    const PortColourOptions noMi{true, true, false};
    // Admin state 2, availability 2 and availability 1 settle the colour before the conditions are
    // looked at. With availability 3 a port is red unless its conditions and the options allow
    // yellow. Condition 0x2000004 turns yellow only while both of the first two options are on,
    // and an added 0x1 brings red back. Bits 0xC000 make no difference. For the CAP port, 0x1 is
    // yellow only with display value 2 and the third option on.
    const Case cases[] = {
        {dsl, on, 2, 1, 0x4, 1, 0x000000},
        {dsl, on, 1, 2, 0x4, 1, 0x0080FF},
        {dsl, on, 1, 1, 0x4, 1, 0x00FF00},
        {dsl, on, 1, 3, 0x2000004, 1, yellow},
        {dsl, noLpr, 1, 3, 0x2000004, 1, red},
        {dsl, noLos, 1, 3, 0x2000004, 1, red},
        {dsl, on, 1, 3, 0x2000000 | 0xC000, 1, yellow},
        {dsl, on, 1, 3, 0x2000001, 1, red},
        {dsl, on, 1, 3, 0x4, 1, yellow},
        {dsl, on, 1, 3, 0x5, 1, red},
        {mla, on, 1, 3, 0x4, 1, red},  // not a line port
        {cap, on, 1, 3, 0x1, 2, yellow},
        {cap, noMi, 1, 3, 0x1, 2, red},
        {cap, on, 1, 3, 0x1, 1, red},
    };
    for (const auto& c : cases) {
        SetPortColourOptions(c.options);
        c.port->SetAdminState(c.admin);
        c.port->SetAvailability(c.availability);
        c.port->SetConditions(c.conditions);
        c.port->SetDisplayValue(c.reporting);
        // A port writes just the first colour. The second starts at 77 so that the check below can
        // prove it was left alone, unlike the calls on shelves and cards, which set a background
        // there.
        std::uint32_t colour = 1, second = 77;
        c.port->GetColors(colour, second);
        EXPECT_EQ(colour, c.colour) << c.port->GetName() << std::hex << " " << c.conditions;
        EXPECT_EQ(second, 77u);
    }
}

TEST_F(NodeObjects, EnvironmentalAlarmRowsAndOids) {
    mcs->BuildEnvAlarms();
    // The order is compared as well as the contents: the control shelf starts with row 9 and then
    // runs from 1 to 8, and a line shelf starts with row 12.
    std::vector<int> rows;
    for (auto& a : mcs->EnvAlarms()) rows.push_back(a->AlarmIndex());
    EXPECT_EQ(rows, (std::vector<int>{9, 1, 2, 3, 4, 5, 6, 7, 8}));
    CLineShelf* lcs3 = node->GetLineShelf(2);
    lcs3->BuildEnvAlarms();
    lcs3->BuildEnvAlarms();  // built once
    rows.clear();
    for (auto& a : lcs3->EnvAlarms()) rows.push_back(a->AlarmIndex());
    EXPECT_EQ(rows, (std::vector<int>{12, 30, 31, 32, 33}));
    OidArcs arcs{};
    // The second alarm is row 30, which becomes the last arc. The column id 38003 becomes arc 4
    // just before it. The call returns how many arcs it filled, so only that part of the fixed
    // array is compared.
    int n = lcs3->EnvAlarms()[1]->BuildVarBindOid(38003, arcs);
    EXPECT_EQ(std::vector<std::uint32_t>(arcs.begin(), arcs.begin() + n),
              (std::vector<std::uint32_t>{1, 3, 6, 1, 4, 1, 1713, 1, 1, 1, 10, 1, 1, 4, 30}));
    EXPECT_EQ(lcs3->EnvAlarms()[0]->GetRefreshTarget(), lcs3);
}

TEST_F(NodeObjects, PageListsOfNodeShelfAndCards) {
    // Each object gets its own list because AddPages appends to whatever the sink already holds.
    PageList nodePages, shelfPages, cardPages, trunkPages;
    node->AddPages(nodePages);
    mcs->AddPages(shelfPages);
    mcs->GetCard(6)->AddPages(cardPages);
    mcs->GetCard(4)->AddPages(trunkPages);
    EXPECT_EQ(nodePages.Kinds(), (std::vector<int>{kSystemPage, kSystemConfigPage}));
    EXPECT_EQ(shelfPages.Kinds(), (std::vector<int>{kObjectStatusPage, kEquipmentConfigPage, kEnvAlarmPage}));
    EXPECT_EQ(cardPages.Kinds(), (std::vector<int>{kObjectStatusPage, kEquipmentConfigPage, kSubsystemVersionsPage}));
    // The trunk's window ends with its protection group's status and group pages.
    EXPECT_EQ(trunkPages.Kinds(), (std::vector<int>{kObjectStatusPage, kEquipmentConfigPage, kSubsystemVersionsPage,
                                                    kObjectStatusPage, kProtectionGroupPage}));
    EXPECT_EQ(cardPages.pages[0].object.get(), mcs->GetCard(6));
    // The object behind the last trunk page has to be the group itself, with the trunk card as its
    // owner. The extra status page points to the same group and carries argument 1.
    auto* group = dynamic_cast<CProtectionGroup*>(trunkPages.pages[4].object.get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Owner(), mcs->GetCard(4));
    EXPECT_EQ(trunkPages.pages[3].object.get(), group);
    EXPECT_EQ(trunkPages.pages[3].argument, 1);
}

TEST_F(NodeObjects, PageListsOfPortsByCardType) {
    CLineShelf* lcs1 = node->GetLineShelf(0);
    using Kinds = std::vector<int>;
    // Joins page groups into one list, so that a case below reads as the sequence of blocks that a
    // port adds.
    auto cat = [](std::initializer_list<Kinds> parts) {
        Kinds out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Kinds status{kObjectStatusPage}, atm{kAtmPmPage}, queues{kQueueManagerPage, kQueueCongestionPage, kQueueCongestionPmPage},
        conn{kPortConnectionsPage};
    const Kinds ds3{kTestPage, kDs3TrunkPage, kDs3ThresholdsPage, kDs3PmPage};
    // Differs from the DS3 list by the trace page just before the PM page. The OC3 trunk list
    // differs from the plain OC3 list in the same way.
    const Kinds e3{kTestPage, kDs3TrunkPage, kDs3ThresholdsPage, kTraceDataPage, kDs3PmPage};
    const Kinds oc3{kTestPage, kOc3ConfigPage, kOc3ThresholdsPage, kOc3PmPage};
    const Kinds oc3Trunk{kTestPage, kOc3ConfigPage, kOc3ThresholdsPage, kTraceDataPage, kOc3PmPage};
    const Kinds t1e1{kTestPage, kDs1LinePage, kDslThresholdsPage, kDslFrameThresholdsPage, kLineActualsPage,
                     kLinePmPage};
    const Kinds dmt{kTestPage,       kDslRatesPage,    kDslThresholdsPage, kDmtLinePage,
                    kDslAdvancedPage, kLineActualsPage, kLinePmPage};
    const Kinds cap4{kTestPage, kDslRatesPage, kDslThresholdsPage, kDslAdvancedPage, kLineActualsPage, kLinePmPage};
    const Kinds sdsl{kTestPage, kDslRatesPage, kDslThresholdsPage, kLineActualsPage, kLinePmPage};
    // The IDSL list has no test page. It starts with its own page and adds the channels page
    // between thresholds and actuals.
    const Kinds idsl{kIdslPage, kDslThresholdsPage, kChannelsPage, kLineActualsPage, kLinePmPage};
    struct Case {
        CShelf* shelf;
        int position;
        int type;
        int port;
        Kinds kinds;
    };
    // The usual order is status, the block that depends on the card type, ATM PM, the queue pages
    // and, for line ports, connections. CAP2 breaks the pattern: its own block comes after the
    // connections page. On the MLAT1 only port 1 has ATM PM, so the same card appears twice with
    // different ports.
    const std::vector<Case> cases = {
        {mcs, 4, kCardDs3t, 1, cat({status, ds3, atm})},
        {mcs, 5, kCardOc3t, 1, cat({status, oc3Trunk, atm})},
        {mcs, 6, kCardMla, 1, cat({status, oc3, atm, queues})},
        {mcs, 7, kCardDs3l, 1, cat({status, ds3, atm, queues})},
        {mcs, 7, kCardE3l, 1, cat({status, e3, atm, queues})},
        {mcs, 8, kCardMlat1, 1, cat({status, t1e1, atm, queues})},  // IMUX
        {mcs, 8, kCardMlat1, 2, cat({status, t1e1, queues})},       // DS1: no ATM PM
        {mcs, 9, kCardMlae1, 5, cat({status, t1e1, queues})},
        {lcs1, 24, kCardLsm, 1, cat({status, oc3, atm})},
        {lcs1, 24, kCardLsm2, 1, cat({status, oc3, atm})},
        {lcs1, 24, kCardLsmt3, 1, cat({status, ds3, atm, queues})},
        {lcs1, 24, kCardLsme1, 3, cat({status, t1e1, queues})},
        {lcs1, 24, kCardLsmt1, 1, cat({status, t1e1, atm, queues})},
        {lcs1, 2, kCardDmt4, 1, cat({status, dmt, atm, queues, conn})},
        {lcs1, 5, kCardDmt4f, 4, cat({status, dmt, atm, queues, conn})},
        {lcs1, 1, kCardCap4, 1, cat({status, cap4, atm, queues, conn})},
        {lcs1, 6, kCardSdsl, 1, cat({status, sdsl, atm, queues, conn})},
        {lcs1, 3, kCardDmt2, 1, cat({status, atm, queues, conn})},  // no provisioning
        {lcs1, 4, kCardIdsl, 8, cat({status, idsl, atm, queues, conn})},
        {lcs1, 0, kCardCap2, 2,
         cat({status, atm, queues, conn, {kTestPage, kCapRatesPage, kCapActualsPage, kCapPmPage}})},
    };
    for (const auto& c : cases) {
        // The port is fetched after the type has been set, since a change of type drops the card's
        // ports. Position 7 is used for a DS3L and then an E3L and would otherwise show the wrong
        // list.
        CPort* port = Card(c.shelf, c.position, c.type)->GetPort(c.port);
        ASSERT_NE(port, nullptr) << c.type;
        PageList pages;
        port->AddPages(pages);
        EXPECT_EQ(pages.Kinds(), c.kinds) << "card type " << c.type << " port " << c.port;
        ObjectRef provisioning = port->Provisioning();
        // A page may hold the port itself or a helper object that knows its port. The casts bring
        // each of these back to a port, and a page with an object of another class leaves null and
        // fails the check. CCapActuals is accepted without comparing an owner.
        for (const auto& p : pages.pages) {
            CManagedObject* object = p.object.get();
            CPort* shown = dynamic_cast<CPort*>(object);
            if (auto* pm = dynamic_cast<CPm*>(object)) shown = pm->OwnerPort();
            if (auto* prov = dynamic_cast<CInterfaceProvisioning*>(object)) shown = prov->OwnerPort();
            if (auto* actuals = dynamic_cast<CPortActuals*>(object)) shown = actuals->OwnerPort();
            if (dynamic_cast<CCapActuals*>(object)) shown = port;
            if (auto* queues = dynamic_cast<CQueueManager*>(object)) shown = queues->Port();
            EXPECT_EQ(shown, port) << p.kind;
            // Test, configuration and threshold pages reach the port through its provisioning.
            if (p.kind != kChannelsPage && p.kind >= kDs1LinePage && p.kind != kLineActualsPage &&
                p.kind != kCapActualsPage && c.type != kCardCap2) {
                // The condition relies on the numeric order of the page kinds: a kind at or above
                // kDs1LinePage must show the provisioning object unless it is listed as an
                // exception. A new page kind therefore falls under this check, or escapes it, by
                // its number alone.
                EXPECT_EQ(object, provisioning.get()) << p.kind;
            }
            if (p.kind == kTraceDataPage) {
                // Among these cases the OC3 trunk and the E3 line card have a trace page. The
                // argument tells them apart, 1 for the trunk and 0 for the E3 port.
                EXPECT_EQ(p.argument, c.type == kCardOc3t ? 1 : 0);
            }
            if (p.kind == kDmtLinePage || p.kind == kDslAdvancedPage || p.kind == kLineActualsPage) {
                // These pages serve several card types, so the type travels along as the page
                // argument.
                EXPECT_EQ(p.argument, c.type);
            }
        }
    }
}

// A sub-object that the factory makes: it adds one page of its own.
class Part final : public CManagedObject {
public:
    // The kind passed in comes back as page kind 1000 plus that number, which lets the test read
    // from the page list which sub-object added the page.
    explicit Part(int kind) : m_kind(kind) {}
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override {
        i1 = i2 = i3 = i4 = i5 = i6 = -1;
    }
    std::string GetName() override { return "part"; }
    int GetMibGroup(int) override { return 4; }
    void AddPages(IPageSink& pages) override { pages.AddPage({1000 + m_kind, ObjectRef(this), 0}); }

private:
    int m_kind;
};

TEST_F(NodeObjects, RegisteredSubObjectsAreCreatedOnceAndAddTheirOwnPages) {
    int created = 0;
    // The lambda counts its calls through a reference to the local variable above. It must not be
    // called after this test has ended, and TearDown takes it out again.
    SetSubObjectFactory({[&](SubObject kind, CManagedObject&) -> ObjectRef {
                             ++created;
                             return MakeObject<Part>(static_cast<int>(kind));
                         },
                         {}});
    CPort* port = Card(mcs, 6, 8)->GetPort(1);
    PageList first, second;
    port->AddPages(first);
    // The second pass must reuse the objects of the first: the page list is the same, and the
    // counter stays at 4, one for each kind in the expected list.
    port->AddPages(second);
    const std::vector<int> expected{kObjectStatusPage, 1000 + static_cast<int>(SubObject::Oc3Provisioning),
                                    1000 + static_cast<int>(SubObject::AtmPm),
                                    1000 + static_cast<int>(SubObject::QueueManager),
                                    1000 + static_cast<int>(SubObject::QueueCongestionPm)};
    EXPECT_EQ(first.Kinds(), expected);
    EXPECT_EQ(second.Kinds(), expected);
    EXPECT_EQ(created, 4);
    EXPECT_EQ(port->Provisioning().get(), first.pages[1].object.get());
    // Only line, trunk and OC3/DS3/E3 line-card ports have links.
    EXPECT_EQ(port->GetLinkManager(0, true).get(), nullptr);
    // With false as second argument the port itself comes back when it has no links, whereas true
    // gives null for the same port.
    EXPECT_EQ(port->GetLinkManager(0, false).get(), port);
    CPort* oc3l = Card(mcs, 7, 27)->GetPort(1);
    ObjectRef manager = oc3l->GetLinkManager(0, true);
    ASSERT_TRUE(manager);
    // Asking again must return the same manager, not a second one.
    EXPECT_EQ(oc3l->GetLinkManager(0, true).get(), manager.get());
}

TEST_F(NodeObjects, PortCountsAndClassesByCardType) {
    CLineShelf* lcs1 = node->GetLineShelf(0);
    struct Case {
        CShelf* shelf;
        int position;
        int type;
        int ports;
        int kind;
    };
    // The last column is the port kind: 10 on a trunk, 11 on a line card, 12 on the LSM and 13 on
    // an MLA. Where a type has no ports it is -1 and is not compared. Types 7, 42 and 0 give no
    // ports at an MLA position.
    const Case cases[] = {
        {lcs1, 0, 15, 2, 11}, {lcs1, 1, 16, 4, 11}, {lcs1, 2, 17, 2, 11}, {lcs1, 3, 19, 8, 11},
        {lcs1, 4, 26, 8, 11}, {lcs1, 5, 32, 4, 11}, {lcs1, 24, 20, 1, 12}, {lcs1, 24, 39, 5, 12},
        {mcs, 4, 30, 1, 10},  {mcs, 6, 21, 1, 13},  {mcs, 7, 40, 5, 13},   {mcs, 0, 4, 0, -1},
        {mcs, 2, 3, 0, -1},   {mcs, 6, 7, 0, -1},   {mcs, 6, 42, 0, -1},   {mcs, 6, 0, 0, -1},
    };
    for (const auto& c : cases) {
        CCard* card = Card(c.shelf, c.position, c.type);
        EXPECT_EQ(card->GetPortCount(), c.ports) << c.type;
        EXPECT_EQ(card->HasChild(), c.ports > 0);
        // Port numbers run from 1 to the count, so one past the count must give null. For a card
        // without ports this asks for port 1.
        EXPECT_EQ(card->GetPort(c.ports + 1), nullptr);
        if (c.ports > 0) {
            CPort* port = card->GetPort(c.ports);
            ASSERT_NE(port, nullptr);
            EXPECT_EQ(port->GetKind(), c.kind) << c.type;
            EXPECT_EQ(card->GetPort(c.ports), port);  // made once
        }
    }
    // From here on the cards are used with the types that the loop left on them: position 0 of the
    // line shelf has type 15, position 3 type 19, position 4 type 26, position 24 type 39, and
    // position 7 of the control shelf type 40. Changing or reordering the cases changes what these
    // lines test.
    EXPECT_NE(dynamic_cast<CCapLinePort*>(lcs1->GetCard(0)->GetPort(1)), nullptr);
    EXPECT_NE(dynamic_cast<CIdslPort*>(lcs1->GetCard(4)->GetPort(1)), nullptr);
    EXPECT_NE(dynamic_cast<CLinePort*>(lcs1->GetCard(3)->GetPort(1)), nullptr);
    EXPECT_EQ(dynamic_cast<CLinePort*>(lcs1->GetCard(24)->GetPort(1)), nullptr);
    // On a five-port card the first port is the IMUX and the others are single lines, DS1 or E1
    // depending on the card type.
    EXPECT_EQ(lcs1->GetCard(24)->GetPort(1)->GetKindName(), "IMUX");
    EXPECT_EQ(lcs1->GetCard(24)->GetPort(2)->GetKindName(), "DS1");
    EXPECT_TRUE(IsImuxPort(*lcs1->GetCard(24)->GetPort(1)));
    EXPECT_TRUE(IsDs1Port(*lcs1->GetCard(24)->GetPort(2)));
    EXPECT_FALSE(IsE1Port(*lcs1->GetCard(24)->GetPort(2)));
    EXPECT_TRUE(IsE1Port(*mcs->GetCard(7)->GetPort(3)));
}

TEST_F(NodeObjects, TypeOneCardHasPortsOnlyOnAnEarlyNodeThatReportsIt) {
    CCard* line = node->GetLineShelf(0)->GetCard(0);
    CCard* nmp = mcs->GetCard(0);
    EXPECT_EQ(line->GetPortCount(), 0);  // absent
    // An early version is not enough by itself, because the card must also be reported as
    // existing. With both in place a line card has 2 ports and an MLA card 1, and going back to
    // version 600 takes them away again.
    SetMibVersion(101);
    EXPECT_EQ(line->GetPortCount(), 0);
    line->SetExists(true);
    EXPECT_EQ(line->GetPortCount(), 2);
    EXPECT_EQ(mcs->GetCard(6)->GetPortCount(), 0);  // exists only once the agent said so
    mcs->GetCard(6)->SetExists(true);
    EXPECT_EQ(mcs->GetCard(6)->GetPortCount(), 1);
    SetMibVersion(600);
    EXPECT_EQ(line->GetPortCount(), 0);
    line->SetType(1);  // no request thread: the default-type SET is not sent
    // SetType replaced 1 with the category default while the card exists.
    EXPECT_EQ(line->GetType(), 15);
    // The NMP position has no ports whatever the version.
    EXPECT_EQ(nmp->GetPortCount(), 0);
}

TEST_F(NodeObjects, ChangingTheTypeDropsThePorts) {
    CCard* card = Card(node->GetLineShelf(0), 0, 18);
    // Holding a reference keeps the old port alive across the change of type. Without it the new
    // port could be placed at the same address, and comparing the two pointers would prove
    // nothing.
    Ref<CPort> before(card->GetPort(1));
    ASSERT_TRUE(before);
    EXPECT_EQ(dynamic_cast<CCapLinePort*>(before.get()), nullptr);
    card->SetType(15);
    CPort* after = card->GetPort(1);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before.get());
    EXPECT_NE(dynamic_cast<CCapLinePort*>(after), nullptr);
    EXPECT_EQ(before->RefCount(), 1);  // only this test still holds the old port
}

TEST_F(NodeObjects, TypeNamesAndCompatibleLists) {
    CLineShelf* lcs1 = node->GetLineShelf(0);
    CCard* lsm = lcs1->GetCard(24);
    CCard* mla = mcs->GetCard(6);
    CCard* trunk = mcs->GetCard(4);
    CCard* line = lcs1->GetCard(0);
    EXPECT_EQ(lsm->TypeFromName("LSM"), 13);
    // A name that does not belong to the card's category gives 1, just like an unknown one. The
    // comparison is case-sensitive, so ds3l gives 1 while DS3L gives 28.
    EXPECT_EQ(mla->TypeFromName("CAP2"), 1);
    EXPECT_EQ(mla->TypeFromName("DS3L"), 28);
    EXPECT_EQ(mla->TypeFromName("ds3l"), 1);
    // The STM names are understood on the ordinary node too, although its list of compatible types
    // does not offer them.
    EXPECT_EQ(trunk->TypeFromName("STM2"), 31);
    EXPECT_EQ(line->TypeFromName("DMT4F"), 32);
    EXPECT_EQ(mcs->GetCard(0)->TypeFromName("NMP"), 1);
    EXPECT_EQ(line->GetCompatibleTypes(), (std::vector<std::string>{"IDSL", "CAP4", "CAP2", "DMT4F", "DMT4", "SDSL"}));
    EXPECT_EQ(trunk->GetCompatibleTypes(), (std::vector<std::string>{"OC3T2", "OC3T", "DS3T2", "DS3T"}));
    EXPECT_TRUE(mcs->GetCard(2)->GetCompatibleTypes().empty());
    EXPECT_FALSE(mcs->GetCard(2)->CanChangeType());
    EXPECT_EQ(mcs->GetCard(2)->GetPositionDefaultType(), 3);
    // The two defaults are different things: the position gives 1 for a trunk, while the category
    // gives the concrete type 5. For the MCP position the position default is already a concrete
    // type, 3.
    EXPECT_EQ(trunk->GetPositionDefaultType(), 1);
    EXPECT_EQ(trunk->DefaultTypeForCategory(), 5);
    EXPECT_EQ(line->GetPositionDefaultType(), 1);
    MakeStm();
    // The same name now gives 20 where it gave 13 above, so a name can be turned into a type only
    // together with the node variant.
    EXPECT_EQ(lsm->TypeFromName("LSM"), 20);
    EXPECT_EQ(mla->GetCompatibleTypes(), (std::vector<std::string>{"MLAE1", "E3L", "MLAE3", "STML", "MLA2", "MLA"}));
    EXPECT_EQ(trunk->GetCompatibleTypes(), (std::vector<std::string>{"STM", "STM2"}));
    EXPECT_EQ(lsm->GetCompatibleTypes(), (std::vector<std::string>{"LSME1", "LSME3", "LSM"}));
}

TEST_F(NodeObjects, LookupsAndNavigation) {
    // MLA7 holds a DS3L: line shelf 7 is not handed out.
    Card(mcs, 12, 28);
    // Line shelf index 6 belongs to MLA7, which sits at control shelf position 12. In FindObject
    // the control shelf is number 1, so the same line shelf is number 8 there.
    EXPECT_EQ(node->GetLineShelf(6), nullptr);
    EXPECT_EQ(node->FindObject(8, 0, 0, 0, 0).get(), nullptr);  // never created
    Card(mcs, 13, 8);
    // This call creates the shelf, which is possible while MLA8 at position 13 has type 8. After
    // the change to type 29 GetLineShelf refuses it, but FindObject still reaches the object that
    // was made.
    CLineShelf* lcs8 = node->GetLineShelf(7);
    ASSERT_NE(lcs8, nullptr);
    Card(mcs, 13, 29);  // created earlier: still searched
    EXPECT_EQ(node->GetLineShelf(7), nullptr);
    EXPECT_EQ(node->FindObject(9, 0, 0, 0, 0).get(), lcs8);

    // All zeros name the node itself.
    EXPECT_EQ(node->FindObject(0, 0, 0, 0, 0).get(), node);
    ObjectRef alarms = node->GetActiveAlarmManager();
    ASSERT_TRUE(alarms);
    EXPECT_EQ(node->GetActiveAlarmManager().get(), alarms.get());
    EXPECT_EQ(node->FindObject(0, 0, 0, 12, 0).get(), nullptr);  // no connection table linked
    EXPECT_EQ(node->FindObject(14, 1, 1, 0, 0).get(), nullptr);
    EXPECT_EQ(node->FindObject(1, 0, 0, 0, 0).get(), mcs);
    EXPECT_EQ(node->FindObject(1, 0, 0, 0, 1).get(), nullptr);
    // Cards and ports count from 1 in FindObject, so card 3 is position 2. Zero stands for no card
    // or no port and stops the search at the level above.
    EXPECT_EQ(node->FindObject(1, 3, 0, 0, 0).get(), mcs->GetCard(2));
    EXPECT_EQ(node->FindObject(1, 5, 2, 0, 0).get(), nullptr);  // control shelf: port above 1
    Card(node->GetLineShelf(1), 3, 19);
    // Number 3 is the second line shelf, card 4 is position 3, and port 2 is within the 8 ports of
    // type 19. Port 9 is not, so the next lookup gives null.
    EXPECT_EQ(node->FindObject(3, 4, 2, 0, 0).get(), node->GetLineShelf(1)->GetCard(3)->GetPort(2));
    EXPECT_EQ(node->FindObject(3, 4, 9, 0, 0).get(), nullptr);
}

TEST_F(NodeObjects, ShelfNavigationSkipsShelvesThatAreNotHandedOut) {
    // Every MLA position but MLA11 holds an OC3 line card: only LCS11 remains.
    for (int p = 6; p <= 17; ++p) Card(mcs, p, p == 16 ? 8 : 27);
    // Position 16 is MLA11, which serves line shelf index 10. With one line shelf left, next and
    // previous must lead to the same place from either side.
    CLineShelf* lcs11 = node->GetLineShelf(10);
    ASSERT_NE(lcs11, nullptr);
    EXPECT_EQ(mcs->GetNext().get(), lcs11);
    EXPECT_EQ(mcs->GetPrevious().get(), lcs11);
    EXPECT_EQ(lcs11->GetNext().get(), mcs);
    EXPECT_EQ(lcs11->GetPrevious().get(), mcs);
    Card(mcs, 16, 28);
    // With MLA11 changed to a DS3L no line shelf is left, so the control shelf is its own
    // neighbour in both directions instead of giving null.
    EXPECT_EQ(mcs->GetNext().get(), mcs);
    EXPECT_EQ(mcs->GetPrevious().get(), mcs);
}

TEST_F(NodeObjects, CardNavigationWrapsWithinTheShelf) {
    CLineShelf* lcs1 = node->GetLineShelf(0);
    EXPECT_EQ(mcs->GetCard(17)->GetNext().get(), mcs->GetCard(0));
    EXPECT_EQ(mcs->GetCard(0)->GetPrevious().get(), mcs->GetCard(17));
    EXPECT_EQ(mcs->GetCard(5)->GetPrevious().get(), mcs->GetCard(4));
    EXPECT_EQ(lcs1->GetCard(24)->GetNext().get(), lcs1->GetCard(0));
    CPort* port = Card(lcs1, 3, 19)->GetPort(8);
    // Ports wrap inside their card just as cards do inside their shelf: port 8 is followed by port
    // 1. A card with a single port reports no next one.
    EXPECT_EQ(port->GetNext().get(), lcs1->GetCard(3)->GetPort(1));
    EXPECT_EQ(lcs1->GetCard(3)->GetPort(1)->GetPrevious().get(), port);
    EXPECT_FALSE(Card(mcs, 6, 8)->GetPort(1)->HasNext());
    MakeStm();
    // On the STM node position 0 is left out of the ring, so the last card leads to position 1 and
    // back.
    EXPECT_EQ(mcs->GetCard(17)->GetNext().get(), mcs->GetCard(1));
    EXPECT_EQ(mcs->GetCard(1)->GetPrevious().get(), mcs->GetCard(17));
}

TEST_F(NodeObjects, NodeColumnsFollowProbeModeAndVersion) {
    EXPECT_EQ(node->GetAttributeCount(), 16);
    // The group depends on the attribute id, and an id of 0 falls back to group 1.
    EXPECT_EQ(node->GetMibGroup(4011), 1);
    EXPECT_EQ(node->GetMibGroup(40001), 11);
    EXPECT_EQ(node->GetMibGroup(0), 1);
    OidArcs arcs{};
    // Column id 40003 becomes arc 4, and the closing 0 marks a scalar value, not a table row.
    int n = node->BuildVarBindOid(40003, arcs);
    EXPECT_EQ(std::vector<std::uint32_t>(arcs.begin(), arcs.begin() + n),
              (std::vector<std::uint32_t>{1, 3, 6, 1, 4, 1, 1713, 1, 1, 1, 11, 1, 1, 4, 0}));
    SetMibVersion(300);
    // At version 300 the node and its cards report no columns at all, while the smaller sets
    // checked below apply from 400.
    EXPECT_EQ(node->GetAttributeCount(), 0);
    EXPECT_EQ(mcs->GetCard(0)->GetAttributeCount(), 0);
    SetMibVersion(400);
    EXPECT_EQ(mcs->GetAttributeCount(), 6);
    EXPECT_EQ(node->GetLineShelf(0)->GetAttributeCount(), 7);
    EXPECT_EQ(mcs->GetCard(0)->GetAttributeCount(), 24);
    CCard* cap = Card(node->GetLineShelf(0), 0, 15);
    CPort* port = cap->GetPort(1);
    EXPECT_EQ(port->GetAttributeCount(), 18);
    EXPECT_EQ(port->GetValueCount(), 22);
    // The first column has index 0 and the last has 21, one less than the 22 values. Values
    // outnumber the attributes by four here, so storage must be sized by GetValueCount.
    EXPECT_EQ(port->GetAttributeIndex(8001), 0);
    EXPECT_EQ(port->GetAttributeIndex(18548), 21);
    EXPECT_EQ(node->Inband().GetConnectionValue34007(), 0);
}

}  // namespace
}  // namespace k71q::node
