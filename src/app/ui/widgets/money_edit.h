#pragma once
// The one-line box for an amount in whole rials: any digit script in, Latin
// digits grouped by thousands out, the caret kept between the same characters,
// and the amount announced as an integer whenever it changes.

#include <QLineEdit>
#include <QVariant>

class QLabel;

namespace app::ui::widgets {

class MoneyEdit : public QLineEdit {
    Q_OBJECT
public:
    // `words_label`, owned and placed by the caller, gets the amount in words.
    explicit MoneyEdit(QWidget* parent = nullptr, bool allow_negative = false, QLabel* words_label = nullptr);

    qint64 value() const;
    // Takes anything the amount reader takes (a number, a text, null) and
    // always announces it, also when it equals the amount shown.
    void setValue(const QVariant& v);

    // More digits than this are refused, and so is any amount beyond the
    // program's largest (money::MAX_AMOUNT, 10^15 rials, sixteen digits).
    static constexpr int MAX_DIGITS = 16;

    bool allow_negative;
    QLabel* words_label;

signals:
    void valueChanged(qint64 value);

private slots:
    void _reformat(const QString& text);

private:
    void _set_words(qint64 amount);
    void _show(const QString& text, int pos_from_end);

    qint64 _last = 0;
    // The text as this box last wrote it, put back when an edit is refused.
    QString _shown;
};

}  // namespace app::ui::widgets
