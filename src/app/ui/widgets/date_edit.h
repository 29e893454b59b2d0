#pragma once
// Jalali dates typed as people type them (any digit script, "/", "-" or ".",
// one or two digits for month and day, or eight digits in a row) and turned
// into "YYYY/MM/DD" when editing ends, with a month sheet to pick from.
// A text that is no date is marked invalid and gives no value.

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace app::ui::widgets {

// The popup month sheet: right to left, Saturday first, Friday in the danger colour.
class JalaliCalendar : public QFrame {
    Q_OBJECT
public:
    explicit JalaliCalendar(QWidget* parent = nullptr);

    // Shows the month of `value` (today's month when it is no date) under `anchor`.
    void open_at(QWidget* anchor, const QString& value);

    QToolButton* prev_btn;
    QToolButton* next_btn;
    QLabel* title;
    QToolButton* year_prev;
    QToolButton* year_next;
    QGridLayout* grid;
    QList<QPushButton*> cells;
    QPushButton* today_btn;
    int y;
    int m;
    QString selected;  // null when no day is selected

    void _shift(int delta);
    void _render();
    void _emit(const QString& ds);

signals:
    void picked(const QString& date);

private slots:
    void _on_cell();
};

class DateEdit : public QWidget {
    Q_OBJECT
public:
    // `value` "today" starts at today's date; any other date text starts there;
    // a null or empty `value` starts empty.
    explicit DateEdit(const QString& value = QStringLiteral("today"), QWidget* parent = nullptr,
                      bool allow_empty = false);

    // The date in standard form, or a null text for an empty box or no date.
    QString value() const;
    // The text as shown, untrimmed.
    QString text() const;
    void setReadOnly(bool ro);

    bool allow_empty;
    QLineEdit* edit;
    QToolButton* btn;
    JalaliCalendar* cal = nullptr;

public slots:
    // A date is shown in standard form and announced; anything else empties the box.
    void setValue(const QString& v);

signals:
    void changed(const QString& date);

private slots:
    void _open();
    void _normalize();

private:
    void _set_invalid(bool bad);
};

}  // namespace app::ui::widgets
