// The customers tab: its layout, the rows read on a worker and the status line.
#include "app/ui/pages/cloud_pages/portal_tab.h"

#include "app/services/portal/portal.h"
#include "app/services/portal/site/site.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/pages/cloud_pages/internal.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/column_fit.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/safe_call.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::pages::cloud_pages {

namespace portal = app::services::portal;
namespace share = app::services::share;
namespace site = app::services::portal_site;
namespace W = app::ui::widgets;
using app::ui::theme::C;

namespace {

// Shown in place of an empty code or user name. Only the cell's text changes; the row's own value
// stays empty, and the colours and counts test that value.
const QString NONE_TEXT = QStringLiteral("— ندارد —");

// Zero and negative counts give a dash. Others are grouped in the English manner, so 1234 shows as
// 1,234 followed by the Persian word for times.
QString views_text(qint64 views)
{
    if (views <= 0)
        return QStringLiteral("—");
    return QLocale(QLocale::English).toString(views) + QStringLiteral(" بار");
}

// Describes the table's columns. The keys are those `decorate_rows` and the overview put in a row,
// so a key renamed there must be renamed here too. The two row buttons keep the bare `tab`
// pointer, which holds because the table lives inside that tab.
W::Columns portal_columns(PortalTab* tab)
{
    W::Column pick{QStringLiteral("pick"), QString(), QStringLiteral("check"), 36};
    // A tick lives only in the row's own map, where `picked` finds it later. `has_code` is not
    // looked at here, so `picked` has to filter on it.
    pick.on_toggle = [](W::RowMap& row, bool on) { row.insert(QStringLiteral("pick"), on); };

    W::Column name{QStringLiteral("name"), QStringLiteral("نام مشتری"), QStringLiteral("text"), 200};

    W::Column code{QStringLiteral("code"), QStringLiteral("کد ملی"), QStringLiteral("text"), 110};
    code.align = QStringLiteral("center");
    code.fmt = [](const W::RowMap& r) -> QVariant {
        const QString text = r.value(QStringLiteral("code")).toString();
        return text.isEmpty() ? NONE_TEXT : text;
    };
    // The colour follows `has_code` and not the text: a row that shows some code but has
    // `has_code` false is still red.
    code.color = [](const W::RowMap& r) {
        return r.value(QStringLiteral("has_code")).toBool() ? QString() : C()[u"danger"];
    };

    W::Column bills{QStringLiteral("bills_range"), QStringLiteral("بارنامه"), QStringLiteral("int"), 80};

    W::Column user{QStringLiteral("user"), QStringLiteral("نام کاربری"), QStringLiteral("text"), 110};
    user.align = QStringLiteral("center");
    user.latin = true;
    user.fmt = [](const W::RowMap& r) -> QVariant {
        const QString text = r.value(QStringLiteral("user")).toString();
        return text.isEmpty() ? NONE_TEXT : text;
    };
    user.color = [](const W::RowMap& r) {
        return r.value(QStringLiteral("user")).toString().isEmpty() ? C()[u"warning"] : QString();
    };

    W::Column state{QStringLiteral("sync_label"), QStringLiteral("وضعیت"), QStringLiteral("text"), 150};
    state.align = QStringLiteral("center");
    // The colour is worked out from the label's wording, so a label reworded in `sync_label` has
    // to be checked against `sync_colour`.
    state.color = [](const W::RowMap& r) { return C()[sync_colour(r.value(QStringLiteral("sync_label")).toString())]; };

    W::Column phone{QStringLiteral("phone"), QStringLiteral("شماره تماس"), QStringLiteral("text"), 118};
    phone.align = QStringLiteral("center");
    phone.fmt = [](const W::RowMap& r) -> QVariant {
        const QString text = r.value(QStringLiteral("phone")).toString();
        return text.isEmpty() ? QStringLiteral("— ثبت نشده —") : text;
    };
    phone.color = [](const W::RowMap& r) {
        return r.value(QStringLiteral("phone")).toString().isEmpty() ? C()[u"warning"] : QString();
    };

    W::Column views{QStringLiteral("views_label"), QStringLiteral("بازدید"), QStringLiteral("text"), 86};
    views.align = QStringLiteral("center");
    // Tests the number under `views`, not the label beside it, which is already formatted text.
    views.color = [](const W::RowMap& r) {
        return r.value(QStringLiteral("views")).toLongLong() > 0 ? C()[u"primary"] : C()[u"muted"];
    };

    W::Column actions{QStringLiteral("_row_actions"), QString(), QStringLiteral("buttons"), 128};
    // Each button hands over its own row, so the action works on the row that was clicked and does
    // not ask for the table's current one.
    actions.buttons = {
        W::ButtonEntry{QStringLiteral("users"), QStringLiteral("نام کاربری و رمز مشتری"),
                       [tab](W::RowMap& r) { tab->open_account(r.to_map()); }},
        W::ButtonEntry{QStringLiteral("phone"), QStringLiteral("شماره تماس مشتری"),
                       [tab](W::RowMap& r) { tab->edit_phone(r.to_map()); }},
    };
    return {pick, name, code, bills, user, state, phone, views, actions};
}

}  // namespace

// Picks the theme colour for a label made by `sync_label`. The two exact texts must be tested
// before the searches below, which look only for a phrase inside the label and could match them as
// well.
QString sync_colour(const QString& label)
{
    // A row that asks for something to be done is a warning, whatever else
    // it says of the host.
    if (label == OLD_PASSWORD_ROW_TEXT || label == UNCHECKED_ROW_TEXT)
        return QStringLiteral("warning");
    // A search and not a comparison, because the label carries the time of the last good publish
    // in brackets.
    if (label.contains(QStringLiteral("روی هاست")))
        return QStringLiteral("success");
    if (label.contains(QStringLiteral("ناموفق")))
        return QStringLiteral("danger");
    // What is left asks for a step by the user, such as a missing code, account or password, or a
    // package not sent yet.
    return QStringLiteral("warning");
}

// Gives the one label that fits a row; the first test that matches wins. What keeps a customer
// from having a report at all (code, account, password) comes before what the host is known to
// hold. `package_stands` speaks of this account's own package, `status` of the site as a whole,
// and both are needed for the success label.
QString sync_label(const QVariantMap& row, const std::optional<QVariantMap>& account, const QVariantMap& status,
                   bool package_stands)
{
    if (!row.value(QStringLiteral("has_code")).toBool())
        return QStringLiteral("کد ملی ندارد");
    if (!account)
        return QStringLiteral("حساب ندارد");
    // A password that cannot be read here leaves the report the host holds
    // as it is, opening with the password it was sealed with.
    if (account->value(QStringLiteral("password")).toString().isEmpty()) {
        // Comes before the site's state, so an account with an unreadable password gets this text
        // even when the last publish failed.
        if (package_stands)
            return OLD_PASSWORD_ROW_TEXT;
        return account->value(QStringLiteral("password_lost")).toBool() ? LOST_PASSWORD_ROW_TEXT
                                                                         : QStringLiteral("رمز ندارد");
    }
    // Switching publishing off takes nothing off the host: the row tells what
    // the last publish left there all the same.
    QString state = status.value(QStringLiteral("state")).toString();
    // With publishing off and a `page_state` of "ok", a customer whose package stands is still
    // labelled as on the host, with the time of the last good publish.
    if (state == QLatin1String("off"))
        state = status.value(QStringLiteral("page_state")).toString();
    // A failed publish outranks a package that stands: the row tells of the failure although an
    // earlier report may still open.
    if (state == QLatin1String("failed"))
        return QStringLiteral("ارسال ناموفق");
    // The page is the site's, the package each account's own: an account
    // made or renamed since the last publish has none there yet.
    if (state == QLatin1String("ok") && package_stands)
        return QStringLiteral("روی هاست (%1)").arg(status.value(QStringLiteral("last_ok")).toString());
    // No contact since this place was saved again: this computer's upload
    // state lists the package there all the same.
    if (package_stands)
        return UNCHECKED_ROW_TEXT;
    // Reached only when no package stands. That includes a site state of "ok" for an account the
    // last publish did not carry.
    return QStringLiteral("هنوز فرستاده نشده");
}

// Adds to each overview row what the table and the status line need: the tick, the user name, the
// status label and the visits. It works on its own copy of the rows and keeps their order and
// number; a customer without an account gets an empty user name.
QList<QVariantMap> decorate_rows(QList<QVariantMap> rows, const QVariantMap& status,
                                 const QList<QVariantMap>& accounts, const QVariantMap& views,
                                 const QSet<QString>& standing)
{
    // Accounts are indexed by trimmed code so that each row needs one lookup. If two accounts
    // share a code, the later one in the list wins.
    QHash<QString, QVariantMap> by_code;
    for (const QVariantMap& account : accounts) {
        const QString code = account.value(QStringLiteral("code")).toString().trimmed();
        // An account with an empty code is left out; otherwise it would be matched to every
        // customer without a code.
        if (!code.isEmpty())
            by_code.insert(code, account);
    }
    for (QVariantMap& row : rows) {
        // Visits are filed under the customer key, while accounts are matched by code, so the two
        // lookups use different keys.
        const QString key = portal::customer_key(row);
        const QString code = row.value(QStringLiteral("code")).toString().trimmed();
        const auto found = by_code.constFind(code);
        const std::optional<QVariantMap> account =
            found == by_code.constEnd() ? std::nullopt : std::optional<QVariantMap>(*found);
        const QString user = account ? account->value(QStringLiteral("user")).toString() : QString();
        // Every customer with a code starts ticked. As rows are decorated anew on each read, a
        // refresh also drops the ticks the user had changed.
        row.insert(QStringLiteral("pick"), row.value(QStringLiteral("has_code")).toBool());
        row.insert(QStringLiteral("user"), user);
        // `standing` is searched by user name, so an account renamed since the last publish is not
        // found under its new name. Without an account the search is skipped, since the name would
        // be empty.
        row.insert(QStringLiteral("sync_label"), sync_label(row, account, status, account && standing.contains(user)));
        // A key with no entry gives an empty map and so 0; a negative count is stored as 0 too,
        // which keeps the total in the status line from shrinking.
        const qint64 count = views.value(key).toMap().value(QStringLiteral("count")).toLongLong();
        row.insert(QStringLiteral("views"), qMax<qint64>(0, count));
        row.insert(QStringLiteral("views_label"), views_text(count));
    }
    return rows;
}

// Builds the rich text of the status line in two parts: `first` tells the state of the page, with
// any contact error and what is still held on the host added on new lines, and `second` gives the
// counts in small muted type. It reads only its arguments and the theme, so the same input gives
// the same text under one theme.
QString status_html(const QString& reason, const QVariantMap& status, const QList<QVariantMap>& rows,
                    const share::OnHost& on_host)
{
    // `text` goes in as markup, so callers must escape whatever comes from settings or the host.
    // Both values are given to one `arg` call, which keeps a percent sign followed by a digit
    // inside `text` from being taken for a place marker.
    const auto coloured = [](const QString& colour, const QString& text) {
        return QStringLiteral("<span style='color:%1'>● %2</span>").arg(C()[colour], text);
    };
    const QString state = status.value(QStringLiteral("state")).toString();
    QString first;
    // A reason not to publish outranks the recorded state: even with a state of "ok" the line
    // opens with the reason.
    if (!reason.isEmpty()) {
        first = coloured(QStringLiteral("warning"), _rich(reason));
    } else if (state == QLatin1String("ok")) {
        first = coloured(QStringLiteral("success"),
                         QStringLiteral("صفحه روی هاست به‌روز است (%1).")
                             .arg(_esc_html(status.value(QStringLiteral("last_ok")).toString())));
    } else if (state == QLatin1String("failed")) {
        first = coloured(QStringLiteral("danger"), QStringLiteral("آخرین ارسال ناموفق بود."))
                + QStringLiteral(" <span style='font-size:8.5pt'>")
                + _rich_reply(status.value(QStringLiteral("error")).toString()) + QStringLiteral("</span>");
    } else if (on_host.page || on_host.packages > 0) {
        // Nothing is recorded of this place since it was saved (again), but
        // this computer put the site there: what stands is not known.
        first = coloured(QStringLiteral("warning"), QStringLiteral("وضعیت صفحه روی این هاست هنوز بررسی نشده."))
                + QStringLiteral(" این رایانه پیش‌تر صفحه را اینجا گذاشته است؛ با «ارسال به هاست» به‌روز و بررسی "
                                 "می‌شود.");
    } else {
        first = coloured(QStringLiteral("warning"), QStringLiteral("هنوز چیزی روی هاست نرفته."))
                + QStringLiteral(" دکمه «ارسال به هاست» را بزنید.");
    }
    // A contact after the publish that failed (a connection test) is told
    // apart: the page the publish left stands.
    const QString contact_error = status.value(QStringLiteral("contact_error")).toString();
    // Added beneath whichever state was chosen above, so a page that is up to date can stand
    // together with a failed contact.
    if (!contact_error.isEmpty())
        first += QStringLiteral("<br>")
                 + coloured(QStringLiteral("danger"), QStringLiteral("آخرین تماس با هاست ناموفق بود."))
                 + QStringLiteral(" <span style='font-size:8.5pt'>") + _rich_reply(contact_error)
                 + QStringLiteral("</span>");
    // Customers without a code are not counted as lacking a user name, since an account is matched
    // by code. With 10 customers, 2 without a code and 5 with a user name, `no_user` is 3.
    qint64 no_user = 0;
    qint64 total_views = 0;
    for (const QVariantMap& row : rows) {
        if (row.value(QStringLiteral("has_code")).toBool() && row.value(QStringLiteral("user")).toString().isEmpty())
            ++no_user;
        total_views += row.value(QStringLiteral("views")).toLongLong();
    }
    // The parts are parted by the Persian comma: a middle dot between Persian
    // digits reads as a zero.
    QString second = QStringLiteral("%1 مشتری، %2 حساب آماده، یک صفحه و یک آدرس برای همه")
                         .arg(rows.size())
                         .arg(status.value(QStringLiteral("ready")).toLongLong());
    // The two optional counts are left out at zero, so the line does not report that nothing is
    // missing or that nobody has visited.
    if (no_user > 0)
        second += QStringLiteral("، %1 مشتری هنوز نام کاربری ندارند").arg(no_user);
    if (total_views > 0)
        second += QStringLiteral("، %1 بازدید").arg(QLocale(QLocale::English).toString(total_views));
    // Neither switching publishing off nor removing an account takes anything
    // off the host: what stays there is said until a publish takes it down.
    const bool host_on = status.value(QStringLiteral("host_on")).toBool();
    // Collects the sentences about what stays on the host. The first two cases exclude each other
    // by `host_on`; the sentences on places out of reach are added in either case, and a space is
    // put in only when something already stands before them.
    QString held;
    if (!host_on && on_host.packages > 0)
        held = QStringLiteral("صفحه و گزارش %1 حساب هنوز روی هاست است و با نام کاربری و رمز هر حساب باز می‌شود؛ خاموش "
                              "کردن انتشار چیزی را از روی هاست برنمی‌دارد.")
                   .arg(on_host.packages);
    else if (host_on && share::to_take_down(on_host) > 0)
        held = _esc_html(share::to_take_down_texts(on_host).join(u' '))
               + QStringLiteral(" با «ارسال به هاست» از روی هاست برداشته می‌شود.");
    // Where the saved login does not reach, a publish takes nothing down. The
    // place is named from the user's settings: escaped, whatever it holds.
    for (const QString& sentence : share::out_of_reach_texts(on_host))
        held += (held.isEmpty() ? QString() : QStringLiteral(" ")) + _esc_html(sentence);
    // Reports of accounts whose password cannot be read here are told apart:
    // they go only when the user says so at the publish.
    if (host_on && on_host.unreadable > 0)
        held += (held.isEmpty() ? QString() : QStringLiteral(" "))
                + share::UNREADABLE_ON_HOST_TEXT.arg(on_host.unreadable);
    // One warning holds all the sentences, and no blank line appears when there are none.
    if (!held.isEmpty())
        first += QStringLiteral("<br>") + coloured(QStringLiteral("warning"), held);
    // This `arg` applies only to the span's opening text, not to `first` or `second`, so percent
    // signs in a host's reply or a setting are left alone.
    return first + QStringLiteral("<br><span style='font-size:8.5pt;color:%1'>").arg(C()[u"muted"])
           + second + QStringLiteral("</span>");
}

// Lays out the status card and the customer list and connects the buttons, but reads nothing: the
// table and the status stay empty until `refresh` is called and its result reaches `_show`.
PortalTab::PortalTab(app::services::base::Context& context, QWidget* main_window, QWidget* parent)
    : W::Page(parent), ctx(context), main(main_window)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(10);

    auto* top = new W::Card();
    auto* row = new QHBoxLayout;
    status = W::label(QString(), {}, true);
    // Set outright, because `status_html` always returns markup and Qt would otherwise guess the
    // format from the text.
    status->setTextFormat(Qt::RichText);
    row->addWidget(status, 1);
    btn_settings = W::button(QStringLiteral("تنظیمات"), QStringLiteral("settings"), QStringLiteral("Ghost"),
                             [this] { open_settings(); },
                             QStringLiteral("بازه گزارش، قالب‌ها، ستون‌ها، ساخت خودکار و بایگانی"));
    btn_folder = W::button(QStringLiteral("پوشه فایل‌ها"), QStringLiteral("folder"), QStringLiteral("Ghost"),
                           [this] { open_output_folder(); },
                           QStringLiteral("بازکردن پوشه‌ای که فایل‌ها روی این رایانه ساخته می‌شوند"));
    btn_refresh = W::button(QStringLiteral("به‌روزرسانی"), QStringLiteral("refresh"), QStringLiteral("Ghost"),
                            [this] { renew_visits(); });
    row->addWidget(btn_settings);
    row->addWidget(btn_folder);
    row->addWidget(btn_refresh);
    top->add(row);
    banner = top->add(new W::Banner());
    // Stays hidden until `_show` finds customers without a code.
    banner->setVisible(false);
    root->addWidget(top);

    // The list is made where it stays (see `widgets::Page`).
    auto* list = new W::Card(QStringLiteral("مشتریان"),
                             QStringLiteral("گیرندگان بار بر اساس کد ملی ثبت‌شده در بارنامه‌ها"), this);
    root->addWidget(list, 1);
    table = list->add(new W::DataTable(portal_columns(this), list));
    // The name and the status narrow, the status ending in «…» with its
    // whole text as the cell's tip, so the buttons the status may ask for
    // stay in view.
    W::give_way(table, {QStringLiteral("name"), QStringLiteral("sync_label")});
    // Activating a row does the same as its account button.
    connect(table, &W::DataTable::activated_row, this, [this](const QVariantMap& r) { open_account(r); });
    auto* buttons = new QHBoxLayout;
    btn_all = W::button(QStringLiteral("انتخاب همه"), QStringLiteral("check"), QStringLiteral("Ghost"),
                        [this] { pick_all(true); });
    btn_none = W::button(QStringLiteral("هیچ‌کدام"), QStringLiteral("close"), QStringLiteral("Ghost"),
                         [this] { pick_all(false); });
    btn_sms = W::button(QStringLiteral("ارسال لینک با پیامک"), QStringLiteral("phone"), QStringLiteral("Ghost"),
                        [this] { send_links(); });
    btn_copy = W::button(QStringLiteral("کپی آدرس صفحه"), QStringLiteral("copy"), QStringLiteral("Ghost"),
                         [this] { copy_site_link(); });
    btn_send = W::button(QStringLiteral("ارسال به هاست"), QStringLiteral("upload"), QStringLiteral("Success"),
                         [this] { publish(); },
                         QStringLiteral("ساخت صفحه، ارسال روی هاست، و بررسی اینکه واقعا باز می‌شود"));
    buttons->addWidget(btn_all);
    buttons->addWidget(btn_none);
    buttons->addStretch(1);
    buttons->addWidget(btn_sms);
    buttons->addWidget(btn_copy);
    buttons->addWidget(btn_send);
    list->add(buttons);

    // What needs a right the user lacks stays visibly locked; the services
    // check again.
    const bool edit = ctx.can(QStringLiteral("settings.edit"));
    btn_settings->setEnabled(edit);
    // Locked until the first read is shown: `_show` then sets it from `can_publish`, and does so
    // again after each refresh.
    btn_send->setEnabled(false);
}

// Reads everything on a worker under a veil over the table and shows the result when it lands. The
// service is copied into the work, but the context is captured by reference and must outlive the
// read.
void PortalTab::refresh()
{
    const ShareService service = _share();
    // Calls may overlap, and each takes its own ticket. If a second refresh starts before the
    // first has landed, the first result is dropped, so older rows cannot cover newer ones.
    const quint64 ticket = _loads.start();
    W::run_veiled(
        table, QStringLiteral("در حال خواندن مشتریان..."),
        [&context = ctx, service] { return read_portal(context, service, false); },
        [this, ticket](std::optional<QVariantMap> read) {
            // An overtaken read neither touches the widgets nor emits `loaded`; the newer one does
            // both.
            if (!_loads.current(ticket))
                return;
            _loads.landed(ticket);
            // A read that gave nothing is shown as an empty map: no rows and a locked send button.
            // `loaded` is emitted all the same, so listeners are not left waiting.
            _show(read.value_or(QVariantMap{}));
            emit loaded();
        });
}

// Gathers all that the tab shows into one map and touches no widget, which lets it run away from
// the UI thread. `_show` unpacks the map by the same key names, so a key changed here must be
// changed there as well.
QVariantMap read_portal(Context& ctx, const ShareService& service, bool renew)
{
    // Each source is read on its own, so a refused overview still leaves the
    // status line to show.
    QVariantMap read;
    QList<QVariantMap> rows;
    try {
        rows = portal::overview(ctx);
    } catch (const app::services::base::ServiceError& refused) {
        // Only the message is kept; `_show` puts it before the user, as no dialog may be opened
        // from a worker.
        read.insert(QStringLiteral("error"), refused.message());
    }
    const QVariantMap status = service.status(ctx);
    const QString reason = service.why_not(ctx);
    const share::OnHost held = service.on_host(ctx);
    const QList<QVariantMap> accounts = site::accounts(ctx);
    QVariantMap views;
    // Without rows there is nobody to count visits for, so the call is skipped and an empty map
    // goes on.
    if (!rows.isEmpty())
        views = portal::view_counts(ctx, rows, renew);
    QVariantList shown;
    // `rows` is moved from here and must not be read afterwards. The labels have to be made at
    // this point, because `held.standing` is not put in the map and `_show` has no list of
    // packages left to compare with.
    for (const QVariantMap& row : decorate_rows(std::move(rows), status, accounts, views, held.standing))
        shown << row;
    read.insert(QStringLiteral("rows"), shown);
    read.insert(QStringLiteral("status"), status);
    read.insert(QStringLiteral("reason"), reason);
    // The host's numbers are stored one by one as plain values, from which `_show` builds an
    // `OnHost` again for `status_html`.
    read.insert(QStringLiteral("on_host_packages"), held.packages);
    read.insert(QStringLiteral("on_host_unserved"), held.unserved);
    read.insert(QStringLiteral("on_host_unreadable"), held.unreadable);
    read.insert(QStringLiteral("on_host_page"), held.page);
    QVariantList earlier;
    // The places keep their order, which is also the order in which they are handed to the
    // sentences of the status line.
    for (const share::EarlierPlace& place : held.earlier)
        earlier << QVariantMap{{QStringLiteral("place"), place.place},
                               {QStringLiteral("reachable"), place.reachable},
                               {QStringLiteral("packages"), place.packages},
                               {QStringLiteral("unserved"), place.unserved},
                               {QStringLiteral("superseded"), place.superseded}};
    read.insert(QStringLiteral("on_host_earlier"), earlier);
    return read;
}

// Puts a finished read into the widgets. It has to run on the UI thread and bears missing keys:
// each absent value becomes an empty text, zero or false.
void PortalTab::_show(const QVariantMap& read)
{
    const QString error = read.value(QStringLiteral("error")).toString();
    // The message does not end the work: the status, the button and the banner are still set, with
    // whatever rows the map holds.
    if (!error.isEmpty())
        W::error(this, error);
    QList<QVariantMap> rows;
    for (const QVariant& row : read.value(QStringLiteral("rows")).toList())
        rows << row.toMap();
    const QVariantMap st = read.value(QStringLiteral("status")).toMap();
    // The old rows are replaced together with their ticks.
    table->set_rows(rows);
    btn_send->setText(QStringLiteral("ارسال به هاست"));
    btn_send->setEnabled(st.value(QStringLiteral("can_publish")).toBool());
    // `standing` stays empty in this copy, so it serves for the counts and sentences of the status
    // line but not to tell whether one account's package is there.
    share::OnHost held;
    held.packages = read.value(QStringLiteral("on_host_packages")).toInt();
    held.unserved = read.value(QStringLiteral("on_host_unserved")).toInt();
    held.unreadable = read.value(QStringLiteral("on_host_unreadable")).toInt();
    held.page = read.value(QStringLiteral("on_host_page")).toBool();
    for (const QVariant& entry : read.value(QStringLiteral("on_host_earlier")).toList()) {
        const QVariantMap place = entry.toMap();
        // The values are given by position, so their order must follow the fields of
        // `EarlierPlace`; three of them are whole numbers and could be swapped without the
        // compiler noticing.
        held.earlier.append({place.value(QStringLiteral("place")).toString(),
                             place.value(QStringLiteral("reachable")).toBool(),
                             place.value(QStringLiteral("packages")).toInt(),
                             place.value(QStringLiteral("unserved")).toInt(),
                             place.value(QStringLiteral("superseded")).toInt()});
    }
    status->setText(status_html(read.value(QStringLiteral("reason")).toString(), st, rows, held));
    // Counted from the rows just shown, so the banner goes away by itself once a read finds a code
    // for everyone.
    qint64 no_code = 0;
    for (const QVariantMap& row : rows) {
        if (!row.value(QStringLiteral("has_code")).toBool())
            ++no_code;
    }
    if (no_code > 0)
        banner->setText(QStringLiteral("%1 مشتری کد ملی ندارند و گزارش اختصاصی برایشان ساخته نمی‌شود. ستون «کد ملی "
                                       "گیرنده» را در گزارش سامانه بارنامه (EBL) قرار دهید و دوباره بارگذاری کنید.")
                            .arg(no_code));
    banner->setVisible(no_code > 0);
}

// Worked out from the context at each call; the tab keeps no target that could go stale after the
// host settings change.
app::core::cloud::CloudTarget PortalTab::target() { return portal::target_of(ctx); }

// Returns copies of the ticked rows in the table's order. `has_code` is tested again because a
// tick set by hand does not check it; an empty list means nobody suitable is ticked, and telling
// the user is left to the caller.
QList<QVariantMap> PortalTab::picked() const
{
    QList<QVariantMap> out;
    for (const W::RowMap& row : table->rows()) {
        if (row.value(QStringLiteral("pick")).toBool() && row.value(QStringLiteral("has_code")).toBool())
            out << row.to_map();
    }
    return out;
}

// Gives the selected row as a copy, or tells the user to select one and returns nothing. Callers
// can therefore return quietly on an empty result, without a second message.
std::optional<QVariantMap> PortalTab::current()
{
    const std::optional<W::RowMap> row = table->current();
    if (!row) {
        W::error(this, QStringLiteral("ابتدا یک مشتری را از فهرست انتخاب کنید."));
        return std::nullopt;
    }
    return row->to_map();
}

// Ticks or clears all rows, but a customer without a code stays unticked: of 10 rows with 2
// lacking a code, 8 are ticked.
void PortalTab::pick_all(bool on)
{
    // This is a copy, so the changes show only once `set_rows` hands it back to the table.
    W::Rows rows = table->rows();
    for (W::RowMap& row : rows)
        row.insert(QStringLiteral("pick"), on && row.value(QStringLiteral("has_code")).toBool());
    table->set_rows(std::move(rows));
}

}  // namespace app::ui::pages::cloud_pages
