#include "app/ui/pages/cloud_pages/host_tab.h"

#include "app/core/redact.h"
#include "app/core/secretbox.h"
#include "app/services/portal/portal.h"
#include "app/ui/jobs.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/pages/cloud_pages/internal.h"
#include "app/ui/pages/take_down_question.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/safe_call.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace app::ui::pages::cloud_pages {

namespace W = app::ui::widgets;
namespace portal = app::services::portal;
namespace webhost = app::core::webhost;
using app::services::base::ServiceError;
using app::ui::theme::C;
using webhost::WebHost;

const QString HostTab::NOT_RECORDED = QStringLiteral("(نتیجه ثبت نشد: این تنظیمات هنوز ذخیره نشده‌اند.)");
const QString HostTab::NEWER_KEPT = QStringLiteral("(نتیجه ثبت نشد: نتیجه تازه‌تری از تماس با هاست ثبت شده است.)");
const QString HostTab::TLS_OFF_QUESTION = QStringLiteral(
    "بدون اتصال امن، رمز هاست بی‌رمزگذاری روی اینترنت می‌رود و در مسیر خواندنی است. ادامه می‌دهید؟");
const QString HostTab::ACCEPT_KEY_QUESTION
    = QStringLiteral("این کلید برای همین سرور پذیرفته شود؟");
const QString HostTab::TLS_OFF_BANNER = QStringLiteral("اتصال به هاست رمزگذاری نمی‌شود.");
const QString HostTab::REFUSED_HINT = QStringLiteral(
    "تنظیمات ذخیره شده‌اند ولی هاست آن‌ها را نپذیرفت. نام کاربری و رمز را دوباره از پنل هاست بردارید و «آزمایش "
    "اتصال» را بزنید.");
const QString HostTab::RESEND_HINT = QStringLiteral(
    "هاست اتصال را پذیرفته بود و ارسال پیش از پایان متوقف شد. در تب «اشتراک با مشتریان» یک بار دیگر «ارسال به "
    "هاست» را بزنید تا سایت روی هاست کامل شود.");

namespace {

const QString COUNTER_STOPPED = QStringLiteral("راه‌اندازی آمار بازدید متوقف شد؛ چیزی ثبت نشد.");
const QString FINDING_TITLE = QStringLiteral("پیدا کردن مسیر");
const QString FINDING_STOPPED = webhost::FINDING_STOPPED_TEXT;
const QString REBUILD_TITLE = QStringLiteral("بازسازی کامل");
const QString INCOMPLETE = QStringLiteral("آدرس سرور، نام کاربری و آدرس عمومی را کامل کنید.");
const QString TEST_TITLE = QStringLiteral("آزمایش اتصال");
const QString TEST_STOPPED = QStringLiteral("آزمایش اتصال متوقف شد؛ نتیجه‌ای ثبت نشد.");
const QString COUNTER_TITLE = QStringLiteral("آمار بازدید");
const QString COUNTER_NOT_RECORDED = QStringLiteral(
    "تنظیمات هاست در این میان عوض شد؛ نتیجه راه‌اندازی آمار بازدید ثبت نشد. برای هاستی که الان ذخیره است، دوباره "
    "«راه‌اندازی آمار بازدید» را بزنید.");
// After a stop the work did not hear in time: what is still to come of each work.
const QString TEST_DETACHED = app::ui::jobs::DETACHED_TEXT
                              + QStringLiteral("\n\nنتیجه این آزمایش نه نشان داده می‌شود و نه ثبت؛ وقتی تمام شد، دوباره "
                                               "«آزمایش اتصال» را بزنید.");
// The set-up hears the stop at its next step and ends recording nothing.
const QString COUNTER_DETACHED = app::ui::jobs::DETACHED_TEXT
                                 + QStringLiteral("\n\nاینکه هاست PHP را اجرا می‌کند یا نه، نه نشان داده می‌شود و نه "
                                                  "ثبت؛ وقتی تمام شد، دوباره «راه‌اندازی آمار بازدید» را بزنید.");
const QString FINDING_DETACHED = app::ui::jobs::DETACHED_TEXT
                                 + QStringLiteral("\n\nمسیری که پیدا کند در فرم گذاشته نمی‌شود، و فایل‌های آزمایشی‌اش را "
                                                  "خودش پاک می‌کند.");
const QString REBUILD_DETACHED = app::ui::jobs::DETACHED_TEXT
                                 + QStringLiteral("\n\nنتیجه ارسال، وقتی تمام شود، در تب‌های همین بخش دیده می‌شود.");

// True when a work of the company still runs on its host (from this tab, the
// customers tab or the post-close dialog, one the user was told goes on by
// itself included); the user is told why `work` does not start. The work holds
// the host itself once it runs.
bool host_busy(QWidget* parent, app::services::base::Context& ctx, portal::HostWork work)
{
    const QString busy = portal::host_busy(ctx, work);
    if (busy.isEmpty())
        return false;
    W::error(parent, busy);
    return true;
}

QWidget* host_row(std::initializer_list<QWidget*> items, bool stretch = true)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : items)
        row->addWidget(w);
    if (stretch)
        row->addStretch(1);
    return holder;
}

QWidget* flow_row(std::initializer_list<QWidget*> items)
{
    auto* holder = new QWidget;
    auto* flow = new W::FlowLayout(holder, 0, 8);
    for (QWidget* w : items)
        flow->addWidget(w);
    return holder;
}

// The domain of the built-in server name ("ftp.example.com" → "example.com").
QString domain_of(const QString& server)
{
    const QStringList parts = server.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return parts.size() > 2 ? parts.mid(parts.size() - 2).join(QLatin1Char('.')) : server;
}

// A host failure as one text for a box: the advice of the host client, or the
// lower failure's own words with any secret masked.
QString failure_text(const std::exception& failure)
{
    if (const auto* user_error = dynamic_cast<const app::core::UserError*>(&failure))
        return user_error->message();
    return app::core::redact::mask_secrets(QString::fromUtf8(failure.what()));
}

// Tells a job that ended badly: a late stop as information under `title`, a
// failure as an error. False when it went well.
bool told_failure(QWidget* parent, const app::ui::jobs::Outcome& outcome, const QString& detached,
                  const QString& title)
{
    if (outcome.detached) {
        W::info(parent, detached, title);
        return true;
    }
    if (outcome.error.isEmpty())
        return false;
    W::error(parent, outcome.error);
    return true;
}

app::ui::jobs::RunOptions options_of(const QString& title, const QString& label)
{
    app::ui::jobs::RunOptions options;
    options.title = title;
    options.label = label;
    return options;
}

}  // namespace

HostTab::HostTab(app::services::base::Context& context, QWidget* main_window, QWidget* parent)
    : W::Page(parent), ctx(context), main(main_window)
{
    setLayoutDirection(Qt::RightToLeft);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(14);

    const QString default_server = webhost::DEFAULT_HOST_SERVER();
    const QString default_url = webhost::DEFAULT_HOST_PUBLIC_URL();
    // The hint about the shared server only holds when a server is built in.
    const QString hint = default_server.isEmpty()
                             ? QString()
                             : QStringLiteral("سرور و آدرس عمومی برای همه شرکت‌ها یکی است و از پیش پر شده؛ فقط نام "
                                              "کاربری، رمز و پوشه شرکت مال خودِ این شرکت است");
    // Each part is made where it stays, the card put in its scroll area
    // while empty and the boxes in their cells (see `widgets::Page`).
    auto* columns = new W::ResponsiveRow({}, 400, 14, this);
    lay->addWidget(columns, 1);
    auto* card = new W::Card(QStringLiteral("اتصال به هاست"), hint);
    columns->add(W::scrolled_card(card, 480, columns));
    enabled = card->add(new QCheckBox(QStringLiteral("گزارش‌ها روی هاست اختصاصی منتشر شوند")));
    auto* grid_holder = card->add(new QWidget(card));
    auto* grid = new W::FieldGrid(1);
    grid_holder->setLayout(grid);
    const auto latin = [](QLineEdit* edit, const QString& placeholder) {
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setPlaceholderText(placeholder);
        W::show_latin(edit);
        return edit;
    };
    const QString server_example = default_server.isEmpty() ? QStringLiteral("ftp.example.com") : default_server;
    server = grid->add(QStringLiteral("آدرس سرور FTP"), latin(new QLineEdit(grid->cell()), server_example));
    user = grid->add(QStringLiteral("نام کاربری"),
                     latin(new QLineEdit(grid->cell()), QStringLiteral("نام-شرکت@") + domain_of(server_example)));
    password = grid->add(QStringLiteral("رمز"), new QLineEdit(grid->cell()));
    password->setEchoMode(QLineEdit::Password);
    W::show_latin(password);
    path = grid->add(QStringLiteral("مسیر روی هاست"),
                     latin(new QLineEdit(grid->cell()), webhost::DEFAULT_HOST_BASE_PATH));
    url = grid->add(QStringLiteral("آدرس عمومی همان مسیر"),
                    latin(new QLineEdit(grid->cell()),
                          default_url.isEmpty() ? QStringLiteral("https://reports.example.com") : default_url));
    slug = grid->add(QStringLiteral("پوشه این شرکت"), latin(new QLineEdit(grid->cell()), QStringLiteral("acme")));
    pw_warn = card->add(new W::Banner(QStringLiteral("رمز ذخیره‌شده روی این رایانه خوانده نشد. تا وقتی دوباره واردش "
                                                     "نکنید، اتصال به هاست برقرار نمی‌شود."),
                                      true));
    pw_warn->hide();
    card->add(W::label(QStringLiteral("اگر مسیر را نمی‌دانید، «پیدا کردن خودکار مسیر» را بزنید."),
                       QStringLiteral("CardHint"), true));
    tls = card->add(new QCheckBox(QStringLiteral("اتصال امن (FTPS) — توصیه می‌شود")));
    tls_warn = card->add(new W::Banner(TLS_OFF_BANNER, true));
    tls_warn->hide();
    verify = card->add(new QCheckBox(QStringLiteral("تطبیق نام روی گواهی سرور")));
    verify->setToolTip(QStringLiteral("روی هاست اشتراکی، گواهی FTP معمولا به نام سرور صادر می‌شود نه دامنه شما.\n"
                                      "بدون این تیک، در اولین اتصال نام‌ها و اثر انگشت کلید گواهی نشان داده می‌شود\n"
                                      "و فقط کلیدی که بپذیرید برای این سرور قبول می‌شود."));
    btn_save = W::button(QStringLiteral("ذخیره تنظیمات"), QStringLiteral("save"), QStringLiteral("Success"),
                         [this] { save(); });
    btn_detect = W::button(QStringLiteral("پیدا کردن خودکار مسیر"), QStringLiteral("search"), {},
                           [this] { autodetect(); });
    card->add(flow_row({btn_save, btn_detect}));
    btn_test = W::button(QStringLiteral("آزمایش اتصال"), QStringLiteral("check"), {}, [this] { test(); });
    btn_counter = W::button(QStringLiteral("راه‌اندازی آمار بازدید"), QStringLiteral("chart"), {},
                            [this] { setup_counter(); },
                            QStringLiteral("شمردن اینکه هر مشتری چند بار گزارشش را باز کرده"));
    btn_rebuild = W::button(QStringLiteral("بازسازی کامل روی هاست"), QStringLiteral("refresh"), {},
                            [this] { rebuild(); },
                            QStringLiteral("اگر فایل‌های روی هاست پاک یا جابه‌جا شده‌اند، همه‌چیز از نو ساخته و "
                                           "فرستاده می‌شود"));
    card->add(flow_row({btn_test, btn_counter, btn_rebuild}));
    card->lay->addStretch(1);

    auto* state = new W::Card(QStringLiteral("وضعیت"), {}, columns);
    columns->add(state);
    status = state->add(W::label({}, QStringLiteral("CardHint"), true));
    status->setTextFormat(Qt::RichText);
    state->add(host_row({W::help_link(this, QStringLiteral("host"), QStringLiteral("راهنمای گام‌به‌گام اتصال به هاست"))}));
    state->add(W::hline());
    sample = state->add(W::label({}, QStringLiteral("CardHint"), true));
    sample->setTextFormat(Qt::RichText);
    btn_sample = W::button(QStringLiteral("کپی نمونه آدرس"), QStringLiteral("copy"), QStringLiteral("Ghost"),
                           [this] { _copy(_sample_url, this, QStringLiteral("نمونه آدرس")); });
    btn_sample->hide();
    state->add(host_row({btn_sample}));
    state->lay->addStretch(1);

    connect(tls, &QCheckBox::clicked, this, [this](bool on) { _tls_clicked(on); });
    _can_edit = ctx.can(QStringLiteral("settings.edit"));
    _lock_fields();
}

void HostTab::_lock_fields()
{
    for (QWidget* w : std::initializer_list<QWidget*>{enabled, server, user, password, path, url, slug, tls, verify,
                                                      btn_save, btn_detect, btn_test, btn_counter})
        w->setEnabled(_can_edit);
    btn_rebuild->setEnabled(ctx.can(QStringLiteral("bills.view")));
}

void HostTab::_tls_clicked(bool on)
{
    if (on)
        return;
    if (!W::confirm(this, TLS_OFF_QUESTION, QStringLiteral("اتصال ناامن")))
        tls->setChecked(true);
}

void HostTab::refresh()
{
    auto& db = ctx.db;
    const auto text = [&](const char* key) { return db.get_setting(QString::fromLatin1(key), QString()).toString(); };
    enabled->setChecked(db.get_bool(QStringLiteral("host_enabled"), false));
    const QString stored_server = text("host_server").trimmed();
    const QString shown_server = stored_server.isEmpty() ? webhost::DEFAULT_HOST_SERVER() : stored_server;
    // A port other than the usual one stands after the server name, as it is
    // typed, so that it can be seen and changed.
    const int stored_port = portal::host_port(ctx);
    _shown_port = stored_port != 21 && !shown_server.isEmpty() ? stored_port : 0;
    server->setText(_shown_port ? shown_server + u':' + QString::number(_shown_port) : shown_server);
    user->setText(text("host_user"));
    const QString stored_path = text("host_path").trimmed();
    path->setText(stored_path.isEmpty() ? webhost::DEFAULT_HOST_BASE_PATH : stored_path);
    const QString stored_url = text("host_url").trimmed();
    url->setText(stored_url.isEmpty() ? webhost::DEFAULT_HOST_PUBLIC_URL() : stored_url);
    slug->setText(text("host_slug"));
    const QString stored_password = text("host_password");
    password->setText(app::core::secretbox::decrypt(stored_password));
    _pw_lost = app::core::secretbox::lost(stored_password);
    if (_pw_lost)
        password->setPlaceholderText(QStringLiteral("رمز خوانده نشد — دوباره وارد کنید"));
    tls->setChecked(db.get_bool(QStringLiteral("host_tls"), true));
    verify->setChecked(db.get_bool(QStringLiteral("host_verify"), true));
    _refresh_status();
}

void HostTab::_refresh_status()
{
    pw_warn->setVisible(_pw_lost);
    tls_warn->setVisible(!ctx.db.get_bool(QStringLiteral("host_tls"), true));
    const QVariantMap state = portal::host_state(ctx);
    const QString kind = state.value(QStringLiteral("state")).toString();
    // The last send is the last publish that went well, not a connection test.
    const QString last_ok = _esc_html(state.value(QStringLiteral("last_publish")).toString());
    const QString error = _rich_reply(state.value(QStringLiteral("error")).toString());
    const QString muted = C()[u"muted"];
    QString line;
    // No connection can be made until the password is typed again, whatever
    // the last contact gave: never «متصل», nor a test to press as it is.
    if (_pw_lost && (kind == QLatin1String("ok") || kind == QLatin1String("untested"))) {
        line = QStringLiteral("<span style='color:") + C()[u"warning"]
               + QStringLiteral("'>● تنظیم شده، ولی رمز هاست روی این رایانه خوانده نمی‌شود.</span><br>رمز را دوباره "
                                "وارد کنید و «ذخیره تنظیمات» را بزنید.");
        if (!last_ok.isEmpty())
            line += QStringLiteral("<br><span style='font-size:8.5pt;color:") + muted
                    + QStringLiteral("'>آخرین ارسال موفق: ") + last_ok + QStringLiteral("</span>");
    } else if (kind == QLatin1String("ok")) {
        line = QStringLiteral("<span style='color:") + C()[u"success"] + QStringLiteral("'>● متصل — دستی تنظیم شده.</span>")
               + QStringLiteral("<br>لینک مشتریان از روی همین آدرس ساخته می‌شود.");
        if (!last_ok.isEmpty())
            line += QStringLiteral("<br><span style='font-size:8.5pt;color:") + muted
                    + QStringLiteral("'>آخرین ارسال موفق: ") + last_ok + QStringLiteral("</span>");
    } else if (kind == QLatin1String("failed")) {
        // A publish stopped with files of the site missing got past the login:
        // sending again completes the site.
        const bool incomplete = webhost::is_incomplete_stop(state.value(QStringLiteral("error")).toString());
        line = QStringLiteral("<span style='color:") + C()[u"danger"]
               + QStringLiteral("'>● آخرین تماس با هاست ناموفق بود.</span><br><span style='font-size:8.5pt;color:")
               + muted + QStringLiteral("'>") + error + QStringLiteral("</span><br>")
               + (incomplete ? RESEND_HINT : REFUSED_HINT);
        if (!last_ok.isEmpty())
            line += QStringLiteral("<br><span style='font-size:8.5pt;color:") + muted
                    + QStringLiteral("'>آخرین ارسال موفق: ") + last_ok + QStringLiteral("</span>");
    } else if (kind == QLatin1String("untested")) {
        line = QStringLiteral("<span style='color:") + C()[u"warning"]
               + QStringLiteral("'>● تنظیم شده، ولی هنوز امتحان نشده.</span><br>یک‌بار «آزمایش اتصال» را بزنید تا "
                                "معلوم شود هاست قبولش می‌کند.");
    } else if (kind == QLatin1String("off")) {
        line = QStringLiteral("<span style='color:") + C()[u"warning"]
               + QStringLiteral("'>● تنظیمات کامل است ولی انتشار روی هاست خاموش است.</span>");
    } else {
        line = QStringLiteral("<span style='color:") + muted
               + QStringLiteral("'>● هنوز تنظیم نشده است؛ گزارش‌ها فقط روی همین رایانه ساخته می‌شوند.</span>");
    }
    status->setText(line);

    const std::optional<WebHost> saved = portal::host_of(ctx);
    if (!saved) {
        _sample_url.clear();
        sample->clear();
        sample->setToolTip({});
        btn_sample->hide();
        return;
    }
    _sample_url = saved->url_of();
    sample->setText(QStringLiteral("<b>نمونه آدرس یک مشتری:</b><br>")
                    + _latin_address(_readable_url(_sample_url), QStringLiteral("color:") + muted
                                                                     + QStringLiteral(";font-size:8.5pt")));
    sample->setToolTip(_sample_url);
    btn_sample->show();
}

QVariantMap HostTab::_fields() const
{
    return {{QStringLiteral("server"), server->text()},
            {QStringLiteral("user"), user->text()},
            {QStringLiteral("password"), password->text().trimmed()},
            {QStringLiteral("path"), path->text().isEmpty() ? QStringLiteral("/") : path->text()},
            {QStringLiteral("url"), url->text()},
            {QStringLiteral("slug"), slug->text()},
            {QStringLiteral("port"), _typed_port()},
            {QStringLiteral("tls"), tls->isChecked()},
            {QStringLiteral("verify"), verify->isChecked()},
            {QStringLiteral("enabled"), enabled->isChecked()}};
}

int HostTab::_typed_port() const
{
    const int typed = webhost::split_port(server->text()).second;
    if (typed > 0)
        return typed;
    return _shown_port ? 21 : portal::host_port(ctx);
}

std::optional<WebHost> HostTab::_live_cfg()
{
    const QVariantMap f = _fields();
    WebHost cfg;
    const auto [server_name, typed_port] = webhost::split_port(f.value(QStringLiteral("server")).toString());
    cfg.host = server_name;
    cfg.user = f.value(QStringLiteral("user")).toString().trimmed();
    cfg.password = f.value(QStringLiteral("password")).toString();
    cfg.base_path = f.value(QStringLiteral("path")).toString().trimmed();
    if (cfg.base_path.isEmpty())
        cfg.base_path = QStringLiteral("/");
    cfg.public_url = f.value(QStringLiteral("url")).toString().trimmed();
    cfg.company_slug = f.value(QStringLiteral("slug")).toString().trimmed();
    cfg.use_tls = f.value(QStringLiteral("tls")).toBool();
    cfg.verify_cert = f.value(QStringLiteral("verify")).toBool();
    cfg.port = typed_port > 0 ? typed_port : _typed_port();
    if (const QString problem = webhost::slug_problem(cfg.company_slug); !problem.isEmpty()) {
        W::error(this, problem);
        return std::nullopt;
    }
    cfg.pinned_key = portal::pinned_key(ctx, cfg);
    if (!cfg.configured()) {
        W::error(this, INCOMPLETE);
        return std::nullopt;
    }
    return cfg;
}

void HostTab::save()
{
    const QVariantMap fields = _fields();
    // What this computer put at the place saved until now stays there.
    const app::services::share::OnHost before = app::services::share::held_on_host(ctx);
    if (!W::run_safely(this, [&] { portal::save_host(ctx, fields); }))
        return;
    const app::services::share::OnHost after = app::services::share::held_on_host(ctx);
    if (!before.place.isEmpty() && after.place != before.place && (before.page || before.packages > 0))
        W::info(this,
                QStringLiteral("تنظیمات هاست ذخیره شد.\n\nسایتی که این رایانه پیش‌تر در «%1» گذاشت همان‌جا می‌ماند و "
                               "با نام کاربری و رمز هر حساب باز می‌شود؛ ارسال به جای تازه آن را به‌روز نمی‌کند.")
                    .arg(W::isolate_whole(before.place)),
                QStringLiteral("ذخیره تنظیمات"));
    else
        W::toast(this, QStringLiteral("تنظیمات هاست ذخیره شد."));
    refresh();
}

void HostTab::test()
{
    const std::optional<WebHost> cfg = _live_cfg();
    if (!cfg)
        return;
    if (host_busy(this, ctx, portal::HostWork::Test))
        return;
    // The result is recorded only for these settings while they are the saved
    // ones, and never over a result recorded since the test began.
    portal::HostResultMark mark = portal::mark_host_result(ctx, *cfg);
    // Each host work holds a context of its own: stopped too late, it may
    // outlive this tab and the window's context.
    const std::shared_ptr<app::services::base::Context> worker = ctx.for_worker();
    const WebHost tested = *cfg;
    const app::ui::jobs::Outcome outcome = app::ui::jobs::run(
        this,
        [worker, tested](const app::ui::jobs::Progress&, const app::ui::jobs::Cancelled& cancelled) -> QVariant {
            // A refusal of the right to test passes as the job's error; the
            // host's own failures are the test's outcome. «توقف» reaches the
            // host client, which ends the step it is in.
            try {
                return QVariantMap{{QStringLiteral("ok"), true},
                                   {QStringLiteral("text"),
                                    portal::test_host(*worker, tested, [cancelled] { return cancelled(); })}};
            } catch (const webhost::WebHostError& failure) {
                return QVariantMap{{QStringLiteral("ok"), false},
                                   {QStringLiteral("text"), failure.message()},
                                   {QStringLiteral("stopped"), failure.stopped()},
                                   {QStringLiteral("offered_key"), failure.offered_key()}};
            } catch (const ServiceError&) {
                throw;
            } catch (const std::exception& failure) {
                return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("text"), failure_text(failure)}};
            }
        },
        options_of(TEST_TITLE, QStringLiteral("در حال آزمایش اتصال به هاست...")));
    // A test still running is left to end unseen: its result would be of
    // settings the form may no longer hold.
    if (outcome.detached) {
        W::info(this, TEST_DETACHED, TEST_TITLE);
        return;
    }
    // The user's own stop is no failure of the host; a probe it could not
    // take away is named with its folder.
    if (outcome.stopped) {
        const QVariantMap result = outcome.result.toMap();
        const QString left = result.value(QStringLiteral("stopped")).toBool()
                                 ? QStringLiteral("\n\n") + _shown_report(result.value(QStringLiteral("text")).toString())
                                 : QString();
        W::info(this, TEST_STOPPED + left, TEST_TITLE);
        return;
    }
    if (!outcome.ok()) {
        W::error(this, outcome.error, TEST_TITLE);
        return;
    }
    const QVariantMap result = outcome.result.toMap();
    const bool ok = result.value(QStringLiteral("ok")).toBool();
    const QString text = result.value(QStringLiteral("text")).toString();
    // A certificate for other names with the name check off: its names and
    // key are shown and the key is accepted for this server only when the
    // user says so; the test then runs again with it.
    const QString offered = result.value(QStringLiteral("offered_key")).toString();
    if (!ok && !offered.isEmpty() && _can_edit) {
        if (W::confirm(this, text + QStringLiteral("\n\n") + ACCEPT_KEY_QUESTION, QStringLiteral("کلید گواهی سرور"))
            && W::run_safely(this, [&] { portal::pin_host_key(ctx, tested, offered); }))
            test();
        return;
    }
    const portal::HostNoted noted = portal::note_host_result(ctx, mark, ok, ok ? QString() : text);
    _refresh_status();
    QString ending;
    if (noted == portal::HostNoted::OtherHost)
        ending = QStringLiteral("\n\n") + NOT_RECORDED;
    else if (noted == portal::HostNoted::Newer)
        ending = QStringLiteral("\n\n") + NEWER_KEPT;
    if (ok)
        W::info(this, _shown_report(text) + ending, QStringLiteral("آزمایش اتصال"));
    else
        W::error(this, QStringLiteral("اتصال برقرار نشد:\n") + _shown_report(text) + ending);
}

void HostTab::autodetect()
{
    const std::optional<WebHost> cfg = _live_cfg();
    if (!cfg || host_busy(this, ctx, portal::HostWork::FindPath))
        return;
    const std::shared_ptr<app::services::base::Context> worker = ctx.for_worker();
    const WebHost typed = *cfg;
    const app::ui::jobs::Outcome outcome = app::ui::jobs::run(
        this,
        [worker, typed](const app::ui::jobs::Progress& progress, const app::ui::jobs::Cancelled& cancelled) -> QVariant {
            const int total = int(webhost::_candidates(typed).size());
            int step = 0;
            // A stop, heard between two folders or during one, lets the path
            // finder delete the probes it has written.
            const auto each = [&](const QString& folder) {
                if (cancelled())
                    throw webhost::WebHostError(FINDING_STOPPED, {}, true);
                progress(++step, total, W::isolate_whole(folder));
            };
            // The host client's advice is a sentence for the user as it is.
            try {
                return portal::find_base_path(*worker, typed, each, [cancelled] { return cancelled(); });
            } catch (const webhost::WebHostError& failure) {
                if (!failure.stopped())
                    throw;
                return QVariantMap{{QStringLiteral("stopped"), true}};
            }
        },
        options_of(FINDING_TITLE, QStringLiteral("در حال پیدا کردن مسیر درست روی هاست...")));
    if (told_failure(this, outcome, FINDING_DETACHED, FINDING_TITLE))
        return;
    const QVariantMap result = outcome.result.toMap();
    if (result.value(QStringLiteral("stopped")).toBool()) {
        W::info(this, FINDING_STOPPED, FINDING_TITLE);
        return;
    }
    const QString found = result.value(QStringLiteral("found")).toString();
    const QString detail = result.value(QStringLiteral("detail")).toString();
    if (found.isEmpty()) {
        W::error(this, detail);
        return;
    }
    path->setText(found);
    W::info(this, detail + QStringLiteral("\n\nحالا «ذخیره تنظیمات» را بزنید."), QStringLiteral("مسیر پیدا شد"));
}

void HostTab::setup_counter()
{
    if (const QString unusable = portal::host_unusable_text(ctx); !unusable.isEmpty()) {
        W::error(this, unusable);
        return;
    }
    if (host_busy(this, ctx, portal::HostWork::Counter))
        return;
    const std::shared_ptr<app::services::base::Context> worker = ctx.for_worker();
    const app::ui::jobs::Outcome outcome = app::ui::jobs::run(
        this,
        [worker](const app::ui::jobs::Progress&, const app::ui::jobs::Cancelled& cancelled) -> QVariant {
            const portal::CounterSetup setup = portal::setup_counter(*worker, [cancelled] { return cancelled(); });
            return QVariantMap{{QStringLiteral("installed"), setup.installed},
                               {QStringLiteral("recorded"), setup.recorded}};
        },
        options_of(COUNTER_TITLE, QStringLiteral("در حال راه‌اندازی آمار بازدید روی هاست...")));
    // A set-up that came to its end before it heard the stop has recorded
    // its answer, which is told as ever.
    if (outcome.stopped && !outcome.detached && !outcome.result.isValid()) {
        W::info(this, COUNTER_STOPPED, COUNTER_TITLE);
        return;
    }
    if (told_failure(this, outcome, COUNTER_DETACHED, COUNTER_TITLE))
        return;
    const QVariantMap answer = outcome.result.toMap();
    // Another host was saved meanwhile: the answer was of a host no longer
    // saved, and nothing of it is kept.
    if (!answer.value(QStringLiteral("recorded")).toBool()) {
        W::info(this, COUNTER_NOT_RECORDED, COUNTER_TITLE);
        refresh();
        return;
    }
    if (answer.value(QStringLiteral("installed")).toBool())
        W::info(this,
                QStringLiteral("آمار بازدید راه افتاد.\n\nاز انتشار بعدی روی هاست به بعد، هر بار که مشتری صفحه گزارشش را "
                               "باز کند شمرده می‌شود، و تعدادش در ستون «بازدید» صفحه اشتراک‌گذاری دیده می‌شود.\n\nهیچ اطلاعاتی از "
                               "بازدیدکننده ذخیره نمی‌شود — فقط یک عدد."),
                COUNTER_TITLE);
    else
        W::info(this,
                QStringLiteral("این هاست PHP را اجرا نمی‌کند، پس شمارنده بازدید نصب نشد.\n\nبقیه کارها (ساخت و ارسال "
                               "گزارش‌ها) مثل همیشه کار می‌کنند. اگر آمار بازدید برایتان مهم است، از شرکت هاستتان "
                               "بخواهید PHP را روشن کند، یا از آمار خود کنترل‌پنل هاست (AWStats) استفاده کنید."),
                COUNTER_TITLE);
    refresh();
}

namespace {

// The publishing road in full behind the runner: a step per file, «توقف» asked
// between files.
app::ui::jobs::Outcome publish_in_full(QWidget* parent, app::services::base::Context& ctx,
                                       app::services::share::Unreadable unreadable)
{
    const std::shared_ptr<app::services::base::Context> worker = ctx.for_worker();
    const auto publish = _share().publish_now;
    return app::ui::jobs::run(
        parent,
        [worker, publish, unreadable](const app::ui::jobs::Progress& progress,
                                      const app::ui::jobs::Cancelled& cancelled) -> QVariant {
            return publish(*worker, _shown_progress(progress), true, 30, true, [cancelled] { return cancelled(); },
                           unreadable);
        },
        options_of(REBUILD_TITLE, QStringLiteral("بازسازی کامل روی هاست...")));
}

}  // namespace

void HostTab::rebuild()
{
    if (const QString unusable = portal::host_unusable_text(ctx); !unusable.isEmpty()) {
        W::error(this, unusable);
        return;
    }
    if (host_busy(this, ctx, portal::HostWork::Publish))
        return;
    if (!W::confirm(this,
                    QStringLiteral("همه گزارش‌های مشتریان از نو ساخته و کامل روی هاست فرستاده شوند؟\n\nاین کار وقتی "
                                   "لازم است که فایل‌های روی هاست پاک یا جابه‌جا شده‌اند.\nبسته به تعداد مشتریان ممکن "
                                   "است چند دقیقه طول بکشد."),
                    REBUILD_TITLE))
        return;
    _rebuild_now();
}

void HostTab::_rebuild_now()
{
    const auto unreadable = app::ui::pages::ask_take_down(this, ctx, REBUILD_TITLE);
    if (!unreadable)
        return;
    // What the saved folder's upload state holds before the publish, for what
    // its box then says was taken down.
    const app::services::share::OnHost before = _held_on_host(ctx);
    const app::ui::jobs::Outcome outcome = publish_in_full(this, ctx, *unreadable);
    if (told_failure(this, outcome, REBUILD_DETACHED, REBUILD_TITLE))
        return;
    _show_rebuild(outcome.result.toMap(), before, *unreadable);
}

bool HostTab::_offer_found_path(const QVariantMap& result)
{
    const QString found = result.value(QStringLiteral("suggested_path")).toString();
    if (found.isEmpty() || !_can_edit)
        return false;
    const std::optional<WebHost> saved = portal::host_of(ctx);
    const QString current = saved ? saved->base_path : path->text().trimmed();
    if (!W::confirm(this, QStringLiteral("آدرس عمومی صفحه را از پوشه «%1» می‌خواند، نه «%2». «مسیر روی هاست» عوض شود "
                                         "و همه فایل‌ها دوباره فرستاده شوند؟")
                              .arg(found, current),
                    QStringLiteral("مسیر روی هاست")))
        return false;
    if (!W::run_safely(this, [&] { portal::save_host(ctx, {{QStringLiteral("path"), found}}); }))
        return true;
    refresh();
    _rebuild_now();
    return true;
}

void HostTab::_show_rebuild(const QVariantMap& result, const app::services::share::OnHost& before,
                            app::services::share::Unreadable unreadable)
{
    // The user's own stop: the host as it was, or the new page in place with
    // its read-back stopped, which the status then tells.
    if (result.value(QStringLiteral("stopped")).toBool()) {
        _refresh_status();
        W::info(this, result.value(QStringLiteral("error")).toString(), REBUILD_TITLE);
        return;
    }
    if (!result.value(QStringLiteral("ok")).toBool()) {
        if (_offer_found_path(result))
            return;
        const QString error = result.value(QStringLiteral("error")).toString();
        _refresh_status();
        W::error(this, QStringLiteral("بازسازی کامل نشد:\n\n") + (error.isEmpty() ? QStringLiteral("علت نامشخص") : error));
        return;
    }
    // Said as the customers tab says it: a page with no account is the
    // rebuild that took down the reports of accounts no longer served.
    const app::services::share::OnHost after = _held_on_host(ctx);
    QString message = app::services::share::published_text(
        result.value(QStringLiteral("accounts"), 0).toLongLong(), after.unreadable,
        QStringLiteral("%1 از نو ساخته و کامل فرستاده شد، و از روی اینترنت هم بررسی شد که باز می‌شود."));
    const qint64 removed = result.value(QStringLiteral("removed"), 0).toLongLong();
    if (removed != 0)
        message += QStringLiteral("\n") + QString::number(removed) + QStringLiteral(" فایل جامانده پاک شد.");
    if (const QString taken = app::services::share::taken_down_text(before, after, unreadable); !taken.isEmpty())
        message += QStringLiteral("\n") + taken;
    message += _skipped_text(result.value(QStringLiteral("skipped")), 6);
    W::info(this, message, REBUILD_TITLE);
    refresh();
}

}  // namespace app::ui::pages::cloud_pages
