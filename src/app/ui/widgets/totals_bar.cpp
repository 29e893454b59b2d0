/*
 * Shows a row of figures as rich-text labels, which `set_items` discards and builds anew on each
 * call. `total_html` reads the palette whenever a label is built, while the frame's own colours
 * are read once, in the constructor.
 */
#include "app/ui/widgets/totals_bar.h"
#include "app/ui/widgets/bidi.h"

#include "app/core/money.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/table_model.h"

#include <QHBoxLayout>
#include <QLabel>

namespace app::ui::widgets {

using app::ui::theme::C;

TotalsBar::TotalsBar(QWidget* parent) : QFrame(parent)
{
    setStyleSheet(QStringLiteral("QFrame{background:") + C()[u"surface2"] + QStringLiteral(";border:1px solid ")
                  + C()[u"border"]
                  + QStringLiteral(";border-radius:10px;}QLabel{border:none;background:transparent;}"));
    lay = new QHBoxLayout(this);
    lay->setContentsMargins(14, 8, 14, 8);
    lay->setSpacing(22);
}

QString total_html(const TotalItem& item)
{
    const int type = item.value.typeId();
    // The stored type decides: a number held as text, such as "1200", is not grouped and shows as
    // it stands.
    const bool number = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                        || type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float
                        || type == QMetaType::Long;
    const QString value = number ? app::core::money::fmt_amount(item.value) : plain_text(item.value);
    const QString color = item.color.isEmpty() ? C()[u"text"] : item.color;
    return QStringLiteral("<span style='color:") + C()[u"muted"].toHtmlEscaped() + QStringLiteral("'>")
           + item.title.toHtmlEscaped() + QStringLiteral(":</span> <b style='color:") + color.toHtmlEscaped()
           + QStringLiteral("'>") + isolate_ltr(value).toHtmlEscaped() + QStringLiteral("</b>");
}

void TotalsBar::set_items(const QList<TotalItem>& items)
{
    for (QLabel* l : _labels) {
        lay->removeWidget(l);
        // `deleteLater` frees the label only once the event loop runs, so it is hidden and
        // detached first and cannot appear beside the new figures.
        l->hide();
        l->setParent(nullptr);
        l->deleteLater();
    }
    _labels.clear();
    for (const TotalItem& item : items) {
        auto* l = new QLabel(total_html(item));
        l->setTextFormat(Qt::RichText);
        lay->addWidget(l);
        _labels.append(l);
    }
    // An empty label with stretch 1 takes the spare width and keeps the figures together at the
    // leading edge. It joins `_labels` so that the next call removes it too.
    auto* end = new QLabel();
    lay->addWidget(end, 1);
    _labels.append(end);
}

}  // namespace app::ui::widgets
