// The slot control as the terminal sees it: the QKSLOT plug-in loaded from the
// build, registered in the machine hive and created through its interface.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <filesystem>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/Com.h"
#include "platform/com/PluginAbi.h"
#include "platform/registry/Registry.h"
#include "slotctl/ISlotControl.h"
#include "slotctl/SlotGeometry.h"

// Readable colours in failure messages.
void PrintTo(const QColor& color, std::ostream* os)
{
    *os << color.name().toStdString();
}

using namespace k71q::slotctl;
namespace com = k71q::com;
namespace reg = k71q::registry;

namespace {

// One application object for the run, destroyed after the last test so that
// its font and platform caches are released.
class AppEnvironment : public ::testing::Environment {
public:
    void TearDown() override { s_app.reset(); }
    static QApplication& Get()
    {
        // QApplication keeps a reference to argc and uses argv for its whole life, so these are
        // static rather than locals of the call.
        static int argc = 1;
        static char name[] = "slotctl_tests";
        static char* argv[] = {name, nullptr};
        // Created on first use, so the application exists only once a test has asked for it.
        if (!s_app)
            s_app = std::make_unique<QApplication>(argc, argv);
        return *s_app;
    }

private:
    static inline std::unique_ptr<QApplication> s_app;
};

// Registered while the program's globals are initialised, before the tests run. GoogleTest takes
// ownership of the environment and deletes it; the pointer here exists only to give the call a
// place.
const auto* const g_appEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

QApplication& App()
{
    return AppEnvironment::Get();
}

// Looks under K71Q_BUILD_DIR, or the current directory when that is unset. realpath makes the
// result absolute and resolves links, which the registration test needs to compare it with the
// registered path. If the file does not exist the unresolved path is returned, and loading it then
// reports the error.
std::string PluginPath()
{
    const char* build = std::getenv("K71Q_BUILD_DIR");
    std::string path = std::string(build ? build : ".") + "/bin/libQKSLOT.so";
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// The plug-in's factory, loaded once for the whole run (its widgets outlive any unload).
K71qCreateInstanceFn Factory()
{
    // The initialiser runs once, so a failed load is reported once and remembered as null; later
    // tests then stop at their own check of the factory.
    static K71qCreateInstanceFn factory = [] {
        // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a test. The
        // handle is not kept, as the library is never closed.
        void* handle = dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            ADD_FAILURE() << dlerror();
            return K71qCreateInstanceFn{};
        }
        return reinterpret_cast<K71qCreateInstanceFn>(dlsym(handle, K71Q_CREATE_INSTANCE_SYMBOL));
    }();
    return factory;
}

using Event = std::pair<SlotEventId, short>;

// Gives each test a fresh control of 11 x 100 pixels and records its events in order. The click
// points in the tests rest on that size: the circle's box is (2, 90, 8, 96) and its hit zone (0,
// 88, 10, 98), right and bottom excluded. Nothing is drawn yet, so a test that clicks calls Draw
// first.
class SlotControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the factory is used, which returns null while there is no QApplication.
        App();
        auto factory = Factory();
        ASSERT_NE(factory, nullptr);
        // The factory returns an ISlotControl pointer as void*, so this cast must name that same
        // type. The fixture owns the control from here on.
        control.reset(static_cast<ISlotControl*>(
            factory(kSlotControlClassId, ISlotControl::kInterfaceId, ISlotControl::kInterfaceVersion)));
        ASSERT_NE(control, nullptr);
        ASSERT_NE(control->widget(), nullptr);
        control->SetEventCallback([this](SlotEventId id, short port) { events.emplace_back(id, port); });
        control->widget()->resize(11, 100);
    }

    // A grab draws the control, as its first paint would.
    QImage Draw() { return control->widget()->grab().toImage(); }

    // Draws anew on each call, so it shows the state after the latest setter. For 11 x 100 it
    // reads the pixel at (5, 93), the middle of the box (2, 90, 8, 96).
    QColor CircleCentre()
    {
        const WinRect c = GetCircleRect(WinRect{0, 0, 11, 100});
        return Draw().pixelColor((c.left + c.right) / 2, (c.top + c.bottom) / 2);
    }

    // Sends the press straight to the widget, so points outside it arrive too. sendEvent returns
    // only when the handler is done; if the click opens the modal picker, that means after the
    // picker has closed, and a ModalDriver must be set up beforehand.
    void Press(Qt::MouseButton button, QPoint point)
    {
        QWidget* w = control->widget();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), QPointF(w->mapToGlobal(point)), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }

    std::unique_ptr<ISlotControl> control;
    // Ports count from 1 in events and from 0 in the setters and getters; port 0 in an event means
    // the control itself, not a port.
    std::vector<Event> events;
};

// Takes the control's colour layout with red in the lowest byte: orange, 0x0080FF, becomes red
// 255, green 128, blue 0.
QColor Rgb(uint32_t bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

}  // namespace

// Walks through the whole life of a registration: write the entries, read them back from the
// machine hive, create the control from them, remove them and check that creation now fails. The
// steps build on each other and cannot be reordered.
TEST(SlotControlRegistration, RegisterCreateByClassIdAndUnregister)
{
    App();
    const std::string path = PluginPath();
    ASSERT_EQ(path.front(), '/');
    std::string error;
    // Loaded through a relative path, the library still registers its absolute one.
    const std::string relative = std::filesystem::relative(path).string();
    ASSERT_NE(relative.front(), '/');
    // The second argument chooses the direction: false registers, true, as used further down,
    // unregisters.
    ASSERT_EQ(com::CallServerRegistration(relative, false, &error), com::S_OK) << error;

    reg::RegistryKey key;
    std::string value;
    ASSERT_EQ(key.Open(reg::Hive::LocalMachine,
                       "SOFTWARE\\Classes\\CLSID\\{DB41A9CC-7A02-11D0-B8E8-00A024BF5583}\\InprocServer32"),
              reg::kSuccess);
    ASSERT_EQ(key.QueryString("", value), reg::kSuccess);
    EXPECT_EQ(value, path);
    ASSERT_EQ(key.QueryString("ThreadingModel", value), reg::kSuccess);
    EXPECT_EQ(value, "Apartment");
    ASSERT_EQ(key.Open(reg::Hive::LocalMachine, "SOFTWARE\\Classes\\QKSLOT.QKSlotCtrl.1\\CLSID"), reg::kSuccess);
    ASSERT_EQ(key.QueryString("", value), reg::kSuccess);
    EXPECT_EQ(value, kSlotControlClassId);
    ASSERT_EQ(key.Open(reg::Hive::LocalMachine,
                       "SOFTWARE\\Classes\\CLSID\\{DB41A9CC-7A02-11D0-B8E8-00A024BF5583}\\MiscStatus\\1"),
              reg::kSuccess);
    ASSERT_EQ(key.QueryString("", value), reg::kSuccess);
    EXPECT_EQ(value, "655761");  // 0xA0191
    ASSERT_EQ(key.Open(reg::Hive::LocalMachine, "SOFTWARE\\Classes\\QKSLOT.QKSlotPropPage.1\\CLSID"), reg::kSuccess);
    ASSERT_EQ(key.QueryString("", value), reg::kSuccess);
    EXPECT_EQ(value, kSlotPropPageClassId);
    EXPECT_TRUE(reg::KeyExists(reg::Hive::LocalMachine,
                               "SOFTWARE\\Classes\\TypeLib\\{DB41A9C9-7A02-11D0-B8E8-00A024BF5583}\\1.0"));
    EXPECT_TRUE(com::IsProgIdRegistered(kSlotControlProgId));

    // Created by class id from the registered path, and it works.
    com::HRESULT hr = com::E_FAIL;
    // Goes by class id alone, so this succeeds only if the entries checked above lead to the
    // library.
    std::unique_ptr<ISlotControl> control = com::CreateInstanceOf<ISlotControl>(kSlotControlClassId, &hr);
    ASSERT_EQ(hr, com::S_OK);
    ASSERT_NE(control, nullptr);
    control->SetNumPorts(2);
    control->SetPortName(1, QStringLiteral("DMT 2"));
    EXPECT_EQ(control->GetPortName(1), QStringLiteral("DMT 2"));
    // Released before the class is unregistered, so no control of this test outlives its
    // registration.
    control.reset();

    ASSERT_EQ(com::CallServerRegistration(path, true, &error), com::S_OK) << error;
    EXPECT_FALSE(reg::KeyExists(reg::Hive::LocalMachine, "SOFTWARE\\Classes\\QKSLOT.QKSlotCtrl.1"));
    EXPECT_FALSE(reg::KeyExists(reg::Hive::LocalMachine,
                                "SOFTWARE\\Classes\\CLSID\\{DB41A9CC-7A02-11D0-B8E8-00A024BF5583}"));
    EXPECT_FALSE(reg::KeyExists(reg::Hive::LocalMachine,
                                "SOFTWARE\\Classes\\CLSID\\{DB41A9CD-7A02-11D0-B8E8-00A024BF5583}"));
    EXPECT_FALSE(reg::KeyExists(reg::Hive::LocalMachine,
                                "SOFTWARE\\Classes\\TypeLib\\{DB41A9C9-7A02-11D0-B8E8-00A024BF5583}"));
    // hr still holds S_OK from the creation above, so the next check also proves that a failed
    // creation sets it.
    EXPECT_EQ(com::CreateInstanceOf<ISlotControl>(kSlotControlClassId, &hr), nullptr);
    EXPECT_EQ(hr, com::REGDB_E_CLASSNOTREG);
}

TEST(SlotControlRegistration, FactoryRefusesUnknownClassInterfaceOrVersion)
{
    App();
    auto factory = Factory();
    ASSERT_NE(factory, nullptr);
    const char* iid = ISlotControl::kInterfaceId;
    // The property page has a registered class of its own, yet the factory makes nothing but the
    // control.
    EXPECT_EQ(factory(kSlotPropPageClassId, iid, 1), nullptr);
    EXPECT_EQ(factory("{00000000-0000-0000-0000-000000000000}", iid, 1), nullptr);
    // A valid id in the wrong place: the events interface is registered, but the factory hands out
    // only ISlotControl.
    EXPECT_EQ(factory(kSlotControlClassId, kSlotEventsId, 1), nullptr);
    EXPECT_EQ(factory(kSlotControlClassId, iid, 2), nullptr);
    EXPECT_EQ(factory(nullptr, iid, 1), nullptr);
    // Class ids compare without regard to case, as the registry's do.
    std::unique_ptr<ISlotControl> lower(
        static_cast<ISlotControl*>(factory("{db41a9cc-7a02-11d0-b8e8-00a024bf5583}", iid, 1)));
    EXPECT_NE(lower, nullptr);
}

TEST_F(SlotControl, CircleTakesTheWorstPortColour)
{
    struct Case {
        std::vector<uint32_t> colors;
        uint32_t circle;
    };
    // The cases cover a high rank before and after lower ones, black not displacing yellow, an
    // unknown grey that does not count beside green, and white when no port has a ranked colour.
    const Case cases[] = {
        {{kColorGreen, kColorYellow, kColorBlack, kColorWhite}, kColorYellow},
        {{kColorGreen, kColorYellow, kColorBlack, kColorRed}, kColorRed},
        {{kColorRed, kColorYellow, kColorBlack, kColorWhite}, kColorRed},
        {{kColorOrange, kColorGreen, kColorWhite, kColorWhite}, kColorOrange},
        {{0x808080, kColorGreen, kColorWhite, kColorWhite}, kColorGreen},
        {{kColorWhite, kColorWhite, kColorWhite, kColorWhite}, kColorWhite},
    };
    for (const Case& c : cases) {
        // Setting the same count again keeps the colours, so the detour through 0 is what gives
        // each case four white ports.
        control->SetNumPorts(0);
        control->SetNumPorts(4);
        for (size_t i = 0; i < c.colors.size(); ++i)
            control->SetPortColor(static_cast<short>(i), static_cast<int32_t>(c.colors[i]));
        EXPECT_EQ(CircleCentre(), Rgb(c.circle)) << "first colour " << std::hex << c.colors[0];
    }
    // the red of the circle is exactly RGB(255, 0, 0)
    control->SetPortColor(3, static_cast<int32_t>(kColorRed));
    EXPECT_EQ(CircleCentre(), QColor(255, 0, 0));
}

TEST_F(SlotControl, NoCircleWithoutPortsAndCircleTurnsWhiteWhenTheCountChanges)
{
    control->SetBackColor(0x00C0C0C0);
    EXPECT_EQ(CircleCentre(), QColor(0xC0, 0xC0, 0xC0));  // no ports: background only
    control->SetNumPorts(4);
    control->SetPortColor(2, static_cast<int32_t>(kColorRed));
    EXPECT_EQ(CircleCentre(), QColor(255, 0, 0));
    // New ports are all white, so the circle must be white too.
    control->SetNumPorts(3);
    EXPECT_EQ(CircleCentre(), QColor(255, 255, 255));
    control->SetPortColor(0, static_cast<int32_t>(kColorGreen));
    EXPECT_EQ(CircleCentre(), QColor(0, 255, 0));
}

// With one port a click in the zone reports port 1 at once, without a picker. The zone spans x 0
// to 9 and y 88 to 97, so (9, 97) is its last point and (10, 89) and (5, 98) lie just outside. A
// right click there reports nothing while there is a port; without ports there is no zone, and the
// same point reports port 0.
TEST_F(SlotControl, ClicksOnAndBesideTheCircleOfOnePort)
{
    struct Case {
        short numPorts;
        Qt::MouseButton button;
        QPoint point;
        std::vector<Event> expected;
    };
    const std::vector<Event> none;
    const Case cases[] = {
        {1, Qt::LeftButton, {5, 89}, {{SlotEventId::Clicked, 1}}},
        {1, Qt::LeftButton, {0, 88}, {{SlotEventId::Clicked, 1}}},
        {1, Qt::LeftButton, {9, 97}, {{SlotEventId::Clicked, 1}}},
        {1, Qt::LeftButton, {5, 50}, {{SlotEventId::Clicked, 0}}},
        {1, Qt::LeftButton, {10, 89}, {{SlotEventId::Clicked, 0}}},  // right edge of the zone is outside
        {1, Qt::LeftButton, {5, 98}, {{SlotEventId::Clicked, 0}}},
        {1, Qt::LeftButton, {11, 50}, none},  // outside the bounds
        {1, Qt::RightButton, {5, 89}, none},  // on the circle
        {1, Qt::RightButton, {5, 50}, {{SlotEventId::RightClicked, 0}}},
        {0, Qt::LeftButton, {5, 89}, {{SlotEventId::Clicked, 0}}},
        {0, Qt::RightButton, {5, 89}, {{SlotEventId::RightClicked, 0}}},
        {0, Qt::RightButton, {5, 100}, none},
    };
    // Clicks are judged against the bounds of the last drawing, so without this no case would
    // report anything.
    Draw();
    for (const Case& c : cases) {
        control->SetNumPorts(c.numPorts);
        // Cleared after the count is set, so that only the press can fill the list.
        events.clear();
        Press(c.button, c.point);
        EXPECT_EQ(events, c.expected) << c.numPorts << " ports, button " << int(c.button) << " at " << c.point.x()
                                      << "," << c.point.y();
    }
}

// The press at (5, 50) is made before and after Draw and reports only the second time, so the
// drawing alone makes the difference.
TEST_F(SlotControl, NoClickCountsBeforeTheFirstDrawing)
{
    control->SetNumPorts(1);
    Press(Qt::LeftButton, {5, 89});
    Press(Qt::LeftButton, {5, 50});
    Press(Qt::RightButton, {5, 50});
    EXPECT_TRUE(events.empty());
    Draw();
    Press(Qt::LeftButton, {5, 50});
    EXPECT_EQ(events, (std::vector<Event>{{SlotEventId::Clicked, 0}}));
}

TEST_F(SlotControl, PortCountChangesRenewColoursAndNames)
{
    control->SetNumPorts(4);
    control->SetPortName(2, QStringLiteral("ADSL 3"));
    control->SetPortColor(2, static_cast<int32_t>(kColorGreen));
    control->SetNumPorts(4);  // same count: kept
    EXPECT_EQ(control->GetPortName(2), QStringLiteral("ADSL 3"));
    EXPECT_EQ(control->GetPortColor(2), static_cast<int32_t>(kColorGreen));
    control->SetNumPorts(3);  // another count: emptied
    EXPECT_EQ(control->GetPortName(2), QString());
    EXPECT_EQ(control->GetPortColor(2), static_cast<int32_t>(kColorWhite));

    // out of range: setters ignored, getters white and empty
    for (short port : {short{-1}, short{3}, short{32767}}) {
        control->SetPortName(port, QStringLiteral("x"));
        control->SetPortColor(port, static_cast<int32_t>(kColorRed));
        EXPECT_EQ(control->GetPortName(port), QString()) << port;
        EXPECT_EQ(control->GetPortColor(port), static_cast<int32_t>(kColorWhite)) << port;
    }
    // The refused reds must not reach the circle either.
    EXPECT_EQ(CircleCentre(), QColor(255, 255, 255));
    // a negative count leaves no ports at all
    control->SetNumPorts(-2);
    control->SetPortColor(0, static_cast<int32_t>(kColorRed));
    EXPECT_EQ(control->GetPortColor(0), static_cast<int32_t>(kColorWhite));
}

// Saves changed properties, loads them into a second control, then loads the same bytes under
// another version and finally cut short. Vertical is saved as false because true is what a load of
// another version falls back to; the two results can then be told apart.
TEST_F(SlotControl, PropertiesRoundTripAndAnotherVersion)
{
    QFont font = control->GetFont();
    font.setPointSize(7);
    font.setBold(true);
    control->SetCaption(QStringLiteral("MLA1"));
    control->SetBackColor(0x00FF00);
    control->SetForeColor(0x646464);
    control->SetFont(font);
    control->SetNumPorts(4);
    control->SetVertical(false);
    const QByteArray stream = control->SaveProperties();

    auto fresh = std::unique_ptr<ISlotControl>(static_cast<ISlotControl*>(
        Factory()(kSlotControlClassId, ISlotControl::kInterfaceId, ISlotControl::kInterfaceVersion)));
    ASSERT_NE(fresh, nullptr);
    QString error;
    ASSERT_TRUE(fresh->LoadProperties(stream, &error)) << error.toStdString();
    EXPECT_EQ(fresh->GetCaption(), QStringLiteral("MLA1"));
    EXPECT_EQ(fresh->GetBackColor(), 0x00FF00u);
    EXPECT_EQ(fresh->GetForeColor(), 0x646464u);
    EXPECT_EQ(fresh->GetFont().pointSize(), 7);
    EXPECT_TRUE(fresh->GetFont().bold());
    EXPECT_EQ(fresh->GetNumPorts(), 4);
    EXPECT_FALSE(fresh->GetVertical());
    // Loaded counts create no port arrays.
    fresh->SetPortColor(0, static_cast<int32_t>(kColorRed));
    EXPECT_EQ(fresh->GetPortColor(0), static_cast<int32_t>(kColorWhite));

    // A copy of its own once written to, so stream stays intact for the truncated load at the end.
    QByteArray other = stream;
    other[2] = 2;  // version 2.0
    ASSERT_TRUE(fresh->LoadProperties(other, &error)) << error.toStdString();
    // The previous load left 4 and false, so 0 and true show that these two are reset rather than
    // left alone. The caption is still read from the stream.
    EXPECT_EQ(fresh->GetNumPorts(), 0);
    EXPECT_TRUE(fresh->GetVertical());
    EXPECT_EQ(fresh->GetCaption(), QStringLiteral("MLA1"));

    fresh->SetCaption(QStringLiteral("kept"));
    // One byte short is enough to be refused. A refused load leaves the control as it was, which
    // the caption set just before shows.
    EXPECT_FALSE(fresh->LoadProperties(stream.left(stream.size() - 1), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fresh->GetCaption(), QStringLiteral("kept"));
}

namespace {

// Looks only at visible top-level widgets, so a dialog that has closed but is not yet deleted does
// not count. Null when there is none or when the widget of that name is not a dialog.
QDialog* FindDialog(const char* objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == QLatin1String(objectName))
            return qobject_cast<QDialog*>(w);
    }
    return nullptr;
}

// Finds a child by its "controlId" property. A child without that property reads as 0, so id 0
// would match it; the ids asked for must be non-zero.
template <class T>
T* ChildById(QWidget* parent, int id)
{
    for (T* child : parent->findChildren<T*>()) {
        if (child->property("controlId").toInt() == id)
            return child;
    }
    return nullptr;
}

// Fills in the buttons as Qt expects them: a move names no button, and a release names the left
// button but no longer counts it among those held down.
void SendMouse(QWidget* w, QEvent::Type type, QPoint point)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), QPointF(w->mapToGlobal(point)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

QPoint Centre(const WinRect& r)
{
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Runs body against the modal dialog once it is up; a guard closes it after
// five seconds so that a failing test cannot hang.
class ModalDriver {
public:
    // Create it before the call that opens the dialog. That call blocks in the dialog's own event
    // loop, and the zero timer fires in there, so body runs while the caller still waits. What
    // body captures by reference must outlive the call.
    ModalDriver(const char* objectName, std::function<void(QDialog*)> body)
    {
        m_start.setSingleShot(true);
        QObject::connect(&m_start, &QTimer::timeout, [this, objectName, body] {
            QDialog* dialog = FindDialog(objectName);
            if (!dialog) {
                // The timer fires once, so a dialog that is not up by now is not looked for again
                // and body never runs.
                m_missing = true;
                return;
            }
            m_ran = true;
            body(dialog);
        });
        m_guard.setSingleShot(true);
        QObject::connect(&m_guard, &QTimer::timeout, [this, objectName] {
            // Once the dialog has closed there is nothing to reject and the guard changes nothing.
            // A driver destroyed earlier takes its timers with it.
            if (QDialog* dialog = FindDialog(objectName)) {
                m_timedOut = true;
                dialog->reject();
            }
        });
        m_start.start(0);
        m_guard.start(5000);
    }
    // True only if body was started and the guard did not have to close the dialog, so a picker
    // that stays open fails the test instead of passing late.
    bool Ran() const { return m_ran && !m_missing && !m_timedOut; }

private:
    QTimer m_start;
    QTimer m_guard;
    bool m_ran = false;
    bool m_missing = false;
    bool m_timedOut = false;
};

}  // namespace

TEST_F(SlotControl, PickerChoosesPortThreeOnPressAndReleaseOnItsRow)
{
    control->SetNumPorts(10);
    Draw();
    bool stillOpenAfterLeftoverRelease = false;
    QRect geometry;
    ModalDriver driver("PortPicker", [&](QDialog* picker) {
        // Read while the picker is open, since it is gone when Press returns.
        geometry = picker->geometry();
        const WinRect client{0, 0, picker->width(), picker->height()};
        // Ten rows make the picker 60 x 162; index 2 then spans y 33 to 42 and its centre is (31,
        // 38). Index 2 is reported as port 3.
        const QPoint row3 = Centre(GetPortRect(client, 10, 2, true));
        // A release left over from the opening click is ignored, even outside all rows.
        SendMouse(picker, QEvent::MouseButtonRelease, QPoint(20, GetPortRect(client, 10, 9, true).bottom + 1));
        // After a press on a row, a release at this point closes the picker with a choice; here no
        // press has come yet, so it must stay open.
        stillOpenAfterLeftoverRelease = picker->isVisible();
        SendMouse(picker, QEvent::MouseButtonPress, row3);
        SendMouse(picker, QEvent::MouseButtonRelease, row3);
    });
    // Returns after the picker has closed; only then can the results gathered by the driver be
    // checked.
    Press(Qt::LeftButton, {5, 89});
    EXPECT_TRUE(driver.Ran());
    EXPECT_TRUE(stillOpenAfterLeftoverRelease);
    EXPECT_EQ(events, (std::vector<Event>{{SlotEventId::Clicked, 3}}));
    // placed at the click less 5 pixels, half the template's width without names, N rows high
    const QPoint click = control->widget()->mapToGlobal(QPoint(5, 89));
    EXPECT_EQ(geometry.topLeft(), click - QPoint(5, 5));
    EXPECT_EQ(geometry.width(), kPickerTemplateWidth / 2);
    EXPECT_EQ(geometry.height(), PickerHeight(10));
}

TEST_F(SlotControl, PickerReleaseOnAnotherRowClearsAndLeavingCloses)
{
    control->SetNumPorts(10);
    Draw();
    bool openAfterOtherRow = false;
    bool openAt15 = false;
    ModalDriver driver("PortPicker", [&](QDialog* picker) {
        const WinRect client{0, 0, picker->width(), picker->height()};
        SendMouse(picker, QEvent::MouseButtonPress, Centre(GetPortRect(client, 10, 2, true)));
        // Release on a row other than the pressed one drops the choice but leaves the picker open
        // for another try.
        SendMouse(picker, QEvent::MouseButtonRelease, Centre(GetPortRect(client, 10, 3, true)));
        openAfterOtherRow = picker->isVisible();
        // The picker is 60 wide, so its last column is x = 59. At x = 74 the pointer is 15 pixels
        // beyond it and is tolerated; at x = 75 it is 16 and the picker closes.
        SendMouse(picker, QEvent::MouseMove, QPoint(client.right + 14, 10));
        openAt15 = picker->isVisible();
        SendMouse(picker, QEvent::MouseMove, QPoint(client.right + 15, 10));  // 16 pixels beyond the edge
    });
    Press(Qt::LeftButton, {5, 89});
    EXPECT_TRUE(driver.Ran());
    EXPECT_TRUE(openAfterOtherRow);
    EXPECT_TRUE(openAt15);
    // Closing by leaving reports no event at all, not even one with port 0.
    EXPECT_TRUE(events.empty());
}

// Pointer events as the window system delivers them (not sent to the widget):
// the picker sees them even outside its window and ends with no choice.
TEST_F(SlotControl, PickerEndsWithoutChoiceWhenThePointerLeavesOrClicksOutside)
{
    control->SetNumPorts(4);
    Draw();
    enum class Act { LeaveByFortyPixels, PressOutside, PressOutsideAfterChoosingRow };
    // Each round opens a new picker on the same control. The third one presses a row first, to
    // show that a press outside drops a choice already made.
    for (Act act : {Act::LeaveByFortyPixels, Act::PressOutside, Act::PressOutsideAfterChoosingRow}) {
        events.clear();
        bool closedInside = false;
        ModalDriver driver("PortPicker", [&](QDialog* picker) {
            QWindow* window = picker->windowHandle();
            ASSERT_NE(window, nullptr);
            const WinRect client{0, 0, picker->width(), picker->height()};
            const QPoint row2 = Centre(GetPortRect(client, 4, 1, true));
            // Starts inside the picker, so the step that follows really leaves it.
            QTest::mouseMove(window, row2);
            if (act == Act::PressOutsideAfterChoosingRow) {
                QTest::mousePress(window, Qt::LeftButton, {}, row2);
                QTest::mouseMove(window, row2 + QPoint(0, 1));
            }
            // A click 10 pixels outside: near enough that moving there keeps it open.
            if (act == Act::LeaveByFortyPixels)
                QTest::mouseMove(window, QPoint(picker->width() + 40, picker->height() / 2));
            else
                QTest::mousePress(window, Qt::LeftButton, {}, QPoint(picker->width() + 10, picker->height() / 2));
            // Noted inside body, so the picker was closed by the pointer event and not by the
            // driver's guard.
            closedInside = !picker->isVisible();
        });
        Press(Qt::LeftButton, {5, 89});
        EXPECT_TRUE(driver.Ran());
        EXPECT_TRUE(closedInside) << static_cast<int>(act);
        EXPECT_TRUE(events.empty()) << static_cast<int>(act);
        EXPECT_EQ(FindDialog("PortPicker"), nullptr);
    }
}

TEST_F(SlotControl, PickerReleaseBelowAllRowsKeepsTheChoiceAndShowsNames)
{
    control->SetNumPorts(10);
    // One name is enough to give the picker its full width of 120. The second name belongs to the
    // tenth port, past the eight rows that have a label.
    control->SetPortName(2, QStringLiteral("ADSL 3"));
    control->SetPortName(9, QStringLiteral("ADSL 10"));
    control->SetPortColor(2, static_cast<int32_t>(kColorRed));
    Draw();
    int width = 0;
    QString name3;
    bool nameForTen = true;
    ModalDriver driver("PortPicker", [&](QDialog* picker) {
        width = picker->width();
        picker->repaint();
        // 213 is the id of the label beside the third row. If it is not found, name3 stays empty
        // and the check below fails.
        if (QLabel* label = ChildById<QLabel>(picker, 213))
            name3 = label->text();
        // Starts as true outside and is reset only here, so the check cannot pass when body did
        // not run.
        nameForTen = false;
        for (QLabel* label : picker->findChildren<QLabel*>())
            nameForTen = nameForTen || label->text() == QStringLiteral("ADSL 10");
        const WinRect client{0, 0, picker->width(), picker->height()};
        const WinRect last = GetPortRect(client, 10, 9, true);
        SendMouse(picker, QEvent::MouseButtonPress, Centre(GetPortRect(client, 10, 2, true)));
        // Row 10 ends at y = 148, so the release at 149 is below all rows. Unlike a release on
        // another row, it confirms the pressed one.
        SendMouse(picker, QEvent::MouseButtonRelease, QPoint(20, last.bottom + 1));
    });
    Press(Qt::LeftButton, {5, 89});
    EXPECT_TRUE(driver.Ran());
    EXPECT_EQ(width, kPickerTemplateWidth);
    EXPECT_EQ(name3, QStringLiteral("ADSL 3"));
    EXPECT_FALSE(nameForTen);  // names only beside the first eight
    EXPECT_EQ(events, (std::vector<Event>{{SlotEventId::Clicked, 3}}));
}

TEST_F(SlotControl, DeletingTheControlWhileThePickerIsOpenReportsNothing)
{
    control->SetNumPorts(3);
    Draw();
    QPointer<QWidget> widget = control->widget();
    // Destroys the control from inside its own click handler, while Press is still waiting. The
    // handler must then return without reporting an event or using the control again.
    ModalDriver driver("PortPicker", [&](QDialog*) { control.reset(); });
    Press(Qt::LeftButton, {5, 89});
    EXPECT_TRUE(driver.Ran());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(FindDialog("PortPicker"), nullptr);
    // deleteLater takes effect only when its event is delivered. Delivering those events here
    // makes the check independent of a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(widget.isNull());
}

TEST_F(SlotControl, WidgetDeletedByItsParentFirst)
{
    auto* parent = new QWidget;
    // The widget now has two owners, the control and its Qt parent, and the parent deletes it
    // first.
    control->widget()->setParent(parent);
    delete parent;
    EXPECT_EQ(control->widget(), nullptr);
    // Ports belong to the control rather than to the widget, so they keep working without it.
    control->SetNumPorts(2);
    control->SetPortColor(1, static_cast<int32_t>(kColorRed));
    EXPECT_EQ(control->GetPortColor(1), static_cast<int32_t>(kColorRed));
    control.reset();  // must not touch the deleted widget
}

TEST_F(SlotControl, PropertyPageSendsItsFieldsToTheControl)
{
    // The starting values reach the page's fields when the sheet opens, and the port name serves
    // as a witness: another port count would empty it.
    control->SetCaption(QStringLiteral("LC 1"));
    control->SetNumPorts(2);
    control->SetPortName(0, QStringLiteral("kept"));
    bool sawFields = false;
    int clampedTo = -1;
    ModalDriver driver("QKSlotProperties", [&](QDialog* sheet) {
        auto* caption = ChildById<QLineEdit>(sheet, 201);
        auto* ports = ChildById<QSpinBox>(sheet, 202);
        auto* vertical = ChildById<QCheckBox>(sheet, 208);
        // Leaves the sheet open for the guard to close; sawFields stays false and the test fails.
        if (!caption || !ports || !vertical)
            return;
        sawFields = caption->text() == QStringLiteral("LC 1") && ports->value() == 2 && vertical->isChecked();
        ports->setValue(12);
        // The spin box limits 12 to its maximum of 10, so the page cannot pass on a larger count.
        clampedTo = ports->value();
        ports->setValue(2);  // unchanged: the names stay
        caption->setText(QStringLiteral("LSM"));
        vertical->setChecked(false);
        // OK hands the fields to the control and closes the sheet, which lets ShowProperties
        // return.
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    control->ShowProperties();
    EXPECT_TRUE(driver.Ran());
    EXPECT_TRUE(sawFields);
    EXPECT_EQ(clampedTo, 10);
    EXPECT_EQ(control->GetCaption(), QStringLiteral("LSM"));
    EXPECT_FALSE(control->GetVertical());
    EXPECT_EQ(control->GetNumPorts(), 2);
    EXPECT_EQ(control->GetPortName(0), QStringLiteral("kept"));
}

TEST_F(SlotControl, AboutBoxShowsItsTexts)
{
    QString title;
    QStringList texts;
    ModalDriver driver("QKSlotAboutBox", [&](QDialog* about) {
        // Title and labels are copied while the box is open, as it is no longer available once
        // AboutBox has returned.
        title = about->windowTitle();
        for (QLabel* label : about->findChildren<QLabel*>())
            texts << label->text();
        // Closes the box; without it AboutBox would block until the guard steps in and Ran would
        // be false.
        about->accept();
    });
    control->AboutBox();
    EXPECT_TRUE(driver.Ran());
    EXPECT_EQ(title, QStringLiteral("About QKSlot Control"));
    EXPECT_TRUE(texts.contains(QStringLiteral("QKSlot Control, Version 3.0")));
}
