/*
 * Shows five report settings as a form and stores what the user leaves in it. The constructor
 * builds the widgets, connects the range box and then calls `load`, which needs them all in place.
 * Saving runs from `save` through `_do_save`, which asks `values` for the map and hands it on in
 * one call; the dialog is accepted only when that succeeded. Range and column entries carry their
 * keys as item data, so the titles on screen never reach the store.
 */
#include "app/ui/pages/cloud_pages/portal_settings_dialog.h"

#include "app/services/admin/admin.h"
#include "app/services/portal/portal.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>

namespace app::ui::pages::cloud_pages {

namespace portal = app::services::portal;
namespace W = app::ui::widgets;

PortalSettingsDialog::PortalSettingsDialog(QWidget* parent, app::services::base::Context& context)
    : QDialog(parent), ctx(context)
{
    setWindowTitle(QStringLiteral("تنظیمات گزارش مشتریان"));
    setLayoutDirection(Qt::RightToLeft);
    resize(720, 700);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(12);

    lay->addWidget(W::label(QStringLiteral("بازه گزارش"), QStringLiteral("CardTitle")));
    auto* range_grid = new W::FieldGrid(1);
    range = range_grid->add(QStringLiteral("هر گزارش شامل چه بازه‌ای باشد"), new QComboBox);
    for (const auto& [key, title] : portal::RANGES())
        range->addItem(title, key);
    lay->addLayout(range_grid);

    dates_box = new QWidget;
    auto* dates_grid = new W::FieldGrid(2);
    dates_grid->setContentsMargins(0, 0, 0, 0);
    d_from = dates_grid->add(QStringLiteral("از تاریخ"), new W::DateEdit(QString(), nullptr, true));
    d_to = dates_grid->add(QStringLiteral("تا تاریخ"), new W::DateEdit(QString(), nullptr, true));
    dates_box->setLayout(dates_grid);
    lay->addWidget(dates_box);
    lay->addWidget(W::label(QStringLiteral("با «کل سوابق»، مشتری خودش بازه دلخواهش را انتخاب می‌کند."),
                            QStringLiteral("CardHint"), true));
    lay->addWidget(W::hline());

    lay->addWidget(W::label(QStringLiteral("ستون‌های گزارش"), QStringLiteral("CardTitle")));
    cols = new QListWidget;
    cols->setSelectionMode(QAbstractItemView::NoSelection);
    cols->setMinimumHeight(250);
    for (const auto& [key, title] : portal::COLUMNS()) {
        auto* item = new QListWidgetItem(title, cols);
        // `load` and `values` find a column by this key, so the title may be reworded freely.
        item->setData(Qt::UserRole, key);
        // These flags replace the default ones: an entry can be ticked, but neither selected nor
        // edited.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Qt draws a check box only for an item that has a check state; the real ticks come from
        // `load`.
        item->setCheckState(Qt::Unchecked);
    }
    lay->addWidget(cols);
    lay->addWidget(W::label(QStringLiteral("مبلغ کرایه فقط در صورتی تیک بزنید که می‌خواهید مشتری آن را ببیند."),
                            QStringLiteral("CardHint"), true));
    lay->addWidget(W::hline());

    lay->addWidget(W::label(QStringLiteral("ساخت خودکار و بایگانی"), QStringLiteral("CardTitle")));
    lay->addWidget(W::label(QStringLiteral("ارسال به هاست خودکار نیست و فقط با دکمه «ارسال به هاست» انجام می‌شود — "
                                           "چه از همین صفحه، چه از پنجره‌ای که بعد از ثبت نهایی صندوق باز می‌شود."),
                            QStringLiteral("CardHint"), true));
    auto* keep_grid = new W::FieldGrid(1);
    keep = keep_grid->add(QStringLiteral("چند نسخه روزانه در بایگانی هر مشتری بماند"), new QSpinBox);
    // `load` clamps the stored number to these same bounds by asking the spin box, so the limits
    // are written only here.
    keep->setRange(7, 400);
    keep->setSuffix(QStringLiteral("  نسخه"));
    lay->addLayout(keep_grid);
    lay->addStretch(1);
    // The scroll area takes ownership of `body`. The buttons are laid out outside it and stay in
    // view while the settings scroll.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(18, 0, 18, 14);
    buttons->addStretch(1);
    QPushButton* cancel = W::button(QStringLiteral("انصراف"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton* ok = W::button(QStringLiteral("ذخیره تنظیمات"), QStringLiteral("save"), QStringLiteral("Success"),
                                [this] { save(); });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    outer->addLayout(buttons);

    // Connected only after the entries are in: the first `addItem` already moves the current
    // index, at a time when `dates_box` does not exist yet.
    connect(range, &QComboBox::currentIndexChanged, this, [this] { _range_changed(); });
    load();
    W::return_keys(this).keep_default(ok);
    W::fit_dialog(this);
}

void PortalSettingsDialog::load()
{
    W::run_safely(this, [this] {
        const QString key = portal::range_key(ctx);
        const int at = range->findData(key);
        // `findData` gives -1 for a key that is not in the list, and setting -1 would leave the
        // box blank, so the default range is chosen instead.
        range->setCurrentIndex(at >= 0 ? at : range->findData(portal::RANGE_DEFAULT));
        d_from->setValue(ctx.db.get_setting(QStringLiteral("portal_from"), QString()).toString());
        d_to->setValue(ctx.db.get_setting(QStringLiteral("portal_to"), QString()).toString());
        // Called directly because the box emits nothing when the stored range is the entry already
        // current, and the date boxes would then keep the wrong visibility.
        _range_changed();

        // Exact pieces only: a key with a blank beside it is no key here.
        QStringList chosen;
        const QStringList pieces =
            ctx.db.get_setting(portal::COLUMNS_KEY, QString()).toString().split(QLatin1Char(','));
        for (const QString& piece : pieces) {
            if (!portal::column_title(piece).isEmpty())
                chosen << piece;
        }
        // Nothing usable stored means the default columns; `values` falls back in the same way, so
        // an empty choice is neither shown nor stored.
        if (chosen.isEmpty())
            chosen = portal::DEFAULT_COLUMNS();
        for (int i = 0; i < cols->count(); ++i) {
            QListWidgetItem* item = cols->item(i);
            item->setCheckState(chosen.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
        }

        // The number is read as a float and cut to whole copies: 30.9 becomes 30, 3 is raised to 7
        // and 1000 lowered to 400, while a NaN or infinity gives the default. The clamp works on
        // doubles because converting a double beyond the range of int is undefined.
        const double stored = ctx.db.get_float(QStringLiteral("portal_keep"), portal::KEEP_DEFAULT);
        const double whole = std::isfinite(stored) ? std::trunc(stored) : portal::KEEP_DEFAULT;
        keep->setValue(int(std::clamp(whole, double(keep->minimum()), double(keep->maximum()))));
    });
}

void PortalSettingsDialog::_range_changed()
{
    // Hiding the boxes does not clear them: `values` still returns both dates, so a custom period
    // survives a spell on another range.
    dates_box->setVisible(range->currentData().toString() == QLatin1String("custom"));
}

QVariantMap PortalSettingsDialog::values() const
{
    // The keys come out in the order of the list, whatever order the stored text had.
    QStringList keys;
    for (int i = 0; i < cols->count(); ++i) {
        if (cols->item(i)->checkState() == Qt::Checked)
            keys << cols->item(i)->data(Qt::UserRole).toString();
    }
    if (keys.isEmpty())
        keys = portal::DEFAULT_COLUMNS();
    // A null string from the box becomes an empty one, so the map holds an empty text and not a
    // null.
    const auto date_text = [](const W::DateEdit* box) {
        const QString value = box->value();
        return value.isNull() ? QString(QLatin1String("")) : value;
    };
    return {
        {QStringLiteral("portal_range"), range->currentData().toString()},
        {QStringLiteral("portal_from"), date_text(d_from)},
        {QStringLiteral("portal_to"), date_text(d_to)},
        {QStringLiteral("portal_columns"), keys.join(QLatin1Char(','))},
        {QStringLiteral("portal_keep"), keep->value()},
    };
}

bool PortalSettingsDialog::_do_save()
{
    // The permission comes first, before any value is gathered or written.
    ctx.require(QStringLiteral("settings.edit"));
    // One write for the five keys: a refusal or a failure leaves all five as they were.
    app::services::admin::save_settings(ctx, values());
    return true;
}

void PortalSettingsDialog::save()
{
    // An empty result means the save failed: the dialog stays open with the edits still in it.
    if (!W::run_safely(this, [this] { return _do_save(); }))
        return;
    W::toast(this, QStringLiteral("تنظیمات ذخیره شد."));
    accept();
}

}  // namespace app::ui::pages::cloud_pages
