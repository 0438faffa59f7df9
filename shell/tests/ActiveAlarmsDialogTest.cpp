// The Active Alarms dialog against k71q-sim's alarm table, walked by the request thread.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>

#include "node/MainFrameRecorder.h"
#include "testsupport/qt/TerminalTestSupport.h"
#include "testsupport/SimProcess.h"
#include "node/ActiveAlarm.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "pages/TemplateLayout.h"
#include "testsupport/qt/CutCells.h"
#include "shell/ActiveAlarmsDialog.h"

using namespace k71q;
using namespace k71q::shell;
using namespace k71q::testsupport;

namespace {

class ActiveAlarmsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp::Get();
        node::SetMibVersion(600);
        std::string error;
        ASSERT_TRUE(sim.Start({"--scenario", testsupport::SourceDir() + "/sim/scenarios/alarms.scn"}, error)) << error;
        node::RequestSettings settings;
        settings.agentPort = sim.SnmpPort();
        settings.retryCount = 0;
        node::SetRequestSettings(settings);
        node::SetMainFrame(frame);
        node::StartSnmpThread("127.0.0.1", 1);
        ASSERT_TRUE(WaitFor([] { return node::SessionsOpen(); }, 30000));
        RegisterActiveAlarmsDialog();
        CActiveAlarmsDlg::ResetFirstOpening();
    }
    void TearDown() override {
        frame->SetBusy(false);  // a failed check must not leave the request thread waiting
        node::SetListDialogFactory(13, nullptr);
        node::StopSnmpThread();
        node::CloseSessions();
        node::SetMainFrame(nullptr);
        node::SetRequestSettings({});
        node::SetMibVersion(node::kInitialMibVersion);
        sim.Stop();
    }
    // Runs the manager's modal dialog; `check` runs inside it, then the dialog closes.
    void RunDialog(node::CActiveAlarmManager& manager, const std::function<void(CActiveAlarmsDlg&)>& check) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CActiveAlarmsDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr) WaitFor([&] { return (dialog = qobject_cast<CActiveAlarmsDlg*>(QApplication::activeModalWidget())); }, 30000);
            if (dialog != nullptr) {
                check(*dialog);
                ran = true;
                dialog->reject();
            }
        });
        EXPECT_EQ(manager.OpenDialog(winmsg::kNoWindow), 1);
        EXPECT_TRUE(ran);
    }
    static QStringList Row(QTreeWidget* list, int row) {
        QStringList out;
        auto* item = list->topLevelItem(row);
        for (int c = 0; item && c < list->columnCount(); ++c) out << item->text(c);
        return out;
    }
    static QString DetailValue(CActiveAlarmsDlg& d, const QString& name) {
        for (int i = 0; i < d.DetailList()->topLevelItemCount(); ++i)
            if (d.DetailList()->topLevelItem(i)->text(0) == name) return d.DetailList()->topLevelItem(i)->text(1);
        return "(none)";
    }

    testsupport::SimProcess sim;
    std::shared_ptr<node::MainFrameRecorder> frame = std::make_shared<node::MainFrameRecorder>();
};

TEST_F(ActiveAlarmsDialog, FirstOpeningWaitsForTheWalkThenListsTheAlarms) {
    auto manager = node::MakeObject<node::CActiveAlarmManager>();
    RunDialog(*manager, [&](CActiveAlarmsDlg& d) {
        EXPECT_EQ(d.windowTitle(), "Active Alarms");
        ASSERT_TRUE(WaitFor([&] { return !d.IsRefreshing(); }, 30000));
        EXPECT_TRUE(d.RefreshButton()->isEnabled());
        EXPECT_TRUE(d.AlarmList()->isEnabled());
        ASSERT_EQ(d.AlarmList()->topLevelItemCount(), 5);
        d.OnColumnClick(0);
        EXPECT_EQ(Row(d.AlarmList(), 0), (QStringList{"0", "1:01:01:01", "PTAIS", "Major", "Port", "LCS2", "7", "1"}));
        EXPECT_EQ(Row(d.AlarmList(), 1), (QStringList{"1", "0:00:00:59", "EQPTST", "Crit", "Card", "MCS", "MLA6", "---"}));
        EXPECT_EQ(Row(d.AlarmList(), 2)[6], "TRKACT");

        // Detail of the trunk alarm, then back to the list.
        d.AlarmList()->topLevelItem(2)->setSelected(true);
        d.OnClick(d.AlarmList()->topLevelItem(2));
        EXPECT_TRUE(d.DetailButton()->isEnabled());
        d.OnOK();
        EXPECT_TRUE(d.IsDetailShown());
        EXPECT_EQ(d.DetailButton()->text(), "Show List");
        EXPECT_FALSE(d.RefreshButton()->isEnabled());
        EXPECT_EQ(DetailValue(d, "Slot I.D."), "Trunk-Active");
        EXPECT_EQ(DetailValue(d, "Trap Enum"), "arrived");
        d.OnOK();
        EXPECT_FALSE(d.IsDetailShown());
        EXPECT_EQ(d.DetailButton()->text(), "Alarm Detail");
        EXPECT_TRUE(d.RefreshButton()->isEnabled());
    });
}

// The first dialog closes while its walk runs; the walk's end reaches the
// next dialog, which waits for nothing and only shows the rows.
TEST_F(ActiveAlarmsDialog, ALateWalkEndOnlyRedrawsTheNextDialog) {
    auto manager = node::MakeObject<node::CActiveAlarmManager>();
    RunDialog(*manager, [&](CActiveAlarmsDlg& d) {
        ASSERT_TRUE(WaitFor([&] { return !d.IsRefreshing(); }, 30000));
        // A busy user interface holds the walk back until the next dialog is open.
        frame->SetBusy(true);
        d.OnRefresh();
    });
    RunDialog(*manager, [&](CActiveAlarmsDlg& d) {
        EXPECT_FALSE(d.IsRefreshing());
        frame->SetBusy(false);
        ASSERT_TRUE(WaitFor([] { return node::GetSnmpThread()->RefreshQueueLength() == 0; }, 30000));
        QCoreApplication::sendPostedEvents();  // the walk's IDOK, posted before it left the queue
        EXPECT_FALSE(d.IsDetailShown());
        EXPECT_TRUE(d.AlarmList()->isVisibleTo(&d));
        EXPECT_TRUE(d.RefreshButton()->isEnabled());
        EXPECT_EQ(d.AlarmList()->topLevelItemCount(), 5);
        EXPECT_FALSE(manager->IsWalkFinished());
    });
}

TEST_F(ActiveAlarmsDialog, RefreshTwiceLeavesNoDuplicatesAndAGoneAlarmSaysSo) {
    auto manager = node::MakeObject<node::CActiveAlarmManager>();
    RunDialog(*manager, [&](CActiveAlarmsDlg& d) {
        ASSERT_TRUE(WaitFor([&] { return !d.IsRefreshing(); }, 30000));
        for (int i = 0; i < 2; ++i) {
            d.OnRefresh();
            EXPECT_EQ(d.AlarmList()->topLevelItemCount(), 0);
            ASSERT_TRUE(WaitFor([&] { return !d.IsRefreshing(); }, 30000));
            EXPECT_EQ(d.AlarmList()->topLevelItemCount(), 5);
        }
        // A redisplay keeps the selection by alarm index.
        d.OnColumnClick(0);
        d.AlarmList()->topLevelItem(3)->setSelected(true);
        d.Redisplay();
        d.OnColumnClick(0);
        auto selected = d.AlarmList()->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front()->text(0), "3");

        // The node drops alarm 3 while the list still shows it.
        for (int column = 1; column <= 14; ++column)
            sim.Control("remove 1.3.6.1.4.1.1713.1.1.2.1.4.2.1." + std::to_string(column) + ".3");
        ASSERT_EQ(manager->Refresh(), 0);
        d.OnOK();
        EXPECT_EQ(DetailValue(d, "Index"), "3");
        EXPECT_EQ(DetailValue(d, "Description"), "Alarm no longer active");
        EXPECT_EQ(DetailValue(d, "Slot I.D."), "(none)");
    });
}

// Clicks on the list's header, as the user makes them: by the column's
// number, ascending, then descending on a second click.
TEST_F(ActiveAlarmsDialog, HeaderClicksSortByTheColumnBothWaysAndNothingIsCutOff) {
    auto manager = node::MakeObject<node::CActiveAlarmManager>();
    RunDialog(*manager, [&](CActiveAlarmsDlg& d) {
        ASSERT_TRUE(WaitFor([&] { return !d.IsRefreshing(); }, 5000));
        ASSERT_EQ(d.AlarmList()->topLevelItemCount(), 5);
        QHeaderView* header = d.AlarmList()->header();
        auto click = [&](int column) {
            const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        };
        auto columnOf = [&](int column) {
            QStringList out;
            for (int i = 0; i < d.AlarmList()->topLevelItemCount(); ++i) out << d.AlarmList()->topLevelItem(i)->text(column);
            return out;
        };
        click(0);
        EXPECT_EQ(columnOf(0), (QStringList{"0", "1", "2", "3", "4"}));
        click(0);
        EXPECT_EQ(columnOf(0), (QStringList{"4", "3", "2", "1", "0"}));
        // Timestamps by seconds, not by text: 59 s comes before a day.
        click(1);
        EXPECT_EQ(columnOf(1).front(), "0:00:00:59");
        EXPECT_EQ(columnOf(1).back(), "1:01:01:01");
        click(1);
        EXPECT_EQ(columnOf(1).front(), "1:01:01:01");

        // The buttons lie inside the dialog and every column caption fits.
        for (QPushButton* b : {d.DetailButton(), d.RefreshButton()})
            EXPECT_TRUE(d.rect().contains(b->geometry())) << b->text().toStdString();
        EXPECT_TRUE(pages::ClippedWidgets(&d).empty());
    });
}

// At the test's font and one and a half times it: every cell reads whole,
// and the dialog opens wide enough for the columns unless the screen is too narrow.
TEST_F(ActiveAlarmsDialog, EveryCellReadsWholeAndTheDialogOpensWideEnough) {
    auto manager = node::MakeObject<node::CActiveAlarmManager>();
    for (double factor : {1.0, 1.5}) {
        const ScaledAppFont scaled(factor);
        RunDialog(*manager, [&](CActiveAlarmsDlg& d) {
            ASSERT_TRUE(WaitFor([&] { return !d.IsRefreshing() && d.AlarmList()->topLevelItemCount() == 5; }, 30000));
            QTreeWidget* list = d.AlarmList();
            EXPECT_TRUE(WaitFor([&] { return CutCells(list).empty(); }, 10000)) << "font x" << factor << ": " << CutCells(list);
            // The test's screen has room for the columns at the test's font.
            const bool atRoom = factor > 1 && d.width() >= pages::ScreenRoom(&d).width();
            EXPECT_TRUE(WaitFor([&] { return list->horizontalScrollBar()->maximum() == 0; }, 10000) || atRoom)
                << "font x" << factor << " " << d.width() << " of " << pages::ScreenRoom(&d).width();
        });
    }
}

TEST_F(ActiveAlarmsDialog, DetailWithNothingSelectedOnlyFlipsTheButton) {
    auto manager = node::MakeObject<node::CActiveAlarmManager>();
    RunDialog(*manager, [&](CActiveAlarmsDlg& d) {
        ASSERT_TRUE(WaitFor([&] { return !d.IsRefreshing(); }, 30000));
        d.AlarmList()->clearSelection();
        d.OnOK();
        EXPECT_EQ(d.DetailButton()->text(), "Show List");
        EXPECT_FALSE(d.RefreshButton()->isEnabled());
        EXPECT_TRUE(d.AlarmList()->isVisibleTo(&d));
        EXPECT_EQ(d.DetailList()->topLevelItemCount(), 0);
    });
}

}  // namespace
