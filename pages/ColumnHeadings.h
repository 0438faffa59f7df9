#pragma once
// A row of headings over groups of a list's columns. Each heading stands over
// its columns as they lie now: it follows their widths and the list's
// sideways scroll, and hides where the list does not show it whole. The
// caller places the row just above the list (in a layout or by geometry).
#include <QtWidgets/QWidget>

#include <vector>

class QLabel;
class QTreeWidget;

namespace k71q::pages {

class CColumnHeadings final : public QWidget {
public:
    struct Heading {
        QString text;
        int firstColumn;
        int lastColumn;
    };
    // Centred headings stand in the middle of their columns (at their first
    // column when wider); the others two pixels into their first column.
    CColumnHeadings(QTreeWidget* list, const std::vector<Heading>& headings, bool centred, QWidget* parent);

    QLabel* Label(int index) const { return m_labels[static_cast<std::size_t>(index)]; }
    // Places the headings over the columns now.
    void Place();
    // Column shares grown so that each heading's columns hold the heading
    // (its last column takes what they lack).
    std::vector<int> WithRoomForHeadings(std::vector<int> shares) const;
    // The widest heading.
    int WidestHeading() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTreeWidget* m_list;
    std::vector<Heading> m_headings;
    std::vector<QLabel*> m_labels;
    bool m_centred;
};

}  // namespace k71q::pages
