#include "shell/ListDialog.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>

#include <algorithm>

#include "platform/winmsg/Commands.h"

namespace k71q::shell {

CListDialog::CListDialog(int templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId), m_binding(std::make_unique<WindowBinding>(this)) {
    setProperty("controlId", templateId);
}

// The binding goes first, so no post reaches a dialog being destroyed.
CListDialog::~CListDialog() { m_binding.reset(); }

bool CListDialog::event(QEvent* e) {
    if (e->type() == WinMsgEvent::EventType()) {
        const auto& m = static_cast<WinMsgEvent*>(e)->Message();
        if (m.message == winmsg::WM_COMMAND) {
            const auto id = static_cast<std::uint32_t>(m.wParam & 0xFFFF);
            if (id == winmsg::ID_REDISPLAY) Redisplay();
            else if (id == winmsg::IDOK) OnWalkOk();
        }
        return true;
    }
    return QDialog::event(e);
}

void CListDialog::FitListColumns(QTreeWidget* list, const QRect& dialog, int columns) {
    if (list == nullptr || columns <= 0) return;
    list->setUpdatesEnabled(false);
    const int width = (dialog.width() / 6 - 2) * 5;
    list->setGeometry(7, 20, std::max(0, width), std::max(0, dialog.height() - 60));
    const int w = list->width() - 4;
    const int each = w / columns;
    for (int c = 0; c < columns; ++c) {
        int cw = each;
        if (c == 1) cw += 4;
        if (c == 2) cw -= 4;
        if (c == columns - 1) cw += w - each * columns;
        list->setColumnWidth(c, std::max(20, cw));
    }
    list->setUpdatesEnabled(true);
}

}  // namespace k71q::shell
