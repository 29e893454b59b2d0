#include "app/ui/icons/icons.h"
#include "app/ui/pages/reports/reports_page.h"
#include "app/ui/theme/theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace app::ui::pages::reports_page {

using app::ui::theme::C;

ReportTile::ReportTile(const CatalogEntry& item_, bool enabled, QWidget* parent)
    : QFrame(parent), item(item_), _enabled(enabled)
{
    // Its look is the application sheet's (#Tile and its parts), picked by
    // these two properties: a sheet of its own per tile and per label would
    // be parsed and matched for each of them.
    setObjectName(QStringLiteral("Tile"));
    setProperty("runnable", enabled);
    setProperty("chosen", false);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    // 92 px, or taller where a narrow tile wraps its description onto a
    // third line: the text is never cut.
    setMinimumHeight(92);
    // Tab reaches a tile the user may run; Enter or Space chooses it.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(14, 10, 14, 10);
    lay->setSpacing(12);

    icon_box = new QLabel(this);
    icon_box->setObjectName(QStringLiteral("TileIcon"));
    icon_box->setFixedSize(42, 42);
    icon_box->setAlignment(Qt::AlignCenter);
    icon_box->setPixmap(app::ui::icons::pixmap(item.icon, C()[enabled ? u"primary" : u"faint"], 22));
    lay->addWidget(icon_box, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    lay->addLayout(text, 1);
    title = new QLabel(item.title, this);
    title->setObjectName(QStringLiteral("TileTitle"));
    title->setTextFormat(Qt::PlainText);
    desc = new QLabel(item.desc, this);
    desc->setObjectName(QStringLiteral("TileDesc"));
    desc->setTextFormat(Qt::PlainText);
    desc->setWordWrap(true);
    text->addWidget(title);
    text->addWidget(desc);
    text->addStretch(1);
}

void ReportTile::setChecked(bool v)
{
    if (v == _checked)
        return;
    _checked = v;
    setProperty("chosen", v);
    // The sheet reads a property when the widget is polished; the frame
    // learns its border's new width from the change, and moves its content.
    style()->unpolish(this);
    style()->polish(this);
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(this, &changed);
}

// Any button chooses the tile, at the press; the event goes no further.
void ReportTile::mousePressEvent(QMouseEvent*)
{
    if (_enabled && clicked)
        clicked();
}

void ReportTile::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    if (_enabled && clicked && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        clicked();
        return;
    }
    QFrame::keyPressEvent(e);
}

}  // namespace app::ui::pages::reports_page
