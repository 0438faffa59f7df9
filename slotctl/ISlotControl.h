// The slot control's typed interface. The terminal includes this header and
// creates the control by class id (k71q::com::CreateInstanceOf<ISlotControl>);
// it never links the QKSLOT plug-in itself. Everything here is inline.
//
// Colours are Windows colour values 0x00BBGGRR. Port numbers of the methods are
// 0-based; the port of an event is 1-based, 0 meaning no port.
#pragma once

#include <cstdint>
#include <functional>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QFont>

class QWidget;

namespace k71q::slotctl {

// Class, ProgID and type library identifiers of the control and its property page.
inline constexpr const char* kSlotControlClassId = "{DB41A9CC-7A02-11D0-B8E8-00A024BF5583}";
inline constexpr const char* kSlotControlProgId = "QKSLOT.QKSlotCtrl.1";
inline constexpr const char* kSlotPropPageClassId = "{DB41A9CD-7A02-11D0-B8E8-00A024BF5583}";
inline constexpr const char* kSlotPropPageProgId = "QKSLOT.QKSlotPropPage.1";
inline constexpr const char* kSlotTypeLibId = "{DB41A9C9-7A02-11D0-B8E8-00A024BF5583}";
inline constexpr const char* kSlotDispatchId = "{DB41A9CA-7A02-11D0-B8E8-00A024BF5583}";
inline constexpr const char* kSlotEventsId = "{DB41A9CB-7A02-11D0-B8E8-00A024BF5583}";

// Dispatch ids of the control's automation interface, as the wrapper calls them.
enum class SlotDispId : int {
    NumPorts = 1,
    Vertical = 2,
    GetSelected = 3,
    SetSelected = 4,
    Reset = 5,
    SetPortColor = 6,
    GetPortColor = 7,
    GetPortName = 8,
    SetPortName = 9,
    Caption = -518,
    BackColor = -501,
    Font = -512,
    ForeColor = -513,
    AboutBox = -552,
};

// Event ids of the control's event interface.
enum class SlotEventId : int {
    Clicked = 1,       // port 1..NumPorts, or 0 beside the port circle
    RightClicked = 2,  // always 0
};

// Fired on the GUI thread from the control's mouse handlers.
using SlotEventCallback = std::function<void(SlotEventId event, short port)>;

class ISlotControl {
public:
    // Interface id and version asked of the plug-in's factory.
    static constexpr const char* kInterfaceId = kSlotDispatchId;
    static constexpr int kInterfaceVersion = 1;

    // Deletes the control's widget too, unless its parent deleted it first.
    virtual ~ISlotControl() = default;

    // The widget that draws the slot; nullptr once a parent has deleted it.
    virtual QWidget* widget() = 0;
    virtual void SetEventCallback(SlotEventCallback callback) = 0;

    // dispid 1 and 2
    virtual short GetNumPorts() const = 0;
    virtual void SetNumPorts(short numPorts) = 0;
    virtual bool GetVertical() const = 0;
    virtual void SetVertical(bool vertical) = 0;
    // dispid 3 to 9
    virtual bool GetSelected(short port) const = 0;
    virtual void SetSelected(short nPort, bool bSelected) = 0;
    virtual void Reset() = 0;
    virtual void SetPortColor(short port, int32_t color) = 0;
    virtual int32_t GetPortColor(short port) const = 0;
    virtual QString GetPortName(short port) const = 0;
    virtual void SetPortName(short port, const QString& strName) = 0;

    // Stock properties.
    virtual QString GetCaption() const = 0;
    virtual void SetCaption(const QString& caption) = 0;
    virtual uint32_t GetBackColor() const = 0;
    virtual void SetBackColor(uint32_t color) = 0;
    virtual uint32_t GetForeColor() const = 0;
    virtual void SetForeColor(uint32_t color) = 0;
    virtual QFont GetFont() const = 0;
    virtual void SetFont(const QFont& font) = 0;
    // Stock method: the modal About box.
    virtual void AboutBox() = 0;
    // The "Properties" verb: the control's property pages, modal.
    virtual void ShowProperties() = 0;

    // Persistent properties (stock properties, "NumPorts", "Vertical").
    virtual QByteArray SaveProperties() const = 0;
    // False with a reason in *error (when given) for a malformed stream; the
    // control is then left as it was.
    virtual bool LoadProperties(const QByteArray& stream, QString* error = nullptr) = 0;
};

}  // namespace k71q::slotctl
