#pragma once
// The framed strip of figures under a list: a title, a colon and a bold value
// per item; amounts are grouped.

#include <QFrame>
#include <QList>
#include <QString>
#include <QVariant>

class QHBoxLayout;
class QLabel;

namespace app::ui::widgets {

struct TotalItem {
    QString title{};
    QVariant value{};   // a number shows as a grouped amount, anything else as its text
    QString color{};    // empty: the palette's text colour
};

class TotalsBar : public QFrame {
    Q_OBJECT
public:
    explicit TotalsBar(QWidget* parent = nullptr);
    // Replaces every figure. Titles and values are escaped: they are shown as
    // plain text inside the figure's rich text.
    void set_items(const QList<TotalItem>& items);

    QHBoxLayout* lay;
    QList<QLabel*> _labels;
};

// The rich text of one figure.
QString total_html(const TotalItem& item);

}  // namespace app::ui::widgets
