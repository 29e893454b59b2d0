#pragma once
// Stand-in for the theme's palette and icon set until they are merged in.

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QVariant>

namespace app::ui::widgets::look {

QString color(const QString& key);
QIcon icon(const QString& name, const QString& color, int size);
QPixmap pixmap(const QString& name, const QString& color, int size, double stroke = 1.8);

}  // namespace app::ui::widgets::look

namespace app::ui::widgets::look {
QString fmt_amount(const QVariant& v);
}
