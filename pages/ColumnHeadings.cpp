/*
 * Keeps a row of labels lined up with the columns of a tree widget. The constructor creates the
 * labels and subscribes to header, scroll bar and list changes; these, like the row's own resize,
 * end in Place(), which recomputes every label from the current geometry. The width helpers read
 * only the labels' size hints, so they do not depend on placement.
 */
#include "pages/ColumnHeadings.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>

#include <algorithm>

namespace k71q::pages {

CColumnHeadings::CColumnHeadings(QTreeWidget* list, const std::vector<Heading>& headings, bool centred, QWidget* parent)
    : QWidget(parent), m_list(list), m_headings(headings), m_centred(centred) {
    int height = 0;
    for (const Heading& h : m_headings) {
        auto* label = new QLabel(h.text, this);
        height = std::max(height, label->sizeHint().height());
        m_labels.push_back(label);
    }
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QHeaderView* header = list->header();
    connect(header, &QHeaderView::sectionResized, this, [this] { Place(); });
    connect(header, &QHeaderView::geometriesChanged, this, [this] { Place(); });
    connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { Place(); });
    list->installEventFilter(this);
}

bool CColumnHeadings::eventFilter(QObject* watched, QEvent* event) {
    // A move of the list shifts its cells relative to this row. Returning false below lets the
    // list still handle the event.
    if (watched == m_list && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) Place();
    return false;
}

void CColumnHeadings::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Place();
}

void CColumnHeadings::Place() {
    QHeaderView* header = m_list->header();
    // Where the list's cells start, in this row's coordinates.
    QWidget* common = window();
    // mapTo() needs an ancestor, so both positions go through the shared window and are
    // subtracted.
    const int origin = m_list->viewport()->mapTo(common, QPoint(0, 0)).x() - mapTo(common, QPoint(0, 0)).x();
    const int right = m_list->viewport()->mapTo(common, QPoint(m_list->viewport()->width(), 0)).x() -
                      mapTo(common, QPoint(0, 0)).x();
    for (std::size_t i = 0; i < m_headings.size(); ++i) {
        const Heading& h = m_headings[i];
        QLabel* label = m_labels[i];
        const QSize size = label->sizeHint();
        // The section position already includes the sideways scroll, so start can fall left of
        // origin.
        const int start = origin + header->sectionViewportPosition(h.firstColumn);
        const int end = origin + header->sectionViewportPosition(h.lastColumn) + header->sectionSize(h.lastColumn);
        int x = start + 2;
        // For columns spanning 100 to 180, a 60 wide label lands at 110; a 100 wide one would land
        // at 90 and is held at 100.
        if (m_centred) x = std::max(start, (start + end - size.width()) / 2);
        label->setGeometry(x, 0, size.width(), height());
        label->setVisible(x >= origin && x + size.width() <= std::min(right, width()));
    }
}

}  // namespace k71q::pages

namespace k71q::pages {

std::vector<int> CColumnHeadings::WithRoomForHeadings(std::vector<int> shares) const {
    for (std::size_t i = 0; i < m_headings.size(); ++i) {
        const Heading& h = m_headings[i];
        // A heading reaching past the given shares is skipped, which keeps the indexing below in
        // range.
        if (h.lastColumn >= static_cast<int>(shares.size())) continue;
        int span = 0;
        for (int c = h.firstColumn; c <= h.lastColumn; ++c) span += shares[static_cast<std::size_t>(c)];
        // Shares 30 and 40 under a 90 wide heading become 30 and 60. Later headings see the grown
        // shares.
        shares[static_cast<std::size_t>(h.lastColumn)] += std::max(0, m_labels[i]->sizeHint().width() - span);
    }
    return shares;
}

int CColumnHeadings::WidestHeading() const {
    int widest = 0;
    for (QLabel* label : m_labels) widest = std::max(widest, label->sizeHint().width());
    return widest;
}

}  // namespace k71q::pages
