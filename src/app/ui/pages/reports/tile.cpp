#include "app/ui/icons/icons.h"
#include "app/ui/pages/reports/reports_page.h"
#include "app/ui/theme/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace app::ui::pages::reports_page {

using app::ui::theme::C;

ReportTile::ReportTile(const CatalogEntry& item_, bool enabled) : item(item_), _enabled(enabled)
{
    setObjectName(QStringLiteral("Tile"));
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    // 92 px, or taller where a narrow tile wraps its description onto a
    // third line: the text is never cut.
    setMinimumHeight(92);
    // Tab reaches a tile the user may run; Enter or Space chooses it.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(14, 10, 14, 10);
    lay->setSpacing(12);

    icon_box = new QLabel;
    icon_box->setFixedSize(42, 42);
    icon_box->setAlignment(Qt::AlignCenter);
    icon_box->setStyleSheet(QStringLiteral("background:") + C()[enabled ? u"primary_soft" : u"surface2"]
                            + QStringLiteral(";border-radius:10px;border:none;"));
    icon_box->setPixmap(app::ui::icons::pixmap(item.icon, C()[enabled ? u"primary" : u"faint"], 22));

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    title = new QLabel(item.title);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-weight:700;font-size:10.5pt;background:transparent;border:none;color:")
                         + C()[enabled ? u"text" : u"faint"] + QStringLiteral(";"));
    desc = new QLabel(item.desc);
    desc->setTextFormat(Qt::PlainText);
    desc->setWordWrap(true);
    desc->setStyleSheet(QStringLiteral("color:") + C()[u"muted"]
                        + QStringLiteral(";font-size:8.5pt;background:transparent;border:none;"));
    text->addWidget(title);
    text->addWidget(desc);
    text->addStretch(1);

    lay->addWidget(icon_box, 0, Qt::AlignTop);
    lay->addLayout(text, 1);
    _style();
}

void ReportTile::setChecked(bool v)
{
    _checked = v;
    _style();
}

void ReportTile::_style()
{
    QString sheet;
    if (_checked) {
        sheet = QStringLiteral("#Tile{background:") + C()[u"primary_soft"] + QStringLiteral(";border:2px solid ")
                + C()[u"primary"] + QStringLiteral(";border-radius:12px;}");
    } else {
        sheet = QStringLiteral("#Tile{background:") + C()[u"surface"] + QStringLiteral(";border:1px solid ")
                + C()[u"border"] + QStringLiteral(";border-radius:12px;}#Tile:hover{border:1px solid ")
                + C()[_enabled ? u"primary" : u"border"] + QStringLiteral(";}");
        if (_enabled)
            sheet += QStringLiteral("#Tile:focus{border:1px solid ") + C()[u"primary"] + QStringLiteral(";}");
    }
    setStyleSheet(sheet);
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
