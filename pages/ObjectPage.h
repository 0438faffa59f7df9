#pragma once
// Base of every tab of an object's window: shows one managed object's
// values, greys itself while a change is on its way and hands changes to the
// request thread through the object. Never talks SNMP itself.
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "node/ManagedObject.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTreeWidget;

namespace k71q::node {
class CPm;
}

namespace k71q::pages {

struct FormSize;

// Notification codes of the controls, as the page's command handler sees them.
namespace notify {
inline constexpr int BnClicked = 0;
inline constexpr int CbnSelChange = 1;
inline constexpr int CbnSetFocus = 3;
inline constexpr int CbnKillFocus = 4;
// The user changed the text of an editable combo (not a choice from its list).
inline constexpr int CbnEditChange = 5;
inline constexpr int EnSetFocus = 0x100;
inline constexpr int EnKillFocus = 0x200;
inline constexpr int EnChange = 0x300;
}  // namespace notify

inline constexpr int kIdApplyChanges = 1054;
inline constexpr int kIdRefreshCommand = 32780;
inline constexpr unsigned kIdsAppTitle = 57344;

// Control ids live on the widgets, as in the dialog templates.
void SetControlId(QWidget* widget, int id);
int ControlId(const QWidget* widget);
// The first descendant of `root` with that id, or null.
QWidget* FindControl(const QWidget* root, int id);

// What the shell gives the pages: the busy gate's page notification, the
// message-box seam and the Save command. Unset hooks do nothing (the box
// falls back to a plain message box).
struct PageHooks {
    std::function<void(bool setFocus, bool killFocus)> pageCommand;
    std::function<void(const std::string& text)> messageBox;
    std::function<void()> save;
    // The Graph button of a PM page: runs the PM graph modally.
    std::function<void(node::CPm* pm, int far, QWidget* parent)> pmGraph;
    // Shows the virtual channel at one end of a connection in a new window.
    std::function<void(node::CManagedObject* connection, bool endA)> showEndPoint;
    // Shows the connection with that id in a new window; false (no window
    // left open) when the node has no such connection.
    std::function<bool(int connectionId)> showConnection;
    // New Connection with its presets (1-based shelf, slot and port).
    std::function<void(int shelf, int slot, int port, int vpi, int vci)> newConnection;
};
void SetPageHooks(PageHooks hooks);
const PageHooks& GetPageHooks();

// Checks button value-1 and unchecks the others; 0, negative or past the
// list unchecks all. Null entries are skipped. Works on exclusive groups.
void CheckRadioInGroup(int value, std::span<QAbstractButton* const> buttons);
void CheckRadioInGroup(int value, std::initializer_list<QAbstractButton*> buttons);
void SetRadioCheck(int index, int position, QAbstractButton* button);
// The string-table text in a box with an OK button.
void MessageBoxFromString(unsigned stringId);

class CObjectPage : public QWidget {
    Q_OBJECT
public:
    CObjectPage(int templateId, node::CManagedObject* object);
    ~CObjectPage() override;

    // Builds the page's controls as a child of the tab and places it at (0, 0).
    virtual bool Create(QWidget* parent);
    virtual void ReadValues() = 0;
    virtual void ShowValues() = 0;
    virtual void OnObjectChanged();
    virtual void SetActive(bool active) { m_active = active; }

    // Command 32780 reaching the page: re-show without a new request.
    void OnRefresh() { OnObjectChanged(); }

    void DisableControls();
    void RestoreControls();

    // Appends an INTEGER item when the object's value differs.
    static void AddChange(node::CManagedObject* object, std::uint32_t attributeId, std::int32_t value,
                          std::vector<node::SetItem>& items);
    static void InsertNameValueRow(QTreeWidget* list, const QString& name, const QString& value, int row);
    static void AddStringToList(QListWidget* list, unsigned stringId);
    static std::string FormatElapsed(std::uint32_t seconds);
    // Name and Value columns, each half the list where the cells leave room.
    static void SetNameValueColumns(QTreeWidget* list);

    int TemplateId() const { return m_templateId; }
    // The page's size as its template gives it (known before Create).
    QSize TemplateSize() const;
    unsigned CaptionId() const { return m_captionId; }
    QString Caption() const;
    node::CManagedObject* Object() const { return m_object; }
    bool IsCreated() const { return m_created; }
    bool IsActive() const { return m_active; }
    bool IsShown() const { return m_shown; }
    bool IsDirty() const { return m_dirty; }

    // A control notification, as the window procedure receives it; feeds the
    // main frame's busy gate before the page's own handler.
    void Notify(int controlId, int code);

protected:
    // Creates the controls (the dialog template).
    virtual void BuildControls() = 0;
    // Runs after the controls exist; the default ends with DisableControls.
    virtual void OnInitDialog() { OnInitDialogDisabled(); }
    virtual void OnCommand(int /*controlId*/, int /*code*/) {}
    // Runs after every refresh that reaches the created page, dirty or not:
    // what a page greys from its values, the restore has just enabled again.
    virtual void AfterRefresh() {}

    void OnInitDialogDisabled();
    void OnInitDialogNameValue(QTreeWidget* list);

    // Apply Changes with the collected items: clears the dirty flag and
    // greys 1054; sends one SET only when something differs.
    void ApplyCollected(std::vector<node::SetItem> items);
    // An edit of a page with Apply Changes.
    void MarkDirty();
    // A text field sent on its own when the user leaves it, for its EN_CHANGE
    // and EN_KILLFOCUS: `copy` is the page's copy of the text; one SET of
    // `attributeId` per change, and the page greys until the answer is shown.
    void SendTextOnLeave(int code, const QLineEdit* edit, std::string& copy, std::uint32_t attributeId);
    // A radio sent on its own: button code - 1 of `group` was clicked. Sends
    // only when that button is checked and its code differs from the page's
    // copy, then greys the page until the answer is shown. True when sent.
    bool SendChoice(std::uint32_t attributeId, int code, int& copy, std::span<QAbstractButton* const> group);

    // Registers a control: its id and its notifications.
    template <class W>
    W* Control(int id, W* widget) {
        RegisterControl(id, widget);
        return widget;
    }
    void RegisterControl(int id, QWidget* widget);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void SetCaptionId(unsigned id) { m_captionId = id; }
    void SetTemplateSize(QSize size) { m_templateSize = size; }
    // A page whose lists take the room of its tab: Create lets it follow its
    // tab beyond `size.least`; its template size (what its window grows
    // for) is `size.whole`. Both in template pixels.
    void SetFormSize(const FormSize& size);
    // The same, measured: the form that `build` makes at its least size, and
    // with `rows` rows of each of its tree lists in view.
    void MeasureWithLists(const std::function<void()>& build, QSize templatePixels, int rows);
    void SetShown(bool shown) { m_shown = shown; }
    void SetDirty(bool dirty) { m_dirty = dirty; }

private:
    struct SavedState {
        int id;
        bool enabled;
    };

    // An edit's or combo's focus notification to the page.
    void NotifyFocus(QWidget* control, bool in);
    // The focus went from `control` to a menu or a popup: it has not left
    // yet. It leaves when the focus goes on from there to another control or
    // window, and comes back without a notification.
    void FocusWentToMenu(QWidget* control);
    void FocusBackFromMenu();
    void LeaveFromMenu();

    node::CManagedObject* m_object;  // held by the window that shows it
    QWidget* m_parentWindow = nullptr;
    int m_templateId;
    QSize m_templateSize{420, 240};
    QSize m_least;  // template pixels; valid when the page follows its tab
    unsigned m_captionId = kIdsAppTitle;
    bool m_active = false;
    bool m_shown = false;
    bool m_dirty = false;
    bool m_created = false;
    // Saved control states; pending until restored, so a second disable
    // keeps the states that the first one saw.
    std::vector<SavedState> m_saved;
    bool m_restorePending = false;
    QPointer<QWidget> m_inMenu;  // the control whose focus a menu holds
    std::unique_ptr<QObject> m_menuWatch;  // on the application while a menu holds it
};

}  // namespace k71q::pages
