#pragma once
// CQKSlot: the terminal's only road to a slot control. The control is created
// by class id from the machine hive's class registry and driven through its
// typed interface; captions travel as bytes, colours as 0x00BBGGRR.
#include <QtCore/QSize>
#include <QtGui/QFont>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "slotctl/ISlotControl.h"

class QWidget;

namespace k71q::shell {

class CQKSlot {
public:
    CQKSlot() = default;
    ~CQKSlot();
    CQKSlot(const CQKSlot&) = delete;
    CQKSlot& operator=(const CQKSlot&) = delete;

    // Creates the control as a child of parent with the control id as a
    // property; false (and no control) when the class cannot be created.
    bool Create(QWidget* parent, int controlId);
    bool IsCreated() const { return m_control != nullptr; }
    int ControlId() const { return m_id; }
    QWidget* Widget() const;

    std::string GetCaption() const;
    void SetCaption(const std::string& caption);
    std::uint32_t GetBackColor() const;
    void SetBackColor(std::uint32_t color);
    QFont GetFont() const;
    void SetFont(const QFont& font);
    std::uint32_t GetForeColor() const;
    void SetForeColor(std::uint32_t color);
    bool GetVertical() const;
    void SetVertical(bool vertical);
    // The smallest cell that shows the whole caption, as the control reports it.
    QSize CaptionFitSize() const;
    void SetNumPorts(short count);
    short GetNumPorts() const;
    void SetPortColor(short port, std::int32_t color);
    std::int32_t GetPortColor(short port) const;
    std::string GetPortName(short port) const;
    void SetPortName(short port, const std::string& name);

    // Clicked (port 1-based, 0 beside the circles) and RightClicked.
    void SetEventCallback(slotctl::SlotEventCallback callback);

private:
    std::unique_ptr<slotctl::ISlotControl> m_control;
    int m_id = 0;
};

}  // namespace k71q::shell
