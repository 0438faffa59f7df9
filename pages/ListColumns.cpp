#include "pages/ListColumns.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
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
        list->viewport()->installEventFilter(this);
        QAbstractItemModel* model = list->model();
        auto later = [this] { Schedule(); };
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

    void Fit() {
        m_scheduled = false;
        const int columns = m_list->columnCount();
        if (columns <= 0) return;
        // The viewport's width, known before the list is first laid out.
        const QScrollBar* bar = m_list->verticalScrollBar();
        const int room = m_list->width() - 2 * m_list->frameWidth() - (bar->isVisibleTo(m_list) ? bar->width() : 0);
        std::vector<int> widths = m_least ? m_least(room) : std::vector<int>{};
        widths.resize(static_cast<std::size_t>(columns), 0);
        for (int c = 0; c < columns; ++c)
            widths[static_cast<std::size_t>(c)] = std::max(widths[static_cast<std::size_t>(c)], ColumnNeed(m_list, c));
        std::vector<int> shares = m_shares ? m_shares(room) : std::vector<int>{};
        shares.resize(widths.size(), 0);
        // What the cells leave goes to the shares in column order, the rest to the last column.
        int left = room - std::accumulate(widths.begin(), widths.end(), 0);
        for (std::size_t c = 0; c + 1 < widths.size() && left > 0; ++c) {
            const int more = std::clamp(shares[c] - widths[c], 0, left);
            widths[c] += more;
            left -= more;
        }
        widths.back() += std::max(0, left);
        for (int c = 0; c < columns; ++c)
            if (m_list->columnWidth(c) != widths[static_cast<std::size_t>(c)])
                m_list->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::Resize || type == QEvent::FontChange || type == QEvent::StyleChange ||
            (type == QEvent::Show && watched == m_list))
            Schedule();
        return false;
    }

private:
    void Schedule() {
        if (m_scheduled) return;
        m_scheduled = true;
        QMetaObject::invokeMethod(this, [this] { Fit(); }, Qt::QueuedConnection);
    }

    QTreeWidget* m_list;
    ColumnShares m_shares;
    ColumnShares m_least;
    bool m_scheduled = false;
};

}  // namespace

void FitColumnsToCells(QTreeWidget* list, ColumnShares shares, ColumnShares least) {
    if (!list) return;
    // No meta-object of its own: findChild would take any child for it.
    CColumnFitter* fitter = nullptr;
    for (QObject* child : list->children())
        if (!fitter) fitter = dynamic_cast<CColumnFitter*>(child);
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
    int width = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < list->columnCount(); ++c) width += ColumnNeed(list, c);
    return width;
}

}  // namespace k71q::pages
