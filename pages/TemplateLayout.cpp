#include "pages/TemplateLayout.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <cmath>
#include <utility>


namespace k71q::pages {

QSize DialogUnitsToPixels(int widthDu, int heightDu, const QFont& font) {
    const QFontMetrics fm(font);
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int baseX = std::max(1, (fm.horizontalAdvance(letters) / 26 + 1) / 2);
    const int baseY = std::max(1, fm.height());
    return {widthDu * baseX / 4, heightDu * baseY / 8};
}

int TitleBarWidth(const QWidget* window) {
    if (window->windowTitle().isEmpty()) return 0;
    // Window managers draw the title in bold; the bar also holds the window's
    // icon and up to three buttons, each about a bar high, and their margins.
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const int bar = fm.height() + 8;
    return fm.horizontalAdvance(window->windowTitle()) + 4 * bar + 2 * fm.height();
}

void SetTemplateMinimum(QWidget* window, int widthDu, int heightDu) {
    QSize size = DialogUnitsToPixels(widthDu, heightDu, window->font());
    // Every control at least at its size hint: captions never clip.
    if (QLayout* layout = window->layout()) size = size.expandedTo(layout->totalSizeHint());
    if (window->isWindow()) size.setWidth(std::max(size.width(), TitleBarWidth(window)));
    // Nor beyond the screen: a form too large for it scrolls.
    if (window->isWindow()) size = size.boundedTo(ScreenRoom(window));
    window->setMinimumSize(size);
    if (window->width() < size.width() || window->height() < size.height()) window->resize(window->size().expandedTo(size));
}

QSize MeasureForm(QWidget* page, const std::function<void()>& build, QSize templatePixels) {
    return MeasureFormWithRows(page, build, {}, templatePixels).least;
}

namespace {
// What a page's layout asks for now, nested layouts measured again.
QSize FormNeed(QWidget* page) {
    for (QLayout* layout : page->findChildren<QLayout*>()) layout->invalidate();
    QLayout* layout = page->layout();
    layout->invalidate();
    layout->activate();
    return layout->totalMinimumSize().expandedTo(layout->totalSizeHint());
}
}  // namespace

FormSize MeasureFormWithRows(QWidget* page, const std::function<void()>& build, const std::function<int()>& rowsLack,
                             QSize templatePixels) {
    // Measured before it has a parent, the page is a window, and its layout
    // makes its need the page's minimum. Left there, Create setting the same
    // minimum is no change to Qt, so it does not count as the page's own, and
    // the page's layout drops it inside its tab: the controls are squeezed
    // where the tab should scroll.
    const QSize minimum = page->minimumSize();
    const QSize maximum = page->maximumSize();
    build();
    FormSize size{templatePixels, templatePixels};
    if (page->layout()) {
        // The need is in the font's pixels; the page's size scales its template once.
        const QSize need = FormNeed(page);
        size.least = size.least.expandedTo(TemplatePixelsForFont(need, page->font()));
        size.whole = size.least;
        if (rowsLack) {
            // Laid out at that size, the lists say how much higher they must be.
            page->resize(need);
            for (QLayout* layout : page->findChildren<QLayout*>()) layout->invalidate();
            page->layout()->invalidate();
            LayOutNow(page);
            const int lack = std::max(0, rowsLack());
            size.whole = size.whole.expandedTo(TemplatePixelsForFont(need + QSize(0, lack), page->font()));
        }
        delete page->layout();
    }
    qDeleteAll(page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    page->setMinimumSize(minimum);
    page->setMaximumSize(maximum);
    return size;
}

QSize ScreenRoom(const QWidget* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QStyle* style = window ? window->style() : QApplication::style();
    const int border = 2 * style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight);
    return screen->availableGeometry().size() - QSize(border + 8, title + border + 8);
}

namespace {

// Every control at its size hint: below it the form scrolls, it does not squeeze.
class CForm final : public QWidget {
public:
    QSize minimumSizeHint() const override { return sizeHint(); }
};

class CFormScroller final : public QScrollArea {
public:
    explicit CFormScroller(QWidget* window) : QScrollArea(window), m_window(window) {
        setObjectName("FormScroller");
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
    }
    QSize sizeHint() const override {
        const QWidget* form = widget();
        QSize want = form ? form->sizeHint() : QScrollArea::sizeHint();
        // What the window's layout holds besides the form stays in view.
        QSize room = ScreenRoom(m_window);
        if (const auto* box = qobject_cast<const QBoxLayout*>(m_window->layout())) {
            const QMargins m = box->contentsMargins();
            room -= QSize(m.left() + m.right(), m.top() + m.bottom());
            for (int i = 0; i < box->count(); ++i)
                if (QLayoutItem* item = box->itemAt(i); item->widget() != this)
                    room.rheight() -= item->sizeHint().height() + std::max(0, box->spacing());
        }
        // A scroll bar takes room from the other direction.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        if (want.width() > room.width()) want.rheight() += bar;
        if (want.height() > room.height()) want.rwidth() += bar;
        return want.boundedTo(room);
    }
    QSize minimumSizeHint() const override {
        const int line = fontMetrics().height();
        return {8 * line, 4 * line};
    }

private:
    QWidget* m_window;
};

}  // namespace

QWidget* AddScrollingForm(QWidget* window, QLayout* below) {
    auto* outer = new QVBoxLayout(window);
    // The form's own layout keeps the margins; the scroll bars sit at the edge.
    const QMargins margins = outer->contentsMargins();
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new CFormScroller(window);
    auto* form = new CForm;
    form->setObjectName("Form");
    scroller->setWidget(form);
    outer->addWidget(scroller, 1);
    if (below) {
        below->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
        outer->addLayout(below);
    }
    return form;
}

int ColumnCaptionWidth(const QTreeWidget* list, int columns) {
    const QHeaderView* header = list->header();
    const QFontMetrics fm(header->font());
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin) + 16;  // and the sort arrow
    int width = 0;
    for (int c = 0; c < columns && c < list->columnCount(); ++c)
        width = std::max(width, fm.horizontalAdvance(list->headerItem()->text(c)) + margin);
    return width;
}

int ListHeightForRows(const QTreeWidget* list, int rows) {
    // Measured as the list will be drawn, before it is first shown.
    list->ensurePolished();
    list->header()->ensurePolished();
    int row = 0;
    if (list->topLevelItemCount() > 0) {
        row = list->sizeHintForRow(0);
    } else {
        // A row as the list's delegate draws a line of its font.
        QTreeWidget probe;
        probe.setFont(list->font());
        probe.setColumnCount(1);
        new QTreeWidgetItem(&probe, QStringList{QStringLiteral("Xg")});
        row = probe.sizeHintForRow(0);
    }
    const int header = list->isHeaderHidden() ? 0 : list->header()->sizeHint().height();
    return 2 * list->frameWidth() + header + std::max(0, rows) * row;
}

namespace {

// Lives as a child of its page; resizes the page with the page's parent.
class CParentFiller final : public QObject {
public:
    CParentFiller(QWidget* page, QWidget* parent) : QObject(page), m_page(page), m_parent(parent) {
        parent->installEventFilter(this);
    }
    ~CParentFiller() override {
        if (m_parent) m_parent->removeEventFilter(this);
    }
    QWidget* Parent() const { return m_parent; }
    void Fill() {
        if (!m_parent || m_page->parentWidget() != m_parent) return;
        const QSize size = m_parent->size().expandedTo(m_page->minimumSize());
        if (size != m_page->size()) m_page->resize(size);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_parent && event->type() == QEvent::Resize) Fill();
        return false;
    }

private:
    QWidget* m_page;
    QPointer<QWidget> m_parent;
};

}  // namespace

void FillParent(QWidget* page, QSize least) {
    if (!page) return;
    page->setMinimumSize(least);
    page->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QWidget* parent = page->parentWidget();
    CParentFiller* filler = nullptr;
    // A copy: a filler of a former parent is deleted on the way.
    const QObjectList children = page->children();
    for (QObject* child : children)
        if (auto* f = dynamic_cast<CParentFiller*>(child)) {
            if (f->Parent() == parent) filler = f;
            else delete f;
        }
    if (!parent) {
        page->resize(page->size().expandedTo(least));
        return;
    }
    if (!filler) filler = new CParentFiller(page, parent);
    filler->Fill();
}

void LayOutNow(QWidget* form) {
    // A hidden widget's layout runs on its first show; a parent's comes first.
    if (QLayout* layout = form->layout()) layout->activate();
    for (QWidget* w : form->findChildren<QWidget*>())
        if (QLayout* layout = w->layout()) layout->activate();
}

namespace {
// The font's base units against the 6 x 13 that template pixels assume (never smaller).
std::pair<double, double> FontFactors(const QFont& font) {
    const QSize units = DialogUnitsToPixels(4, 8, font);
    return {std::max(1.0, units.width() / 6.0), std::max(1.0, units.height() / 13.0)};
}
}  // namespace

QSize ScaledToFont(QSize templatePixels, const QFont& font) {
    const auto [fx, fy] = FontFactors(font);
    return {static_cast<int>(templatePixels.width() * fx + 0.5), static_cast<int>(templatePixels.height() * fy + 0.5)};
}

QSize TemplatePixelsForFont(QSize pixels, const QFont& font) {
    const auto [fx, fy] = FontFactors(font);
    return {static_cast<int>(std::ceil(pixels.width() / fx)), static_cast<int>(std::ceil(pixels.height() / fy))};
}

void ScaleChildrenToFont(QWidget* page) {
    const auto [fx, fy] = FontFactors(page->font());
    if (fx == 1.0 && fy == 1.0) return;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // Widgets inside a Qt layout are placed by it.
        if (!w->parentWidget() || w->parentWidget()->layout() || w->isWindow()) continue;
        if (qobject_cast<QHeaderView*>(w) || (w->parentWidget() != page && !qobject_cast<QGroupBox*>(w->parentWidget()))) continue;
        const QRect g = w->geometry();
        w->setGeometry(static_cast<int>(g.x() * fx + 0.5), static_cast<int>(g.y() * fy + 0.5),
                       static_cast<int>(g.width() * fx + 0.5), static_cast<int>(g.height() * fy + 0.5));
    }
}

std::vector<QWidget*> ClippedWidgets(const QWidget* root) {
    std::vector<QWidget*> clipped;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root->window())) continue;
        const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w);
        if (text) {
            // Word-wrapped labels trade width for height.
            auto* label = qobject_cast<QLabel*>(w);
            const QSize hint = label && label->wordWrap() ? QSize(0, label->heightForWidth(w->width())) : w->sizeHint();
            if (hint.width() > w->width() || hint.height() > w->height()) clipped.push_back(w);
            continue;
        }
        if (auto* header = qobject_cast<QHeaderView*>(w); header && header->orientation() == Qt::Horizontal) {
            const QFontMetrics fm(header->font());
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i)) continue;
                const QString caption = header->model()->headerData(i, Qt::Horizontal).toString();
                const int need = fm.horizontalAdvance(caption) + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin);
                if (need > header->sectionSize(i)) {
                    clipped.push_back(w);
                    break;
                }
            }
        }
    }
    return clipped;
}

}  // namespace k71q::pages
