#pragma once
// An Iranian truck plate drawn like the plate itself, left to right: two
// digits, the letter, three digits and the Iran code. Digits of any script
// become Latin as they are typed, a full box hands the focus on, and Backspace
// at the start of a box reaches back into the one before. A plate typed in
// part is a legal value.

#include <QFrame>
#include <QStringList>
#include <QVariantMap>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace app::ui::widgets {

class PlateEdit : public QFrame {
    Q_OBJECT
public:
    explicit PlateEdit(QWidget* parent = nullptr);

    static const QStringList KEYS;  // plate_two, plate_letter, plate_three, plate_iran

    // The four parts; an empty digit part is null, the letter is always set.
    QVariantMap value() const;
    // Sets the parts as they arrive (no cleaning); a missing or unknown letter selects "ع".
    void setValue(const QVariantMap& d);
    // The parts to search by: `value`, with a null letter while nobody chose
    // one (the «ع» shown at the start is no filter).
    QVariantMap search_value() const;
    bool is_empty() const;

    QLineEdit* two;
    QComboBox* letter;
    QLineEdit* three;
    QLineEdit* iran;
    QToolButton* btn_clear;

public slots:
    void clear();

signals:
    void changed();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    // A letter was picked, typed or set since the plate was built or cleared.
    bool letter_chosen_ = false;
    // The index of the plate letter a typed character stands for; -1 for none.
    int _letter_index(const QString& typed) const;
    static void _normalize(QLineEdit* box);
    void _sync_clear();
};

}  // namespace app::ui::widgets
