#pragma once
// A bank card number (16 digits) or an IBAN ("IR" and 24 digits) typed one
// digit per box, so that a digit too few or too many is seen at a glance, with
// a note under the boxes on missing digits, the check and the bank.

#include <QFrame>
#include <QList>
#include <QString>

class QLabel;
class QLineEdit;

namespace app::ui::widgets {

class DigitBoxes : public QFrame {
    Q_OBJECT
public:
    // `kind` "card" takes 16 digits; any other kind an IBAN's 24 ("sheba" shows "IR").
    explicit DigitBoxes(const QString& kind = QStringLiteral("card"), QWidget* parent = nullptr);

    // The digits entered, in box order, without "IR".
    QString value() const;
    // The storable form: "IR" + digits for "sheba", the digits otherwise, "" when empty.
    QString text() const;
    void set_value(const QString& v);
    void setText(const QString& v) { set_value(v); }
    void clear() { set_value(QString()); }
    // True for an empty entry, else the card or IBAN check of the digits.
    bool is_valid() const;

    QString kind;
    int count;
    int group;
    QList<QLineEdit*> cells;
    QFrame* box;
    QLabel* note;

signals:
    void changed();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    // A disabled entry is read-only as well, however it was disabled.
    void changeEvent(QEvent* ev) override;

private:
    void _typed(int i, const QString& text);
    void _refresh();
    void _write(int i, const QString& digit);
    void _focus(int i);
    // The first box without a digit; the last box when every box holds one.
    int _first_empty() const;
    // Says under the boxes that `extra` digits found no box and were left out.
    void _refuse(int extra);
    // One box of the number takes Tab focus, so that Tab goes into the number
    // and out of it in one press each way: the box with the caret, else the
    // one where the next digit belongs (the first box of a full number).
    void _keep_one_tab_stop(QLineEdit* focused = nullptr);

    // The refusal shown under the boxes until the entry changes again.
    QString _refused;
};

}  // namespace app::ui::widgets
