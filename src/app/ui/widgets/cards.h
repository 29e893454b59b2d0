#pragma once
// Cards of the kit: the plain card with an optional title row, the collapsible
// section, and the key-figure tile. All three carry the object name "Card".

#include <QFrame>
#include <QLayout>
#include <QString>
#include <QVariant>

#include <type_traits>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace app::ui::widgets {

// Adds a widget as a widget and anything else as a nested layout; hands back
// what it was given.
template <typename T>
T* _add_to(QBoxLayout* layout, T* item)
{
    if constexpr (std::is_base_of_v<QWidget, T>)
        layout->addWidget(item);
    else
        layout->addLayout(item);
    return item;
}

// A card: an optional title (with an optional hint under it) in `header`,
// then the content added with `add`, top to bottom.
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(const QString& title = {}, const QString& hint = {}, QWidget* parent = nullptr,
                  int margins = 16);
    template <typename T>
    T* add(T* w)
    {
        return _add_to(lay, w);
    }

    QVBoxLayout* lay;
    QHBoxLayout* header = nullptr;  // null without a title
};

// A card whose body opens and closes with a click on its header.
class CollapsibleSection : public QFrame {
    Q_OBJECT
public:
    explicit CollapsibleSection(const QString& title, const QString& hint = {}, QWidget* parent = nullptr,
                                bool expanded = false);
    template <typename T>
    T* add(T* w)
    {
        return _add_to(body_lay, w);
    }
    void set_expanded(bool on);
    void toggle_body();
    bool is_expanded() const { return _expanded; }
    // Replaces the header's title, open or folded.
    void set_title(const QString& title);
    QString title() const { return _title; }

    QVBoxLayout* lay;
    QPushButton* toggle;  // its `toggled` carries the new state
    QWidget* body;
    QVBoxLayout* body_lay;

private:
    void _sync_label();
    QString _title;
    bool _expanded;
};

// A key-figure tile: title, one large figure, a line under it and a tinted icon.
class KpiCard : public QFrame {
    Q_OBJECT
public:
    KpiCard(const QString& title, const QString& icon_name, const QString& color, QWidget* parent = nullptr,
            const QString& unit = QStringLiteral("ریال"), bool compact = false, bool slim = false);
    // A number is shown as an amount ("1,234,567"), anything else as its text.
    // The line under the figure shows `sub`, or the unit when `sub` is empty.
    void set(const QVariant& value, const QString& sub = {}, const QString& sub_color = {},
             const QString& value_color = {});

    QLabel* title;
    QLabel* value;
    QLabel* sub;
    QString unit;
};

}  // namespace app::ui::widgets
