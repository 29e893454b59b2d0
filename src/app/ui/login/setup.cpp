// The first-company set-up wizard: data folder, company details, commission
// shares and the system administrator.
#include "app/config.h"
#include "app/core/datastore.h"
#include "app/core/db/files.h"
#include "app/core/log.h"
#include "app/services/admin/admin.h"
#include "app/ui/icons/icons.h"
#include "app/ui/login/login.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::login {

namespace W = app::ui::widgets;
namespace admin = app::services::admin;
namespace datastore = app::core::datastore;

namespace {

QWidget* page(const QString& title, QVBoxLayout*& lay)
{
    auto* widget = new QWidget;
    lay = new QVBoxLayout(widget);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(title);
    heading->setStyleSheet(QStringLiteral("font-size:18pt;font-weight:900;"));
    lay->addWidget(heading);
    return widget;
}

QDoubleSpinBox* percent(double value)
{
    auto* spin = new QDoubleSpinBox;
    spin->setRange(0, 100);
    spin->setDecimals(2);
    spin->setSuffix(QStringLiteral(" ٪"));
    spin->setValue(value);
    return spin;
}

QVariant text_or_null(const QLineEdit* edit)
{
    const QString text = app::services::base::trimmed_text(edit->text());
    return text.isEmpty() ? QVariant() : QVariant(text);
}

}  // namespace

SetupWizard::SetupWizard()
{
    // The window system adds the program's name after the title.
    setWindowTitle(QStringLiteral("راه‌اندازی شرکت"));
    setWindowIcon(icons::app_icon());
    setLayoutDirection(Qt::RightToLeft);
    resize(1000, 640);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    brand = new BrandPanel(QStringLiteral("راه‌اندازی در چهار گام ساده"),
                           {QStringLiteral("گام ۱: محل ذخیره اطلاعات"), QStringLiteral("گام ۲: اطلاعات شرکت"),
                            QStringLiteral("گام ۳: تنظیمات کمیسیون"), QStringLiteral("گام ۴: تعریف مدیر سیستم")});
    // Narrower than the login's panel at the least: on a narrow screen the
    // last step's buttons, «ایجاد شرکت و شروع» among them, need the room.
    brand->setMinimumWidth(330);
    root->addWidget(brand, 4);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("SurfacePane"));
    auto* body_lay = new QVBoxLayout(body);
    body_lay->setContentsMargins(44, 36, 44, 26);
    step_lbl = W::label({}, QStringLiteral("Muted"));
    body_lay->addWidget(step_lbl);
    stack = new QStackedWidget;
    // Below its usual height a step scrolls, rather than making the window
    // taller than the screen.
    body_lay->addWidget(W::scrolled(stack), 1);
    root->addWidget(body, 6);

    // The steps' sentences wrap: on a narrow screen a step is narrower than they are.
    QVBoxLayout* lay = nullptr;

    // Page 1: data folder.
    QWidget* p1 = page(QStringLiteral("محل ذخیره اطلاعات"), lay);
    lay->addWidget(W::label(QStringLiteral("اطلاعات شرکت شما در این پوشه ذخیره می‌شود؛ محل پیش‌فرض، پوشه برنامه در "
                                           "پوشه خانگی شماست. اگر دیسک این رایانه خراب شود یا سیستم‌عامل از نو نصب "
                                           "شود، اطلاعات آن از بین می‌رود؛ می‌توانید پوشه‌ای روی دیسک دیگر، یک حافظه "
                                           "جانبی یا یک پوشه اشتراکی شبکه انتخاب کنید."),
                            QStringLiteral("Muted"), true));
    loc_lbl = W::label({}, QStringLiteral("CardHint"), true);
    loc_lbl->setTextFormat(Qt::RichText);
    lay->addWidget(loc_lbl);
    // A path is read left to right, whatever its folders are called; it can be
    // selected and copied, and a long one scrolls instead of wrapping.
    loc_path = new QLineEdit;
    loc_path->setReadOnly(true);
    loc_path->setLayoutDirection(Qt::LeftToRight);
    loc_path->setFocusPolicy(Qt::ClickFocus);
    // Typed back as it reads: Latin digits, as every other path of the program.
    W::show_latin(loc_path);
    lay->addWidget(loc_path);
    // The two buttons go one under the other where the step is narrow.
    auto* folder_row = new W::FlowLayout(nullptr, 0, 6);
    folder_row->addWidget(W::button(QStringLiteral("انتخاب پوشه دیگر"), QStringLiteral("folder"),
                                    QStringLiteral("Primary"), [this] { pick_data_folder(); }));
    folder_row->addWidget(W::button(QStringLiteral("استفاده از محل پیش‌فرض"), QStringLiteral("refresh"), {},
                                    [this] { use_default_folder(); }));
    lay->addLayout(folder_row);
    lay->addWidget(new W::Banner(QStringLiteral("اگر قبلا از ولکورین استفاده کرده‌اید و اطلاعاتتان در پوشه دیگری است (دیسک "
                                                "دیگر، حافظه جانبی یا پوشه شبکه)، همان پوشه را انتخاب کنید تا به اطلاعات "
                                                "قبلی وصل شوید.")));
    lay->addStretch(1);
    stack->addWidget(p1);

    // Page 2: company details.
    QWidget* p2 = page(QStringLiteral("اطلاعات شرکت"), lay);
    lay->addWidget(W::label(QStringLiteral("این اطلاعات در سربرگ گزارش‌ها چاپ می‌شود و بعدا از «تنظیمات» قابل تغییر است."),
                            QStringLiteral("Muted"), true));
    auto* company_grid = new W::FieldGrid(2);
    c_name = company_grid->add(QStringLiteral("نام شرکت *"), new QLineEdit, 2);
    c_manager = company_grid->add(QStringLiteral("مدیر عامل"), new QLineEdit);
    c_phone = company_grid->add(QStringLiteral("تلفن"), new QLineEdit);
    c_phone->setLayoutDirection(Qt::LeftToRight);
    c_city = company_grid->add(QStringLiteral("شهر"), new QLineEdit);
    c_econ = company_grid->add(QStringLiteral("کد اقتصادی"), new QLineEdit);
    c_nat = company_grid->add(QStringLiteral("شناسه ملی"), new QLineEdit);
    c_address = company_grid->add(QStringLiteral("آدرس"), new QLineEdit, 2);
    lay->addLayout(company_grid);
    lay->addStretch(1);
    stack->addWidget(p2);
    const QList<QPair<QLineEdit*, const char*>> company_columns {
        {c_name, "name"}, {c_manager, "manager_name"}, {c_phone, "phone"}, {c_city, "city"},
        {c_econ, "economic_code"}, {c_nat, "national_id"}, {c_address, "address"}};
    for (const auto& [edit, column] : company_columns)
        W::fit_to_column(edit, QStringLiteral("company"), QLatin1String(column));

    // Page 3: commission.
    QWidget* p3 = page(QStringLiteral("تنظیمات کمیسیون"), lay);
    lay->addWidget(W::label(QStringLiteral("درصد کمیسیون شرکت و سهم پایانه/عوارض از کرایه حمل. (قابل تغییر در تنظیمات)"),
                            QStringLiteral("Muted"), true));
    p_company = percent(6);
    p_terminal = percent(9);
    auto* share_grid = new W::FieldGrid(2);
    share_grid->add(QStringLiteral("سهم شرکت"), p_company);
    share_grid->add(QStringLiteral("سهم پایانه / عوارض"), p_terminal);
    lay->addLayout(share_grid);
    lay->addStretch(1);
    stack->addWidget(p3);

    // Page 4: system administrator.
    QWidget* p4 = page(QStringLiteral("مدیر سیستم"), lay);
    lay->addWidget(W::label(QStringLiteral("این حساب دسترسی کامل دارد و می‌تواند کاربران دیگر را تعریف کند."),
                            QStringLiteral("Muted"), true));
    a_name = new QLineEdit;
    a_user = new QLineEdit(QStringLiteral("admin"));
    a_pass = new QLineEdit;
    a_pass2 = new QLineEdit;
    for (QLineEdit* edit : {a_user, a_pass, a_pass2})
        edit->setLayoutDirection(Qt::LeftToRight);
    a_pass->setEchoMode(QLineEdit::Password);
    a_pass2->setEchoMode(QLineEdit::Password);
    W::fit_to_column(a_name, QStringLiteral("users"), QStringLiteral("full_name"));
    W::fit_to_column(a_user, QStringLiteral("users"), QStringLiteral("username"));
    auto* admin_grid = new W::FieldGrid(2);
    admin_grid->add(QStringLiteral("نام و نام خانوادگی *"), a_name, 2);
    admin_grid->add(QStringLiteral("نام کاربری (انگلیسی) *"), a_user, 2);
    admin_grid->add(QStringLiteral("کلمه عبور *"), a_pass);
    admin_grid->add(QStringLiteral("تکرار کلمه عبور *"), a_pass2);
    lay->addLayout(admin_grid);
    lay->addWidget(new W::Banner(
        QStringLiteral("کلمه عبور مدیر را در جای امن یادداشت کنید. بازیابی آن فقط توسط پشتیبانی ممکن است.")));
    lay->addStretch(1);
    stack->addWidget(p4);

    auto* nav = new QHBoxLayout;
    // The icons are drawn for the right-to-left window, where the picture of
    // "chevron_right" points left: forward («بعدی») points left, back right.
    btn_back = W::button(QStringLiteral("قبلی"), QStringLiteral("chevron_left"), {}, [this] { back(); });
    nav->addWidget(btn_back);
    nav->addStretch(1);
    nav->addWidget(W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); }));
    btn_next = W::button(QStringLiteral("بعدی"), QStringLiteral("chevron_right"), QStringLiteral("Primary"),
                         [this] { next(); });
    btn_next->setLayoutDirection(Qt::LeftToRight);
    nav->addWidget(btn_next);
    body_lay->addLayout(nav);

    _step_fields = {{},
                    {c_name, c_manager, c_phone, c_city, c_econ, c_nat, c_address},
                    {p_company, p_terminal},
                    {a_name, a_user, a_pass, a_pass2}};
    // Return moves from box to box, and from a step's last box on to the next
    // step; from the administrator's last box only to the button
    // «ایجاد شرکت و شروع»: the company is made by a Return on that alone.
    W::return_keys(this)
        .on(c_address, [this] { next(); })
        .on(p_terminal, [this] { next(); })
        .on(a_pass2, [this] { btn_next->setFocus(Qt::TabFocusReason); });

    update_nav();
    W::fit_dialog(this);
    W::keep_on_screen(this);
}

void SetupWizard::refresh_loc()
{
    const QVariantMap where = datastore::describe();
    const bool custom = where.value(QStringLiteral("custom")).toBool();
    const QString origin = custom ? QStringLiteral("انتخاب‌شده توسط شما") : QStringLiteral("محل پیش‌فرض (در پوشه خانگی شما)");
    const QString colour = theme::C()[custom ? QStringLiteral("success") : QStringLiteral("warning")];
    loc_lbl->setText(QStringLiteral("<span style='color:") + colour + QStringLiteral("'>● ") + origin
                     + QStringLiteral("</span>"));
    loc_path->setText(where.value(QStringLiteral("path")).toString());
    loc_path->setCursorPosition(0);
}

void SetupWizard::pick_data_folder()
{
    const QString folder =
        W::existing_directory(this, QStringLiteral("انتخاب پوشه ذخیره اطلاعات"), config::data_dir());
    if (folder.isEmpty())
        return;
    const bool found = config::has_company_data(folder);
    if (!W::run_safely(this, [&] { datastore::switch_to(folder, false); }))
        return;
    refresh_loc();
    if (found && W::confirm(this, QStringLiteral("در این پوشه اطلاعات ولکورین پیدا شد.\nبه همان اطلاعات وصل شوم و وارد برنامه شوم؟"))) {
        relaunch = true;
        accept();
    }
}

void SetupWizard::use_default_folder()
{
    try {
        datastore::reset_to_default();
    } catch (const std::exception& failure) {
        // The earlier choice stays in use; the location line shows which.
        app::core::log::get(QStringLiteral("app.ui.login")).warning(QString::fromUtf8(failure.what()));
        W::error(this, QStringLiteral("انتخاب قبلی پوشه پاک نشد:\n") + QString::fromUtf8(failure.what()));
    }
    refresh_loc();
}

void SetupWizard::update_nav()
{
    const int i = stack->currentIndex();
    step_lbl->setText(QStringLiteral("گام ") + QString::number(i + 1) + QStringLiteral(" از 4"));
    btn_back->setEnabled(i > 0);
    brand->set_step(i);
    btn_next->setText(i == 3 ? QStringLiteral("ایجاد شرکت و شروع") : QStringLiteral("بعدی"));
    if (i == 0)
        refresh_loc();
    // A step opens with the keyboard in its first field, never on «بعدی»,
    // which a space would press; the folder step, which has none, on «بعدی»
    // as Tab puts it there, so that Return goes on rather than opening the
    // folder chooser.
    if (const QList<QWidget*> fields = _step_fields.value(i); !fields.isEmpty())
        fields.first()->setFocus(Qt::OtherFocusReason);
    else
        btn_next->setFocus(Qt::TabFocusReason);
}

void SetupWizard::back()
{
    stack->setCurrentIndex(std::max(0, stack->currentIndex() - 1));
    update_nav();
}

QVariantMap SetupWizard::_company_map() const
{
    return {{QStringLiteral("name"), app::services::base::trimmed_text(c_name->text())},
            {QStringLiteral("manager_name"), text_or_null(c_manager)},
            {QStringLiteral("phone"), text_or_null(c_phone)},
            {QStringLiteral("city"), text_or_null(c_city)},
            {QStringLiteral("economic_code"), text_or_null(c_econ)},
            {QStringLiteral("national_id"), text_or_null(c_nat)},
            {QStringLiteral("address"), text_or_null(c_address)}};
}

void SetupWizard::next()
{
    const int i = stack->currentIndex();
    if (i == 1 && app::services::base::trimmed_text(c_name->text()).isEmpty()) {
        W::error(this, QStringLiteral("نام شرکت را وارد کنید."));
        c_name->setFocus();
        return;
    }
    if (i < 3) {
        stack->setCurrentIndex(i + 1);
        update_nav();
        return;
    }
    if (a_pass->text() != a_pass2->text()) {
        W::error(this, QStringLiteral("کلمه عبور و تکرار آن یکسان نیستند."));
        return;
    }
    QString path = _created_path;
    std::optional<Database> database;
    if (path.isEmpty()) {
        path = app::core::db::new_company_path();
        auto created = W::run_safely(this, admin::create_company, path, _company_map(), a_user->text(),
                                     a_name->text(), a_pass->text());
        // A failed creation removes its own temporary file; a file already at
        // `path` was never ours to remove.
        if (!created)
            return;
        database = *created;
        // From here on the file exists: a retry finishes this company and never
        // makes a second one.
        _created_path = path;
        _created_user = a_user->text().trimmed().toLower();
    } else {
        database.emplace(path);
    }
    const bool finished = W::run_safely(this, [&] {
                              database->set_setting(QStringLiteral("company_share_pct"), p_company->value());
                              database->set_setting(QStringLiteral("terminal_share_pct"), p_terminal->value());
                              database->write([](app::core::db::Connection& c) {
                                  c.execute(QStringLiteral("UPDATE users SET must_change_password=0"));
                              });
                          }).has_value();
    database->dispose();
    if (!finished)
        return;
    db_path = path;
    admin_username = _created_user;
    accept();
}

}  // namespace app::ui::login
