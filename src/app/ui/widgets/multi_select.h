#pragma once
// A button that drops down a menu of checkable options and keeps the ticked
// ones as one text joined with "|" (for example "فله|پالت|پاکت").

#include <QList>
#include <QString>
#include <QStringList>
#include <QToolButton>

class QAction;
class QMenu;

namespace app::ui::widgets {

class MultiSelect : public QToolButton {
    Q_OBJECT
public:
    // What the button says while nothing is ticked, unless told otherwise.
    static QString none_chosen() { return QStringLiteral("— انتخاب کنید —"); }
    explicit MultiSelect(const QStringList& options = {}, const QString& placeholder = none_chosen(),
                         QWidget* parent = nullptr);

    // Replaces the options; ticks stay on the options whose text is still listed.
    void set_options(const QStringList& options);
    // The ticked texts in menu order.
    QStringList values() const;
    // The ticked texts joined with "|", or a null text when none is ticked.
    QString value() const;
    // Ticks exactly the options named in `v`; names of no option are dropped.
    void setValue(const QString& v);

    QString placeholder;

signals:
    void changed(const QString& value);

private slots:
    void _sync();

private:
    QMenu* _menu;
    QList<QAction*> _actions;
};

}  // namespace app::ui::widgets
