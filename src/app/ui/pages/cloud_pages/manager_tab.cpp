/*
 * Lays out and drives a two-card form: one card edits the stored manager account, the other lists
 * the reports that account opens and the page address. The constructor loads no account, so the
 * boxes stay blank until refresh() reads the stored values through ctx. From then on the boxes are
 * a working copy: gen_pw() and copy_both() touch them alone, save() writes them to storage, and
 * remove() deletes the stored account whatever is typed. Both writers end in refresh() on success,
 * so the screen follows storage; on failure they return early and the typed text stays.
 */
#include "app/ui/pages/cloud_pages/manager_tab.h"

#include "app/services/admin/admin.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/safe_call.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace app::ui::pages::cloud_pages {

namespace W = app::ui::widgets;
namespace portal = app::services::portal;
namespace portal_site = app::services::portal_site;
using app::ui::theme::C;

// Passed to save_account() with every save from this tab, so changing the text changes what later
// saves hand over.
const QString ManagerTab::LABEL = QStringLiteral("گزارش‌های مدیریتی");

namespace {

// Shared by the address line in refresh() and the error in copy_link(), so both say the same while
// there is no address.
const QString NO_LINK = QStringLiteral("اول هاست را تنظیم و روشن کنید.");

// Adding a widget to the layout makes the holder its parent. The holder itself starts without a
// parent, so the caller has to place it, as the cards' add() calls do here.
QWidget* manager_row(std::initializer_list<QWidget*> items)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : items)
        row->addWidget(w);
    // The stretch takes the spare width, so the buttons keep their own size and gather at the
    // leading edge, which is the right side in this tab.
    row->addStretch(1);
    return holder;
}

// The grid is a layout, not a widget, so it needs a holder before a card can take it. setLayout()
// hands ownership of the grid to that holder. The constructor calls this before it makes the boxes
// of the grid.
QWidget* grid_of(W::FieldGrid* grid, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setLayout(grid);
    return holder;
}

}  // namespace

ManagerTab::ManagerTab(app::services::base::Context& context, QWidget* main_window, QWidget* parent)
    : W::Page(parent), ctx(context), main(main_window)
{
    setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(14);

    // Each part is made where it stays, each card put in its scroll area
    // while empty and the boxes in their cells (see `widgets::Page`).
    auto* columns = new W::ResponsiveRow({}, 400, 14, this);
    lay->addWidget(columns, 1);
    auto* account = new W::Card(QStringLiteral("حساب مدیر"),
                                QStringLiteral("با این نام کاربری و رمز، گزارش‌های شرکت روی موبایل باز می‌شود"));
    columns->add(W::scrolled_card(account, 460, columns));
    status = account->add(W::label({}, {}, true));
    // Rich text is set explicitly because refresh() writes coloured spans here. Outside text put
    // into this label must be escaped first.
    status->setTextFormat(Qt::RichText);
    account->add(W::hline());
    auto* fields = new W::FieldGrid(1);
    account->add(grid_of(fields, account));
    user = fields->add(QStringLiteral("نام کاربری مدیر"), new QLineEdit(fields->cell()));
    user->setPlaceholderText(QStringLiteral("مثلا modir"));
    // The tab runs right to left, and child widgets inherit that, so the two login boxes are
    // turned back one by one.
    user->setLayoutDirection(Qt::LeftToRight);
    pw = fields->add(QStringLiteral("رمز"), new QLineEdit(fields->cell()));
    pw->setPlaceholderText(QStringLiteral("حداقل ۱۰ نویسه"));
    pw->setLayoutDirection(Qt::LeftToRight);
    W::show_latin(user);
    W::show_latin(pw);
    account->add(manager_row({W::button(QStringLiteral("ساخت رمز تصادفی"), QStringLiteral("refresh"),
                                        QStringLiteral("Ghost"), [this] { gen_pw(); }),
                              W::button(QStringLiteral("کپی نام کاربری و رمز"), QStringLiteral("copy"),
                                        QStringLiteral("Ghost"), [this] { copy_both(); })}));
    auto* period = new W::FieldGrid(1);
    account->add(grid_of(period, account));
    range = period->add(QStringLiteral("بازه گزارش‌های مدیریتی"), new QComboBox(period->cell()));
    // The title is shown and the key travels as item data: refresh() finds the entry by key and
    // save() reads the key back. The "custom" key is left out, so it cannot be picked here.
    for (const auto& [key, title] : portal::RANGES()) {
        if (key != QLatin1String("custom"))
            range->addItem(title, key);
    }
    btn_save = W::button(QStringLiteral("ذخیره"), QStringLiteral("save"), QStringLiteral("Success"), [this] { save(); });
    btn_remove = W::button(QStringLiteral("حذف حساب مدیر"), QStringLiteral("trash"), QStringLiteral("Danger"),
                           [this] { remove(); });
    account->add(manager_row({btn_save, btn_remove}));
    account->add(new W::Banner(
        QStringLiteral("رمز روی همین رایانه می‌ماند و به سرور نمی‌رود. آن را جدا از آدرس بفرستید.")));
    account->add(manager_row({W::help_link(this, QStringLiteral("cloud"), QStringLiteral("راهنمای گزارش مدیریتی"))}));
    account->lay->addStretch(1);

    auto* side = new W::Card(QStringLiteral("گزارش‌هایی که مدیر می‌بیند"));
    columns->add(W::scrolled_card(side, 420, columns));
    reports = side->add(W::label({}, QStringLiteral("CardHint"), true));
    reports->setTextFormat(Qt::RichText);
    side->add(W::hline());
    side->add(W::label(QStringLiteral("آدرس صفحه — برای مدیر و مشتریان یکی است"), QStringLiteral("CardTitle")));
    link_line = side->add(W::label({}, QStringLiteral("CardHint"), true));
    link_line->setTextFormat(Qt::RichText);
    side->add(manager_row({W::button(QStringLiteral("کپی آدرس"), QStringLiteral("copy"), QStringLiteral("Ghost"),
                                     [this] { copy_link(); })}));
    side->add(W::label(QStringLiteral("انتشار از تب «اشتراک با مشتریان» و با همان یک دکمه «ارسال به هاست» انجام "
                                      "می‌شود."),
                       QStringLiteral("CardHint"), true));
    side->lay->addStretch(1);

    // The right to edit is read once, at construction, for these four widgets. The remove button
    // also depends on a stored account, so refresh() works its state out again on each run.
    const bool can_edit = ctx.can(QStringLiteral("settings.edit"));
    for (QWidget* w : std::initializer_list<QWidget*>{user, pw, range, btn_save})
        w->setEnabled(can_edit);
    btn_remove->setEnabled(false);
}

std::optional<QVariantMap> ManagerTab::_account()
{
    // The list is read again on each call and the match is returned as a copy, so changing the
    // result does not change storage. If there were two manager accounts, the first would win.
    for (const QVariantMap& account : portal_site::accounts(ctx)) {
        if (account.value(QStringLiteral("kind")).toString() == portal_site::KIND_MANAGER)
            return account;
    }
    return std::nullopt;
}

void ManagerTab::refresh()
{
    const std::optional<QVariantMap> account = _account();
    // Removal works on the stored account: with none there is nothing to remove.
    btn_remove->setEnabled(account && ctx.can(QStringLiteral("settings.edit")));
    // Put back on each refresh, because the branch below replaces it. Without this the
    // lost-password hint would remain after a new password was saved.
    pw->setPlaceholderText(QStringLiteral("حداقل ۱۰ نویسه"));
    // Has to come before the plain account branch, which would also match and show the account as
    // ready. The password box is left empty, and save() refuses an empty password, so a new one
    // must be typed before saving.
    if (account && account->value(QStringLiteral("password_lost")).toBool()) {
        // An empty box alone would read as an account without a password.
        user->setText(account->value(QStringLiteral("user")).toString());
        pw->clear();
        pw->setPlaceholderText(portal_site::PASSWORD_LOST_PLACEHOLDER);
        status->setText(QStringLiteral("<span style='color:") + C()[u"warning"]
                        + QStringLiteral("'>● حساب مدیر ساخته شده است، ولی رمزش روی این رایانه خوانده نمی‌شود.</span><br>")
                        + _esc_html(portal_site::PASSWORD_LOST_NOTE));
    } else if (account) {
        // Overwrites whatever was typed and not yet saved.
        user->setText(account->value(QStringLiteral("user")).toString());
        pw->setText(account->value(QStringLiteral("password")).toString());
        status->setText(QStringLiteral("<span style='color:") + C()[u"success"]
                        + QStringLiteral("'>● حساب مدیر ساخته شده است.</span><br>با همین نام کاربری و رمز، در آدرس زیر "
                                         "وارد شوید."));
    } else {
        // The boxes are not touched in this branch, so a name typed before the first save survives
        // a refresh. For the same reason remove() clears them itself.
        status->setText(QStringLiteral("<span style='color:") + C()[u"muted"]
                        + QStringLiteral("'>● هنوز حساب مدیر ساخته نشده است.</span><br>یک نام کاربری و رمز بگذارید و "
                                         "«ذخیره» را بزنید."));
    }
    // The period the manager's package is built over; unset reads as the
    // service's own default.
    const int at = range->findData(portal::manager_range_key(ctx));
    // findData() gives -1 for a key the box does not hold, such as "custom". The first entry is
    // then shown, and the next save stores that entry's key.
    range->setCurrentIndex(at < 0 ? 0 : at);

    const QList<QPair<QString, QString>> titles = _share().manager_titles(ctx);
    if (titles.isEmpty()) {
        reports->setText(QStringLiteral("گزارشی برای نمایش نیست."));
    } else {
        QStringList lines;
        // The second part of the pair is the title. It is escaped because the label renders rich
        // text.
        for (const auto& entry : titles)
            lines << QStringLiteral("• ") + _esc_html(entry.second);
        reports->setText(QStringLiteral("<b>") + QString::number(titles.size()) + QStringLiteral(" گزارش</b><br>")
                         + lines.join(QStringLiteral("<br>")));
    }
    const QString address = _share().link(ctx);
    link_line->setText(address.isEmpty() ? NO_LINK : _latin_address(address));
}

// Fills the box only; the password is not stored until save() runs.
void ManagerTab::gen_pw() { pw->setText(portal_site::suggest_password()); }

void ManagerTab::copy_both()
{
    // Takes the text from the boxes, trimmed as in save(), so a password just generated can be
    // copied before it is stored.
    _copy(QStringLiteral("نام کاربری: ") + user->text().trimmed() + QStringLiteral("\nرمز: ") + pw->text().trimmed(),
          this, QStringLiteral("نام کاربری و رمز"));
}

void ManagerTab::copy_link()
{
    // Asks for the address again instead of reading the label, which may hold the NO_LINK text or
    // a form made for display.
    const QString address = _share().link(ctx);
    if (address.isEmpty()) {
        W::error(this, NO_LINK);
        return;
    }
    _copy(address, this, QStringLiteral("آدرس صفحه"));
}

void ManagerTab::save()
{
    // Trimmed before the test, so a box holding only spaces counts as empty, and outer spaces
    // never become part of the login.
    const QString name = user->text().trimmed();
    const QString password = pw->text().trimmed();
    if (name.isEmpty() || password.isEmpty()) {
        W::error(this, QStringLiteral("نام کاربری و رمز هر دو لازم‌اند."));
        return;
    }
    // A new name replaces the stored account in the same write, so a refused
    // save leaves the old account in place.
    const std::optional<QVariantMap> stored = _account();
    const QString old_name = stored ? stored->value(QStringLiteral("user")).toString() : QString();
    // Empty unless the name really changed. With "modir" stored, typing "modir2" gives "modir",
    // while typing "modir" again gives an empty string and the save replaces no other account.
    const QString replaces = stored && old_name != name ? old_name : QString();
    const QString period = range->currentData().toString();
    const auto saved = W::run_safely(this, [&] {
        // The account goes first, so if it is refused the period is not written either. The period
        // is stored only when it differs from the current one.
        portal_site::save_account(ctx, name, password, portal_site::KIND_MANAGER, {}, LABEL, replaces);
        if (period != portal::manager_range_key(ctx))
            app::services::admin::save_settings(ctx, {{portal::MANAGER_RANGE_KEY, period}});
    });
    if (!saved)
        return;
    // «ارسال به هاست» is locked while publishing is off or no host is set.
    const bool publishing = W::run_safely(this, [this] { return portal::host_enabled(ctx); }).value_or(false);
    // The account is already stored here. If the publishing state cannot be read it counts as off,
    // which changes only the wording of the message.
    W::toast(this,
             publishing ? QStringLiteral("حساب مدیر ذخیره شد. برای اعمال، «ارسال به هاست» را بزنید.")
                        : QStringLiteral("حساب مدیر ذخیره شد. تا هاست تنظیم و انتشار روشن نشود، به هاست نمی‌رود."),
             2600, QStringLiteral("success"));
    refresh();
}

void ManagerTab::remove()
{
    const std::optional<QVariantMap> stored = _account();
    if (!stored)
        return;
    // The name comes from storage, not from the box: with "modir" stored and "ali" typed, "modir"
    // is the account named in the question and deleted.
    const QString name = stored->value(QStringLiteral("user")).toString();
    if (!W::confirm(this, QStringLiteral("حساب مدیر «") + W::isolate_whole(name) + QStringLiteral("» حذف شود؟\n\n")
                              + app::services::share::removal_follows(ctx, name, QStringLiteral("مدیر"))))
        return;
    if (!W::run_safely(this, [&] { portal_site::delete_account(ctx, name); }))
        return;
    // refresh() leaves the boxes alone when no account exists, so without these two lines the
    // deleted login would stay on screen.
    user->clear();
    pw->clear();
    W::toast(this, QStringLiteral("حذف شد."), 2600, QStringLiteral("success"));
    refresh();
}

}  // namespace app::ui::pages::cloud_pages
