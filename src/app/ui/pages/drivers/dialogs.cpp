// The similar-plates and plate-handover dialogs of the drivers page.

#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/drivers/drivers.h"
#include "app/ui/pages/drivers/drivers.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::pages::drivers {

namespace W = app::ui::widgets;
namespace drv = app::services::drivers;
using app::ui::theme::C;

// ---------------------------------------------------------------- similar plates

SimilarPlatesDialog::SimilarPlatesDialog(QWidget* parent, Context& ctx, const QList<QVariantMap>& groups)
    : QDialog(parent), ctx(ctx), groups(groups)
{
    setWindowTitle(QStringLiteral("بررسی پلاک‌های مشابه"));
    setLayoutDirection(Qt::RightToLeft);
    resize(940, 560);
    // The layout is the dialog's own, and widgets added to it become children of the dialog, so Qt
    // deletes them with it and nothing here needs a delete.
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 14, 16, 12);
    lay->setSpacing(10);

    // Groups are counted here, not drivers: missing_iran values of 0, 2, 0 and 1 over four groups
    // give risky = 2. A row without the value reads as 0 and is not counted.
    int risky = 0;
    for (const QVariantMap& g : groups)
        if (g.value(QStringLiteral("missing_iran")).toLongLong() != 0)
            ++risky;
    danger = risky != 0;
    banner_text = QString::number(groups.size()) + QStringLiteral(" گروه پلاک مشابه پیدا شد");
    // The conditional binds tighter than +=, so one whole branch is appended. With 3 groups and
    // risky = 0 the sentence simply ends in a full stop; with risky = 2 it goes on with the count,
    // and danger also switches the banner's style.
    banner_text += danger ? QStringLiteral(" — ") + QString::number(risky)
                                + QStringLiteral(" گروه راننده‌ای دارد که «کد ایران» ندارد و بیشترین خطر همین‌هاست.")
                          : QStringLiteral(".");
    lay->addWidget(new W::Banner(banner_text, danger));

    // The label starts empty so that the rich text format is set before the text arrives. The
    // markup is fixed wording with no value from the data in it, so there is nothing to escape.
    auto* hint = W::label(QString(), QStringLiteral("CardHint"), true);
    hint->setTextFormat(Qt::RichText);
    hint->setText(QStringLiteral(
        "این‌ها راننده‌های <b>جداگانه</b> هستند که شماره پلاکشان یکی است و فقط کد ایران فرق دارد. هر ردیف را باز کنید و "
        "ببینید بارنامه‌ها و بدهی‌ها به راننده درست وصل شده‌اند یا نه. راننده‌ای که «کد ایران» ندارد را در فهرست رانندگان "
        "کامل کنید تا دیگر اشتباه نشود."));
    lay->addWidget(hint);

    using W::Column;
    table = new W::DataTable(
        {
            Column{.key = "plates", .title = "پلاک‌ها", .width = 300},
            Column{.key = "names", .title = "رانندگان", .width = 240},
            Column{.key = "count", .title = "تعداد", .kind = "int", .width = 65},
            Column{.key = "missing_iran", .title = "بدون کد ایران", .kind = "int", .width = 100,
                   .color =
                       [](const W::RowMap& r) {
                           // The colour is looked up when the table asks for it, not once while
                           // the dialog is built. An empty string means this rule gives the cell
                           // no colour of its own.
                           return r.value(QStringLiteral("missing_iran")).toLongLong() != 0 ? C()[u"danger"] : QString();
                       }},
            Column{.key = "bills", .title = "بارنامه", .kind = "int", .width = 80},
            Column{.key = "balance", .title = "جمع مانده", .kind = "money", .width = 120},
        },
        nullptr, QStringLiteral("names"));
    // The groups go in as they came, with more keys than there are columns: open_group later takes
    // the selected row back and group_text needs its "drivers" list.
    table->set_rows(groups);
    lay->addWidget(table, 1);

    auto* buttons = new QHBoxLayout;
    // This shows the details in a message box over the dialog, which stays open, so several groups
    // can be looked at in turn.
    buttons->addWidget(W::button(QStringLiteral("باز کردن راننده انتخاب‌شده"), QStringLiteral("edit"), {}, [this] { open_group(); }));
    buttons->addStretch(1);
    auto* close = W::button(QStringLiteral("بستن"), QStringLiteral("check"), QStringLiteral("Primary"), [this] { accept(); });
    buttons->addWidget(close);
    lay->addLayout(buttons);
    W::fit_dialog(this);
}

// Builds the details text from the group's "drivers" list, one entry per driver with a blank line
// between entries. It reads nothing but its argument, so the text shows the figures as they were
// when the groups were found. An empty or absent list leaves just the heading and the closing
// advice.
QString SimilarPlatesDialog::group_text(const QVariantMap& group)
{
    QStringList entries;
    for (const QVariant& m : group.value(QStringLiteral("drivers")).toList()) {
        const QVariantMap d = m.toMap();
        // An entry takes two lines: name and plate after the bullet, then the bill count and the
        // balance, indented under it. Absent numbers read as 0.
        entries << QStringLiteral("• ") + d.value(QStringLiteral("full_name")).toString() + QStringLiteral(" — ")
                       + d.value(QStringLiteral("plate")).toString() + QStringLiteral("\n   بارنامه: ")
                       + QString::number(d.value(QStringLiteral("bills_count")).toLongLong())
                       + QStringLiteral(" | مانده بدهی: ")
                       + app::core::money::fmt_amount(d.value(QStringLiteral("balance")).toLongLong())
                       + QStringLiteral(" ریال");
    }
    return QStringLiteral("راننده‌های این گروه:\n\n") + entries.join(QStringLiteral("\n\n"))
           + QStringLiteral("\n\nبرای اصلاح، پنجره را ببندید و در فهرست رانندگان روی راننده موردنظر کلیک کنید.");
}

void SimilarPlatesDialog::open_group()
{
    // The result is empty while no row is selected, so it must be tested before it is dereferenced
    // below.
    const auto row = table->current();
    if (!row) {
        W::error(this, QStringLiteral("یک گروه را از فهرست انتخاب کنید."));
        return;
    }
    // Message boxes show plain text: names from data are never read as markup.
    W::info(this, group_text(row->to_map()), QStringLiteral("جزئیات گروه"));
}

// ---------------------------------------------------------------- handover

HandoverDialog::HandoverDialog(QWidget* parent, Context& ctx, const QVariantMap& driver)
    : QDialog(parent), ctx(ctx), driver(driver)
{
    setWindowTitle(QStringLiteral("تحویل ناوگان به راننده دیگر"));
    setLayoutDirection(Qt::RightToLeft);
    resize(560, 420);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(10);
    const QString plate = drv::plate_text(driver);
    const QString holder = driver.value(QStringLiteral("full_name")).toString();
    // The banner is plain text; the explanation is rich text with the name escaped.
    lay->addWidget(new W::Banner(QStringLiteral("ناوگان ") + plate + QStringLiteral(" تا امروز به نام «") + holder
                                 + QStringLiteral("» بوده است.")));
    hint = W::label(QString(), QStringLiteral("CardHint"), true);
    hint->setTextFormat(Qt::RichText);
    // The holder's name sits between literal markup, so a name holding a character such as < would
    // change how the text is laid out if it went in unescaped.
    hint->setText(QStringLiteral("<b>چه چیزی به راننده جدید می‌رود:</b> پلاک و مشخصات خودرو (نوع ناوگان، بارگیر، ظرفیت).<br>"
                                 "<b>چه چیزی نمی‌رود:</b> بارنامه‌ها، بدهی، شماره کارت و شبا، کد ملی — این‌ها مال «")
                  + holder.toHtmlEscaped()
                  + QStringLiteral("» است و در پرونده خودش می‌ماند.<br><br>اگر فقط <b>نام همین راننده</b> غلط نوشته شده، این "
                                   "پنجره را ببندید و پرونده را ویرایش کنید؛ بارنامه‌های گذشته نامشان عوض نمی‌شود."));
    lay->addWidget(hint);

    auto* grid = new W::FieldGrid(1);
    name = new QLineEdit;
    name->setPlaceholderText(QStringLiteral("نام و نام خانوادگی راننده جدید"));
    mobile = new QLineEdit;
    // The dialog runs right to left; the number is entered left to right.
    mobile->setLayoutDirection(Qt::LeftToRight);
    mobile->setPlaceholderText(QStringLiteral("09xxxxxxxxx"));
    // Eleven characters is exactly the length of the pattern shown as the placeholder: 09 and nine
    // more digits.
    mobile->setMaxLength(11);
    date = new W::DateEdit(QStringLiteral("today"), nullptr, true);
    grid->add(QStringLiteral("راننده جدید"), name);
    grid->add(QStringLiteral("موبایل راننده جدید"), mobile);
    grid->add(QStringLiteral("از تاریخ"), date);
    lay->addLayout(grid);
    keep = new QCheckBox(QStringLiteral("مشخصات خودرو (نوع ناوگان، بارگیر، ظرفیت، نوع بار) هم منتقل شود"));
    // Ticked by default, so the vehicle's details move along unless the user opts out; save passes
    // the state on as the last argument of the handover.
    keep->setChecked(true);
    lay->addWidget(keep);
    lay->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(W::help_link(this, QStringLiteral("handover")));
    buttons->addStretch(1);
    auto* cancel = W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); });
    auto* ok = W::button(QStringLiteral("ثبت تحویل"), QStringLiteral("save"), QStringLiteral("Success"), [this] { save(); });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    lay->addLayout(buttons);
    name->setFocus();
    W::fit_dialog(this);
    W::return_keys(this).keep_default(ok);
}

// Checks the name, hands the fields to the drivers service and closes the dialog as accepted if
// that succeeded. The calling page reloads its list on acceptance alone, so accept must not be
// reached on a failed handover.
void HandoverDialog::save()
{
    // Trimming comes before the test, so a name made of spaces counts as empty. The same trimmed
    // text is what gets saved and later shown.
    const QString typed = name->text().trimmed();
    if (typed.isEmpty()) {
        W::error(this, QStringLiteral("نام راننده جدید را وارد کنید."));
        return;
    }
    // An empty result means the handover did not go through. The dialog then stays open with the
    // typed values in place, so the user can correct them and try again.
    const auto id = W::run_safely(this, [&] {
        // The id is that of the present holder, whose vehicle is handed on; the new driver is
        // described by the typed name and mobile. The mobile is optional here: a blank box is
        // passed on as empty text.
        return drv::handover(ctx, driver.value(QStringLiteral("id")).toLongLong(), typed, date->value(),
                             QVariant(mobile->text().trimmed()), keep->isChecked());
    });
    if (!id)
        return;
    // Set before accept because the page reads it after exec returns, to name the new driver in
    // its confirmation.
    new_name = typed;
    accept();
}

}  // namespace app::ui::pages::drivers
