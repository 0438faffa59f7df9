#include "pages/ListColumns.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <numeric>

namespace k71q::pages {
namespace {

// Lives as a child of its list; refits once per burst of changes.
class CColumnFitter final : public QObject {
public:
    CColumnFitter(QTreeWidget* list, ColumnShares shares, ColumnShares least)
        : QObject(list), m_list(list), m_shares(std::move(shares)), m_least(std::move(least)) {
        list->header()->setStretchLastSection(false);
        list->installEventFilter(this);
        m_viewport = list->viewport();
        m_viewport->installEventFilter(this);
        m_headerPort = list->header()->viewport();
        m_headerPort->installEventFilter(this);
        connect(list->header(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
            if (m_dragging && !m_fitting) MarkUserSized(column);
        });
        QAbstractItemModel* model = list->model();
        auto later = [this] {
            m_needs.clear();
            Schedule();
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, later);
        connect(model, &QAbstractItemModel::rowsRemoved, this, later);
        connect(model, &QAbstractItemModel::dataChanged, this, later);
        connect(model, &QAbstractItemModel::modelReset, this, later);
        connect(model, &QAbstractItemModel::headerDataChanged, this, later);
    }

    void SetShares(ColumnShares shares, ColumnShares least) {
        m_shares = std::move(shares);
        m_least = std::move(least);
    }

    // ColumnNeed, measured once per change of the rows, font or style: the
    // window's growth and the refit after it would each measure every cell.
    int Need(int column) {
        const int columns = m_list->columnCount();
        if (m_needs.size() != static_cast<std::size_t>(columns)) {
            m_needs.resize(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) m_needs[static_cast<std::size_t>(c)] = ColumnNeed(m_list, c);
        }
        return column >= 0 && column < columns ? m_needs[static_cast<std::size_t>(column)] : 0;
    }

    bool IsUserSized(int column) const {
        return column >= 0 && static_cast<std::size_t>(column) < m_userSized.size() && m_userSized[static_cast<std::size_t>(column)];
    }

    void Fit() {
        m_scheduled = false;
        const int columns = m_list->columnCount();
        if (columns <= 0) return;
        m_userSized.resize(static_cast<std::size_t>(columns), false);
        // Measuring the cells lays the rows out, so the vertical range below is current.
        std::vector<int> needs;
        for (int c = 0; c < columns; ++c) needs.push_back(m_userSized[static_cast<std::size_t>(c)] ? 0 : Need(c));
        // The viewport's width, known before the list is first laid out. A vertical
        // bar that the rows call for counts before it shows: fitted without it, the
        // columns would overrun the viewport once it shows and a sideways bar would
        // come until the next fit.
        const QScrollBar* bar = m_list->verticalScrollBar();
        const Qt::ScrollBarPolicy policy = m_list->verticalScrollBarPolicy();
        const bool barShows = bar->isVisibleTo(m_list) || policy == Qt::ScrollBarAlwaysOn ||
                              (policy == Qt::ScrollBarAsNeeded && bar->maximum() > bar->minimum());
        const int barWidth = bar->isVisibleTo(m_list) ? bar->width() : bar->sizeHint().width();
        const int room = m_list->width() - 2 * m_list->frameWidth() - (barShows ? barWidth : 0);
        std::vector<int> widths = m_least ? m_least(room) : std::vector<int>{};
        widths.resize(static_cast<std::size_t>(columns), 0);
        // A column the user sized keeps its width; the others are fitted around it.
        std::size_t last = widths.size();
        for (int c = 0; c < columns; ++c) {
            const auto i = static_cast<std::size_t>(c);
            if (m_userSized[i]) widths[i] = m_list->columnWidth(c);
            else {
                widths[i] = std::max(widths[i], needs[i]);
                last = i;
            }
        }
        std::vector<int> shares = m_shares ? m_shares(room) : std::vector<int>{};
        shares.resize(widths.size(), 0);
        // What the cells leave goes to the shares in column order, the rest to the last column.
        int left = room - std::accumulate(widths.begin(), widths.end(), 0);
        for (std::size_t c = 0; c < last && left > 0; ++c) {
            if (m_userSized[c]) continue;
            const int more = std::clamp(shares[c] - widths[c], 0, left);
            widths[c] += more;
            left -= more;
        }
        if (last < widths.size()) widths[last] += std::max(0, left);
        m_fitting = true;
        for (int c = 0; c < columns; ++c)
            if (m_list->columnWidth(c) != widths[static_cast<std::size_t>(c)])
                m_list->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
        m_fitting = false;
        // The view sets its sideways range for new widths on a timer: a scroll
        // bar that the view shows meanwhile would take the old range.
        if (m_list->horizontalScrollMode() == QAbstractItemView::ScrollPerPixel)
            m_list->horizontalScrollBar()->setRange(0, std::max(0, m_list->header()->length() - m_list->viewport()->width()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        // Compared by address only: the list may be half destroyed.
        if (watched == m_headerPort) {
            // Only a drag on the header (or a double click on a divider) is the user's sizing.
            if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) m_dragging = true;
            else if (type == QEvent::MouseButtonRelease) {
                m_dragging = false;
                if (m_userChanged) Schedule();
                m_userChanged = false;
            }
            return false;
        }
        // A scroll bar that came or went changed the viewport's width: fit now,
        // before the view sets its sideways range for the old widths and shows
        // a sideways bar until a queued fit.
        if (watched == m_viewport && type == QEvent::Resize && !m_fitting) {
            const auto* resize = static_cast<const QResizeEvent*>(event);
            if (resize->size().width() != resize->oldSize().width()) {
                Fit();
                return false;
            }
        }
        // The user's widths were for the old font.
        if (type == QEvent::FontChange) m_userSized.assign(m_userSized.size(), false);
        if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Show ||
            type == QEvent::PolishRequest || type == QEvent::Polish)
            m_needs.clear();
        if (type == QEvent::Resize || type == QEvent::FontChange || type == QEvent::StyleChange ||
            (type == QEvent::Show && watched == m_list))
            Schedule();
        return false;
    }

private:
    void MarkUserSized(int column) {
        if (column < 0) return;
        if (static_cast<std::size_t>(column) >= m_userSized.size()) m_userSized.resize(static_cast<std::size_t>(column) + 1, false);
        m_userSized[static_cast<std::size_t>(column)] = true;
        m_userChanged = true;
    }

    void Schedule() {
        if (m_scheduled) return;
        m_scheduled = true;
        QMetaObject::invokeMethod(this, [this] { Fit(); }, Qt::QueuedConnection);
    }

    QTreeWidget* m_list;
    QObject* m_viewport = nullptr;
    QObject* m_headerPort = nullptr;
    ColumnShares m_shares;
    ColumnShares m_least;
    bool m_scheduled = false;
    bool m_fitting = false;
    bool m_dragging = false;
    bool m_userChanged = false;
    std::vector<bool> m_userSized;
    std::vector<int> m_needs;  // per column; empty until measured
};

CColumnFitter* FitterOf(const QTreeWidget* list) {
    // No meta-object of its own: findChild would take any child for it.
    for (QObject* child : list->children())
        if (auto* fitter = dynamic_cast<CColumnFitter*>(child)) return fitter;
    return nullptr;
}

}  // namespace

void FitColumnsToCells(QTreeWidget* list, ColumnShares shares, ColumnShares least) {
    if (!list) return;
    CColumnFitter* fitter = FitterOf(list);
    if (fitter) fitter->SetShares(std::move(shares), std::move(least));
    else fitter = new CColumnFitter(list, std::move(shares), std::move(least));
    fitter->Fit();
}

ColumnShares EqualShares(int columns) {
    return [columns](int width) {
        const int each = width / std::max(1, columns);
        std::vector<int> shares(static_cast<std::size_t>(std::max(1, columns)), each);
        shares.back() = width - each * (columns - 1);
        return shares;
    };
}

int ColumnNeed(const QTreeWidget* list, int column) {
    // The tree's own measure (public through its base) counts the branch's indentation.
    const QAbstractItemView* view = list;
    return std::max(list->header()->sectionSizeHint(column), view->sizeHintForColumn(column));
}

int ListWidthForCells(const QTreeWidget* list) {
    CColumnFitter* fitter = FitterOf(list);
    int width = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < list->columnCount(); ++c)
        width += fitter ? (fitter->IsUserSized(c) ? list->columnWidth(c) : fitter->Need(c)) : ColumnNeed(list, c);
    return width;
}

}  // namespace k71q::pages
