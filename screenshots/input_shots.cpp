// Renders each input widget empty, filled and in its error state, one PNG per
// widget, and the date popup, in each theme of the run's kind (light and slate,
// or dark and midnight); pictures of a theme other than light are named
// "<widget>-<theme>.png".

#include "app/ui/theme/theme.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/digit_boxes.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/multi_select.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/search_combo.h"
#include "shots_support.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace theme = app::ui::theme;
using namespace app::ui::widgets;

namespace {

// Where save() writes. shoot_input sets it once, before the first sheet, because save() takes only
// a widget and a name.
QString folder;
// Added to each file name and changed for each theme; if it stayed the same, the next theme's
// pictures would overwrite the last one's.
QString suffix;
// Never reset: one failed write makes shoot_input return 1, though the remaining pictures are
// still made.
bool failed = false;

void save(QWidget* w, const QString& name)
{
    // The widget is shown, fitted to its contents and given a round of events before the grab, so
    // that the layout has settled in the picture.
    w->show();
    w->adjustSize();
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name + suffix + QStringLiteral(".png"));
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        failed = true;
    }
}

// One sheet per widget: a captioned row for each state.
void sheet(const QString& name, const QList<QPair<QString, std::function<QWidget*()>>>& rows)
{
    // The page lives on the stack and owns whatever its grid takes in, so the row functions can
    // return new widgets without a parent and they go when the sheet does.
    QWidget page;
    page.setObjectName(QStringLiteral("Card"));
    page.setLayoutDirection(Qt::RightToLeft);
    auto* grid = new QGridLayout(&page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    for (int r = 0; r < rows.size(); ++r) {
        auto* caption = new QLabel(rows[r].first);
        caption->setObjectName(QStringLiteral("FieldLabel"));
        grid->addWidget(caption, r, 0);
        // The row's function runs here, not when the list is written, so each widget is built anew
        // for the theme in force.
        grid->addWidget(rows[r].second(), r, 1);
    }
    page.resize(640, 10);
    save(&page, name);
}

// Zero means "leave the field alone", so the empty row shows an untouched field, not an entered 0.
// The words label is laid out in either case but handed to the edit only when words is true.
QWidget* money(qint64 v, bool words)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* words_label = new QLabel;
    words_label->setObjectName(QStringLiteral("Words"));
    auto* edit = new MoneyEdit(nullptr, true, words ? words_label : nullptr);
    if (v != 0)
        edit->setValue(v);
    layout->addWidget(edit);
    layout->addWidget(words_label);
    return box;
}

QWidget* date(const QString& typed, bool finish)
{
    auto* d = new DateEdit(QString());
    d->edit->setText(typed);
    // setText() does not emit editingFinished, so it is emitted by hand to run what the field does
    // when a user leaves it. Without it the typed text would stay as it was put in.
    if (finish)
        emit d->edit->editingFinished();
    return d;
}

QWidget* plate(const QVariantMap& v)
{
    auto* p = new PlateEdit;
    p->setValue(v);
    return p;
}

QWidget* digits(const QString& kind, const QString& v)
{
    auto* d = new DigitBoxes(kind);
    d->set_value(v);
    return d;
}

// A card number pasted with two digits too many: the extra ones are refused aloud.
QWidget* pasted_card(const QString& number)
{
    auto* d = new DigitBoxes(QStringLiteral("card"));
    // This replaces what the clipboard held. The key press goes to the first box, as if the user
    // had pasted there, and sendEvent() returns only after it is handled, so the event can live on
    // the stack.
    QGuiApplication::clipboard()->setText(number);
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(d->cells[0], &paste);
    return d;
}

QWidget* search(const QVariant& data, const QString& free_text = {})
{
    auto* s = new SearchCombo;
    s->set_items({{QStringLiteral("رضا احمدی - 101"), 1}, {QStringLiteral("حسن رضایی - 205"), 2}});
    // The data is set before the free text, so that the text is what stays in the field: a name
    // that matches neither item, with nothing chosen. With data 2 and no free text, the second
    // item is picked.
    s->set_data(data);
    if (!free_text.isEmpty())
        s->lineEdit()->setText(free_text);
    return s;
}

// Takes the choices joined by "|": "فله|پاکت" names the first and third of the four, and an empty
// string names none.
QWidget* multi(const QString& v)
{
    auto* m = new MultiSelect({QStringLiteral("فله"), QStringLiteral("پالت"), QStringLiteral("پاکت"),
                               QStringLiteral("کانتینر")});
    m->setValue(v);
    return m;
}

}  // namespace

namespace {

// Every sheet in the theme applied.
void shoot_sheets()
{
    sheet(QStringLiteral("input_money"), {{QStringLiteral("خالی"), [] { return money(0, true); }},
                                          {QStringLiteral("پر"), [] { return money(12500000, true); }},
                                          {QStringLiteral("منفی"), [] { return money(-2500, true); }}});
    // The filled row is typed in Persian digits with a one-digit month. The invalid one is well
    // formed but no real day: 1402 is not a leap year, so its twelfth month ends on the 29th.
    sheet(QStringLiteral("input_date"), {{QStringLiteral("خالی"), [] { return date({}, false); }},
                                         {QStringLiteral("پر"), [] { return date(QStringLiteral("۱۴۰۳/۷/۱۵"), true); }},
                                         {QStringLiteral("نامعتبر"), [] { return date(QStringLiteral("1402/12/30"), true); }}});
    // The incomplete row gives only the first two digits and leaves the letter and the other
    // numbers out of the map.
    sheet(QStringLiteral("input_plate"),
          {{QStringLiteral("خالی"), [] { return plate({}); }},
           {QStringLiteral("پر"), [] {
                return plate({{"plate_two", "74"}, {"plate_letter", QStringLiteral("ب")}, {"plate_three", "818"},
                               {"plate_iran", "31"}});
            }},
           {QStringLiteral("ناقص"), [] { return plate({{"plate_two", "12"}}); }}});
    // The valid number passes the Luhn check: its digit sum is 80, a multiple of 10. Ending in 0
    // instead of 3 it comes to 77 and fails. The incomplete row has 15 of the 16 digits, and the
    // pasted one is the valid number followed by "12", 18 digits.
    sheet(QStringLiteral("input_card"), {{QStringLiteral("خالی"), [] { return digits(QStringLiteral("card"), {}); }},
                                         {QStringLiteral("معتبر"), [] { return digits(QStringLiteral("card"), QStringLiteral("6037991234567893")); }},
                                         {QStringLiteral("ناقص"), [] { return digits(QStringLiteral("card"), QStringLiteral("603799123456789")); }},
                                         {QStringLiteral("نامعتبر"), [] { return digits(QStringLiteral("card"), QStringLiteral("6037991234567890")); }},
                                         {QStringLiteral("رقم اضافه"), [] { return pasted_card(QStringLiteral("603799123456789312")); }}});
    // The valid account number leaves remainder 1 when divided by 97, as the IBAN check requires.
    // The invalid one differs only in its last digit, which is enough to break that.
    sheet(QStringLiteral("input_sheba"), {{QStringLiteral("خالی"), [] { return digits(QStringLiteral("sheba"), {}); }},
                                          {QStringLiteral("معتبر"), [] { return digits(QStringLiteral("sheba"), QStringLiteral("IR820540102680020817909002")); }},
                                          {QStringLiteral("نامعتبر"), [] { return digits(QStringLiteral("sheba"), QStringLiteral("IR820540102680020817909003")); }}});
    sheet(QStringLiteral("input_choices"),
          {{QStringLiteral("خالی"), [] { return search(QVariant()); }},
           {QStringLiteral("انتخاب‌شده"), [] { return search(2); }},
           {QStringLiteral("بی‌انتخاب"), [] { return search(QVariant(), QStringLiteral("نام ناشناس")); }},
           {QStringLiteral("ماه و سال"), [] {
                auto* row = new QWidget;
                auto* layout = new QHBoxLayout(row);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(month_combo(7));
                layout->addWidget(year_combo(1403));
                layout->addStretch();
                return row;
            }},
           {QStringLiteral("چندگزینه‌ای خالی"), [] { return multi({}); }},
           {QStringLiteral("چندگزینه‌ای پر"), [] { return multi(QStringLiteral("فله|پاکت")); }}});

    sheet(QStringLiteral("input_plain"),
          {{QStringLiteral("متن"), [] { return static_cast<QWidget*>(new QLineEdit(QStringLiteral("باربری البرز"))); }},
           {QStringLiteral("فهرست"), [] {
                auto* combo = new QComboBox;
                combo->addItems({QStringLiteral("تهران"), QStringLiteral("کرج")});
                return static_cast<QWidget*>(combo);
            }},
           {QStringLiteral("عدد"), [] {
                auto* spin = new QSpinBox;
                spin->setRange(0, 99999);
                spin->setValue(1234);
                return static_cast<QWidget*>(spin);
            }},
           {QStringLiteral("متن چندخطی"), [] {
                auto* text = new QPlainTextEdit(QStringLiteral("جاده قدیم کرج، پلاک ۱۲"));
                text->setFixedHeight(70);
                return static_cast<QWidget*>(text);
            }},
           {QStringLiteral("غیرفعال"), [] {
                auto* edit = new QLineEdit(QStringLiteral("فقط خواندنی"));
                edit->setEnabled(false);
                return static_cast<QWidget*>(edit);
            }}});

    // The calendar belongs to a date field, so a real one is shown and its button clicked. The
    // picture is of the calendar alone, and the field must stay alive until save() returns.
    DateEdit anchor(QStringLiteral("1403/07/15"));
    anchor.move(700, 100);
    anchor.show();
    QApplication::processEvents();
    anchor.btn->click();
    save(anchor.cal, QStringLiteral("input_calendar"));
}

}  // namespace

int shots::shoot_input(const Run& run)
{
    QApplication& application = run.app;
    application.setLayoutDirection(Qt::RightToLeft);
    folder = run.folder;
    // The theme is applied before the sheets are built, and all of them are built again on each
    // pass, so no widget carries over from the theme before. For light the name is
    // input_money.png, for dark input_money-dark.png.
    for (const QString& key : shots::themes_of_kind(run)) {
        theme::apply(application, key);
        suffix = key == QLatin1String("light") ? QString() : QLatin1Char('-') + key;
        shoot_sheets();
    }
    return failed ? 1 : 0;
}
