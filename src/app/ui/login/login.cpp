// The login dialog, the brand panel, the labelled field box and the change of a
// password.
#include "app/ui/login/login.h"

#include "app/config.h"
#include "app/core/db/files.h"
#include "app/core/log.h"
#include "app/services/admin/admin.h"
#include "app/services/autoupdate/autoupdate.h"
#include "app/services/demo/demo.h"
#include "app/ui/icons/icons.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/return_keys.h"
#include "app/ui/widgets/safe_call.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace app::ui::login {

namespace W = app::ui::widgets;
namespace admin = app::services::admin;

namespace {

// The runner lives in a function-local static, built on first use, so it is ready however early
// another unit sets it. The reference returned lets the setter and _exec share the same object.
DialogRunner& runner()
{
    static DialogRunner r;
    return r;
}

}  // namespace

// Replaces the runner for later _exec calls. An empty function brings back the ordinary modal
// exec.
void set_dialog_runner(DialogRunner r)
{
    runner() = std::move(r);
}

// An unset std::function tests false, so without a runner this is a plain exec. The caller sees a
// QDialog result code either way and need not know which path ran.
int _exec(QDialog* dialog)
{
    if (runner())
        return runner()(dialog);
    return dialog->exec();
}

// ---- brand panel and field box

BrandPanel::BrandPanel(const QString& subtitle, const QStringList& bullets)
{
    setMinimumWidth(380);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(40, 44, 40, 36);

    auto* mark = new QLabel;
    mark->setPixmap(icons::brand_mark(118));
    mark->setStyleSheet(QStringLiteral("background:transparent;"));
    lay->addWidget(mark);

    auto* name = new QLabel(config::APP_NAME_FA);
    name->setStyleSheet(QStringLiteral("color:white;font-size:30pt;font-weight:900;background:transparent;"));
    lay->addWidget(name);

    auto* tagline = new QLabel(subtitle.isEmpty() ? config::APP_TAGLINE_FA : subtitle);
    tagline->setWordWrap(true);
    tagline->setStyleSheet(QStringLiteral("color:#C7D2FE;font-size:11pt;background:transparent;"));
    lay->addWidget(tagline);
    lay->addSpacing(26);

    // An empty bullet list means the default selling points. A wizard passes its step names here
    // instead, and set_step then addresses them by position.
    const QStringList rows = !bullets.isEmpty() ? bullets
                                                : QStringList{QStringLiteral("صندوق روزانه هوشمند و تسویه رانندگان"),
                                                              QStringLiteral("دفتر بدهکاران با سررسید و صورت‌حساب"),
                                                              QStringLiteral("هزینه‌ها، حقوق و تقسیم سود شرکا"),
                                                              QStringLiteral("گزارش‌های مدیریتی ماهانه، فصلی و سالانه")};
    for (const QString& text : rows) {
        auto* row = new QHBoxLayout;
        auto* tick = new QLabel;
        tick->setPixmap(icons::pixmap(QStringLiteral("check"), QStringLiteral("#FBBF24"), 18, 2.4));
        tick->setStyleSheet(QStringLiteral("background:transparent;"));
        auto* line = new QLabel(text);
        line->setStyleSheet(QStringLiteral("color:#E0E7FF;font-size:10pt;background:transparent;"));
        row->addWidget(tick);
        row->addWidget(line, 1);
        lay->addLayout(row);
        // Each row adds one entry to both lists, so marks_[i] and lines_[i] belong to the same
        // row. set_step relies on the two staying equally long.
        marks_ << tick;
        lines_ << line;
    }
    // The stretch takes the spare height, which keeps the version at the bottom edge.
    lay->addStretch(1);
    auto* version = new QLabel(QStringLiteral("نسخه ") + config::APP_VERSION);
    version->setStyleSheet(QStringLiteral("color:#8FA3CC;font-size:8.5pt;background:transparent;"));
    lay->addWidget(version);
}

// Rebuilds every row from scratch, so it can be called again for a step forwards or back. With
// four rows and step 1 the states become done, current, later, later. A step at or beyond the row
// count ticks every row, and a negative one leaves them all "later".
void BrandPanel::set_step(int step)
{
    states_.clear();
    for (int i = 0; i < marks_.size(); ++i) {
        const QString state = i < step ? QStringLiteral("done") : i == step ? QStringLiteral("current") : QStringLiteral("later");
        states_ << state;
        if (state == QLatin1String("done"))
            marks_[i]->setPixmap(icons::pixmap(QStringLiteral("check"), QStringLiteral("#FBBF24"), 18, 2.4));
        else if (state == QLatin1String("current"))
            marks_[i]->setPixmap(icons::pixmap(QStringLiteral("chevron_right"), QStringLiteral("#FFFFFF"), 18, 2.6));
        else
            marks_[i]->setPixmap(icons::pixmap(QStringLiteral("chevron_right"), QStringLiteral("#5B6B92"), 18, 2.0));
        // A style sheet is replaced whole, not merged, so each variant has to repeat the size and
        // the transparent background that lets the painted gradient show through.
        lines_[i]->setStyleSheet(state == QLatin1String("current")
                                     ? QStringLiteral("color:#FFFFFF;font-size:10.5pt;font-weight:800;background:transparent;")
                                 : state == QLatin1String("done")
                                     ? QStringLiteral("color:#E0E7FF;font-size:10pt;background:transparent;")
                                     : QStringLiteral("color:#8FA3CC;font-size:10pt;background:transparent;"));
    }
}

// Everything is worked out from the current size, so the picture follows a resize without stored
// geometry. The gradient must be filled first because it covers the whole rectangle, and the
// translucent shapes are blended over it.
void BrandPanel::paintEvent(QPaintEvent*)
{
    const double w = width();
    const double h = height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, QColor(QStringLiteral("#0B1733")));
    gradient.setColorAt(0.6, QColor(QStringLiteral("#17307A")));
    gradient.setColorAt(1, QColor(QStringLiteral("#1D4ED8")));
    p.fillRect(rect(), gradient);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 14));
    // This circle deliberately runs off the panel and is clipped. At 400 by 600 its box starts at
    // (140, 372) and is 440 wide, so it passes both the right and the bottom edge.
    p.drawEllipse(QRectF(0.35 * w, 0.62 * h, 1.1 * w, 1.1 * w));
    p.setBrush(QColor(255, 255, 255, 10));
    // The second circle hangs over the top left corner. At a width of 400 it starts at (-160,
    // -200) and is 360 across, so it reaches to x 200 and y 160.
    p.drawEllipse(QRectF(-0.4 * w, -0.5 * w, 0.9 * w, 0.9 * w));
    p.setBrush(QColor(251, 191, 36, 90));
    // Seven dashes, each as long as the gap after it. At a width of 400 they start at 32 and
    // repeat every 56 with a length of 28, so the last ends at 396, just inside the panel.
    // Changing the count or the factors can push it over the edge.
    for (int i = 0; i < 7; ++i)
        p.drawRoundedRect(QRectF(0.08 * w + i * 0.14 * w, h - 22, 0.07 * w, 5), 2, 2);
}

// The layout is returned without a parent. Adding it to a layout that is installed on a window
// gives both it and the widgets inside their parent, and with that their owner.
QVBoxLayout* _field(const QString& title, QWidget* widget)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(4);
    box->addWidget(W::label(title, QStringLiteral("FieldLabel")));
    box->addWidget(widget);
    return box;
}

QLineEdit* _secret_edit()
{
    auto* edit = new QLineEdit;
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// ---- password change

ChangePasswordDialog::ChangePasswordDialog(Context& context, bool forced) : ctx(context)
{
    setWindowTitle(QStringLiteral("تغییر کلمه عبور"));
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(420);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 22, 24, 20);
    lay->setSpacing(10);
    // The forced flag changes only this banner. Cancel still works in a forced change, and it is
    // the caller that decides what a rejected dialog means.
    if (forced)
        lay->addWidget(new W::Banner(QStringLiteral("برای امنیت حساب، لطفا کلمه عبور موقت خود را تغییر دهید.")));
    old = _secret_edit();
    new_ = _secret_edit();
    rep = _secret_edit();
    // The dialog runs right to left and its children inherit that, so the password boxes are
    // turned back one by one.
    for (QLineEdit* edit : {old, new_, rep})
        edit->setLayoutDirection(Qt::LeftToRight);
    lay->addLayout(_field(QStringLiteral("کلمه عبور فعلی"), old));
    lay->addLayout(_field(QStringLiteral("کلمه عبور جدید (حداقل ۶ کاراکتر)"), new_));
    lay->addLayout(_field(QStringLiteral("تکرار کلمه عبور جدید"), rep));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = W::button(QStringLiteral("انصراف"), {}, {}, [this] { reject(); });
    auto* confirm = W::button(QStringLiteral("ذخیره"), QStringLiteral("save"), QStringLiteral("Primary"), [this] { save(); });
    row->addWidget(cancel);
    row->addWidget(confirm);
    lay->addLayout(row);
    // Return moves from box to box and, in the repeat, saves; Escape cancels.
    W::return_keys(this).on(rep, confirm).keep_default(confirm);
    W::fit_dialog(this);
}

// Closes the dialog only after a successful change. On a mismatch or a failed change it returns
// with the boxes still filled, so the user can correct one entry and try again.
void ChangePasswordDialog::save()
{
    // Compared here first, so a mistyped repeat never reaches the service.
    if (new_->text() != rep->text()) {
        W::error(this, QStringLiteral("کلمه عبور جدید و تکرار آن یکسان نیستند."), QStringLiteral("خطا"));
        return;
    }
    // ctx is a reference kept since construction, so the caller's Context has to outlive this
    // dialog.
    if (!W::run_safely(this, admin::change_password, ctx, old->text(), new_->text()))
        return;
    W::info(this, QStringLiteral("کلمه عبور با موفقیت تغییر کرد."), QStringLiteral("پیام"));
    accept();
}

// ---- login dialog

QString _ready_update_version(const QString& path)
{
    // A failure gives the same empty string as having no update, since the badge is only a hint
    // and must not stop the login window from working.
    try {
        Database database(path);
        database.initialize();
        const QString version = _ready_update_version(database);
        database.dispose();
        return version;
    } catch (...) {
        return {};
    }
}

// Works on a database that is already open, which lets _read_company fetch the users and the
// update in one opening. The caller keeps the job of disposing it.
QString _ready_update_version(Database& database)
{
    try {
        // The update service's own rule, which also drops a stale record.
        Context ctx(database);
        // The Context is built from the database alone, as nobody has logged in yet. A missing
        // "version" entry converts to an empty string, which callers read as no update.
        return app::services::autoupdate::ready(ctx).value(QStringLiteral("version")).toString();
    } catch (...) {
        return {};
    }
}

LoginDialog::LoginDialog()
{
    // The window system adds the program's name after the title.
    setWindowTitle(QStringLiteral("ورود"));
    setWindowIcon(icons::app_icon());
    setLayoutDirection(Qt::RightToLeft);
    resize(960, 600);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("SurfacePane"));
    auto* form = new QVBoxLayout(pane);
    form->setContentsMargins(56, 50, 56, 36);
    form->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("ورود به سامانه"));
    title->setStyleSheet(QStringLiteral("font-size:20pt;font-weight:900;"));
    form->addWidget(title);
    // Wrapped: on a narrow screen the form is narrower than the sentence.
    form->addWidget(W::label(QStringLiteral("برای ادامه، شرکت و حساب کاربری خود را انتخاب کنید."), QStringLiteral("Muted"), true));
    form->addSpacing(10);

    company = new QComboBox;
    company->setEditable(false);
    username = new QComboBox;
    // Editable, so a name that is not in the list can still be typed, for example when the company
    // file could not be read and the list is empty.
    username->setEditable(true);
    username->setLayoutDirection(Qt::LeftToRight);
    username->lineEdit()->setPlaceholderText(QStringLiteral("username"));
    W::show_latin(username);
    // A user name is typed left to right, but the list shows full names, "رضا
    // احمدی (admin)": the list reads right to left, and the line does too
    // whenever it shows a Persian name.
    username->view()->setLayoutDirection(Qt::RightToLeft);
    // The direction follows the text on each change: "admin" reads left to right, while a Persian
    // full name followed by "(admin)" reads right to left.
    connect(username->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        username->lineEdit()->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    });
    username->setToolTip(QStringLiteral("نام کاربری خود را انتخاب کنید؛ فقط کلمه عبور را تایپ می‌کنید"));
    password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setLayoutDirection(Qt::LeftToRight);
    password->setPlaceholderText(QStringLiteral("••••••"));
    // The casts give the braced list one element type. A combo box pointer and a line edit pointer
    // together would not deduce one.
    for (QWidget* input : {static_cast<QWidget*>(company), static_cast<QWidget*>(username),
                           static_cast<QWidget*>(password)})
        W::own_height(input, W::BoxHeight::AtLeast38);
    form->addLayout(_field(QStringLiteral("شرکت"), company));
    form->addLayout(_field(QStringLiteral("نام کاربری"), username));
    form->addLayout(_field(QStringLiteral("کلمه عبور"), password));
    form->addWidget(W::label({}, QStringLiteral("Muted")));

    btn = W::button(QStringLiteral("ورود"), QStringLiteral("key"), QStringLiteral("Primary"), [this] { do_login(); });
    W::own_height(btn, W::OwnHeight::AtLeast44);
    form->addWidget(btn);

    update_badge = new QLabel;
    update_badge->setWordWrap(true);
    update_badge->setStyleSheet(QStringLiteral("background:#FEF3C7;color:#92400E;border:1px solid #F59E0B;"
                                               "border-radius:8px;padding:10px 12px;font-size:11pt;font-weight:800;"));
    update_badge->hide();
    form->addWidget(update_badge);

    problem_note = W::label({}, QStringLiteral("CardHint"), true);
    // The reason is shown literally, so angle brackets in it are not taken as markup.
    problem_note->setTextFormat(Qt::PlainText);
    problem_note->setStyleSheet(QStringLiteral("background:#FEE2E2;color:#991B1B;border:1px solid #F87171;"
                                               "border-radius:8px;padding:10px 12px;"));
    problem_note->hide();
    form->addWidget(problem_note);
    btn_fix = W::button(QStringLiteral("بازگردانی از پشتیبان"), QStringLiteral("backup"), {}, [this] { restore(); });
    btn_fix->hide();
    form->addWidget(btn_fix);

    // The links wrap onto a second line where the window is narrow (a large
    // display scale on a small screen).
    auto* actions = new W::FlowLayout(nullptr, 0, 6);
    const QString ghost = QStringLiteral("Ghost");
    btn_new = W::button(QStringLiteral("ثبت شرکت جدید"), QStringLiteral("plus"), ghost, [this] { new_company(); });
    btn_restore = W::button(QStringLiteral("بازیابی از فایل پشتیبان"), QStringLiteral("backup"), ghost,
                            [this] { restore(); });
    btn_demo = W::button(QStringLiteral("ساخت شرکت نمایشی"), QStringLiteral("sparkle"), ghost, [this] { make_demo(); },
                         QStringLiteral("یک شرکت با اطلاعات ساختگی، برای ارائه به مشتری"));
    btn_forgot = W::button(QStringLiteral("فراموشی رمز مدیر"), QStringLiteral("key"), ghost,
                           [this] { forgot_password(); }, QStringLiteral("بازیابی رمز مدیر سیستم با کد پشتیبانی"));
    // Shown only once a demo builder exists: a link that does nothing would look alive.
    btn_demo->setVisible(has_demo_builder());
    for (QPushButton* action : {btn_new, btn_restore, btn_demo, btn_forgot})
        actions->addWidget(action);
    form->addLayout(actions);
    form->addStretch(1);

    // The stretch factors 4 and 5 share the width, about 427 to 533 at 960 pixels. In a
    // right-to-left dialog the first widget added stands on the right.
    root->addWidget(new BrandPanel, 4);
    // Below its usual height the form scrolls, rather than making the window
    // taller than the screen.
    root->addWidget(W::scrolled(pane), 5);

    // Return in the password field logs in once, and Return in the user name
    // (the box or its line) only moves on to the password.
    W::return_keys(this)
        .on(username, [this] { password->setFocus(Qt::TabFocusReason); })
        .on(password, [this] { do_login(); })
        .keep_default(btn);
    // The user box selects its text whenever it takes the keyboard, so that a
    // typed name replaces the one shown.
    username->installEventFilter(this);
    username->lineEdit()->installEventFilter(this);
    // A user chosen in the open list, by keys or the mouse, is followed by the
    // password; the arrows in the closed box step through the users and leave
    // the focus where it is. The list closes just before its choice is
    // announced.
    username->view()->window()->installEventFilter(this);
    connect(username, &QComboBox::activated, this, [this] {
        // The flag is read and cleared in one go, so one closing of the list moves the focus at
        // most once. An arrow key in the closed box also emits activated, but finds the flag false
        // and the focus stays.
        if (std::exchange(_list_just_closed, false))
            password->setFocus(Qt::OtherFocusReason);
    });

    // Filled before currentIndexChanged is connected, because adding the items and picking one
    // changes the index and each change would open a company file. The explicit _refresh_company
    // after the connection then reads the chosen company once.
    load_companies();
    connect(company, &QComboBox::currentIndexChanged, this, [this] { _refresh_company(); });
    _refresh_company();
    W::fit_dialog(this);
    W::keep_on_screen(this);
}

// Only observes: neither branch consumes the event, and the base class filter still decides its
// fate.
bool LoginDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched == username->view()->window()) {
        _list_just_closed = true;
        // The zero timer fires once control is back in the event loop, after the activated signal
        // of this closing has been handled. Without it, a list closed with Escape would leave the
        // flag set, and the next arrow key would jump to the password.
        QTimer::singleShot(0, this, [this] { _list_just_closed = false; });
    }
    // The text is selected for keyboard and programmatic focus only. After a click the cursor
    // should stay where the user put it, and focus that comes back from a closing popup should not
    // select again.
    if (event->type() == QEvent::FocusIn && (watched == username || watched == username->lineEdit())
        && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason
        && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        username->lineEdit()->selectAll();
    return QDialog::eventFilter(watched, event);
}

namespace {
// addItem and currentData use Qt::UserRole by default, and that role holds the file path, so the
// extra values start one above it.
constexpr int PROBLEM_ROLE = Qt::UserRole + 1;
constexpr int STATE_ROLE = Qt::UserRole + 2;
}  // namespace

void LoginDialog::load_companies()
{
    company->clear();
    // Damaged files and files of a newer program are listed too, marked, so that
    // a company never silently disappears.
    for (const QVariantMap& entry : app::core::db::list_company_files()) {
        const QString state = entry.value(QStringLiteral("state")).toString();
        QString text = entry.value(QStringLiteral("name")).toString();
        if (state == QLatin1String("damaged"))
            text += QStringLiteral(" (آسیب‌دیده)");
        else if (state == QLatin1String("newer"))
            text += QStringLiteral(" (نسخه جدیدتر)");
        company->addItem(text, entry.value(QStringLiteral("path")).toString());
        // addItem appends, so the new entry is the one at count() - 1.
        company->setItemData(company->count() - 1, entry.value(QStringLiteral("problem")), PROBLEM_ROLE);
        company->setItemData(company->count() - 1, state, STATE_ROLE);
    }
    // With one company or none there is nothing to choose between.
    company->setEnabled(company->count() > 1);
    // The list is newest first, so a demo tried last would come first: the
    // office's own company is the one chosen when there is one.
    for (int i = 0; i < company->count(); ++i) {
        // When the demo company is the only entry, the loop selects nothing and the box keeps the
        // first item, which Qt makes current when it is added to an empty box.
        if (company->itemText(i) != app::services::demo::DEMO_COMPANY_NAME) {
            company->setCurrentIndex(i);
            break;
        }
    }
    _refresh_problem();
    _focus_first_empty();
}

// Also empty when no company is listed, so an empty answer alone does not mean there is a file to
// open. Callers check the path as well.
QString LoginDialog::_company_problem() const
{
    return company->currentData(PROBLEM_ROLE).toString();
}

void LoginDialog::_refresh_problem()
{
    // Built before the note exists: the first load runs from the constructor.
    if (!problem_note)
        return;
    const QString problem = _company_problem();
    const bool damaged = company->currentData(STATE_ROLE).toString() == QLatin1String("damaged");
    // Only a damaged file gets the advice and the button to restore from a backup. A file of a
    // newer program shows its reason alone.
    problem_note->setText(damaged ? problem + QStringLiteral("\nاین شرکت باز نمی‌شود؛ آن را از فایل پشتیبان بازگردانی کنید.")
                                  : problem);
    problem_note->setVisible(!problem.isEmpty());
    btn_fix->setVisible(damaged);
    // Disabling the button does not cover Return in the password box, which calls do_login
    // directly. That is why do_login checks the problem again.
    btn->setEnabled(problem.isEmpty());
}

// Turns what the box shows into a login name. With "Sara (sara)" chosen it answers "sara" from the
// item's data. After the user edits the line, the index may still point at the old item, so the
// text is compared too, and on a difference the typed text is used, trimmed.
QString LoginDialog::_username_text() const
{
    const int index = username->currentIndex();
    if (index >= 0) {
        const QString data = username->itemData(index).toString();
        if (!data.isEmpty() && username->itemText(index) == username->currentText())
            return data;
    }
    return username->currentText().trimmed();
}

// The order matters: the focus depends on the user name, which _read_company has just filled in.
void LoginDialog::_refresh_company()
{
    _read_company(true);
    _refresh_problem();
    _focus_first_empty();
}

void LoginDialog::_focus_first_empty()
{
    // With a user already chosen only the password is left to type.
    if (_username_text().isEmpty())
        username->setFocus();
    else
        password->setFocus();
}

// Rereads the users but leaves the update badge as it is.
void LoginDialog::_refresh_usernames()
{
    _read_company(false);
}

// Collects everything into locals first and touches the widgets only at the end, after the file
// has been disposed.
void LoginDialog::_read_company(bool with_update_badge)
{
    const QString path = company->currentData().toString();
    app::core::db::Rows rows;
    QString remembered;
    QString version;
    // A file that cannot be used is never opened for writing, not even to migrate it.
    if (!path.isEmpty() && _company_problem().isEmpty()) {
        // Counted before the attempt, so an opening that fails counts as well.
        ++company_reads;
        try {
            Database database(path);
            database.initialize();
            rows = database.fetchall(
                QStringLiteral("SELECT username, full_name FROM users WHERE is_active=1 ORDER BY full_name"));
            remembered = database.get_setting(QStringLiteral("last_username")).toString();
            if (with_update_badge)
                version = _ready_update_version(database);
            database.dispose();
        } catch (...) {
            // A failure halfway, such as after the users were read, drops all three results, so
            // the form never shows part of a company.
            rows.clear();
            remembered.clear();
            version.clear();
        }
    }
    // Also runs with no rows, which removes the previous company's users when the new choice
    // cannot be read.
    _fill_usernames(rows, remembered);
    if (with_update_badge)
        _show_update_badge(version);
}

// Chooses in this order: the user who logged in last, then the only user there is, and otherwise
// nobody, keeping what had been typed.
void LoginDialog::_fill_usernames(const app::core::db::Rows& rows, const QString& remembered)
{
    // Must be read before clear(), which empties the line as well.
    const QString current = _username_text();
    // Silences the combo box while it is rebuilt. Its line edit is a separate object and still
    // emits textChanged, so the reading direction keeps up with the new text.
    const QSignalBlocker blocker(username);
    username->clear();
    for (const QVariantMap& row : rows) {
        const QString user = row.value(QStringLiteral("username")).toString().trimmed();
        if (user.isEmpty())
            continue;
        const QString full = row.value(QStringLiteral("full_name")).toString().trimmed();
        // The shown text and the login name differ: full name "Sara" with user "sara" is listed as
        // "Sara (sara)", and without a full name as "sara". The bare name goes in the user role
        // for _username_text and findData.
        username->addItem(full.isEmpty() ? user : full + QStringLiteral(" (") + user + QStringLiteral(")"), user);
    }
    // Compares the stored login name, not the shown text, and respects case: a remembered "Admin"
    // does not select "admin". A user since deactivated is not in the list and gives -1.
    const int found = remembered.isEmpty() ? -1 : username->findData(remembered, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0) {
        username->setCurrentIndex(found);
    } else if (username->count() == 1) {
        username->setCurrentIndex(0);
    } else {
        // Needed because Qt selects the first item added to an empty box. Without the reset, the
        // first user by name would look chosen.
        username->setCurrentIndex(-1);
        if (!current.isEmpty())
            username->setEditText(current);
    }
}

// Updates the badge alone, at the cost of its own opening of the file.
void LoginDialog::_refresh_update_badge()
{
    const QString path = company->currentData().toString();
    const bool usable = !path.isEmpty() && _company_problem().isEmpty();
    if (usable)
        ++company_reads;
    _show_update_badge(usable ? _ready_update_version(path) : QString());
}

void LoginDialog::_show_update_badge(const QString& version)
{
    if (version.isEmpty()) {
        update_badge->hide();
        return;
    }
    // The bold tags make the label rich text, so the version is escaped to appear exactly as
    // written.
    update_badge->setText(QStringLiteral("نسخه تازه <b>") + version.toHtmlEscaped()
                          + QStringLiteral("</b> رسید — بعد از ورود، نصبش کن."));
    update_badge->show();
}

// Logs in and leaves the open database and the session in db and session for the caller. Steps up
// to the password check work on a local database, so a failure there leaves both members
// untouched. The dialog is accepted only at the very end.
void LoginDialog::do_login()
{
    const QString path = company->currentData().toString();
    if (path.isEmpty()) {
        W::error(this, QStringLiteral("هیچ شرکتی ثبت نشده است."));
        return;
    }
    if (const QString problem = _company_problem(); !problem.isEmpty()) {
        W::error(this, problem);
        return;
    }
    // One program instance per company file: another one holding it is told,
    // and this one may only look.
    const app::core::db::HoldResult held = app::core::db::hold_company(path);
    const bool read_only = held.held_elsewhere;
    if (read_only) {
        const auto answer = W::choose(
            this, QMessageBox::Warning, QStringLiteral("شرکت در حال استفاده است"),
            QStringLiteral("این شرکت هم‌اکنون در پنجره دیگری از برنامه (روی همین رایانه) باز است. اگر هر دو پنجره "
                           "اطلاعات ثبت کنند، کارها با هم تداخل می‌کند.\n\nمی‌توانید آن را فقط برای دیدن باز کنید؛ "
                           "برای ثبت اطلاعات، پنجره دیگر را ببندید."),
            {{QMessageBox::Open, QStringLiteral("باز کردن فقط برای دیدن")}, {QMessageBox::Cancel, QStringLiteral("بازگشت")}},
            QMessageBox::Cancel);
        // Any answer but Open ends the attempt before the database is opened.
        if (answer != QMessageBox::Open)
            return;
    }
    Database database(path);
    try {
        // The other instance has brought the file up to date already.
        if (!read_only)
            database.initialize();
    } catch (const app::core::db::DatabaseError& failure) {
        // The log gets the raw reason and the path, while the user sees the worded message.
        app::core::log::get(QStringLiteral("app.ui.login"))
            .error(QStringLiteral("cannot open company %1: %2").arg(path, QString::fromUtf8(failure.what())));
        W::error(this, app::core::db::user_message(failure));
        database.dispose();
        return;
    }
    const QString user = _username_text();
    const std::optional<Session> result = W::run_safely(this, admin::login, database, user, password->text());
    if (!result) {
        // Selected so that the next attempt can simply be typed over the wrong password.
        password->selectAll();
        password->setFocus();
        database.dispose();
        return;
    }
    // A database can be left from an earlier attempt, when the login succeeded but the required
    // password change was cancelled and this dialog stayed open.
    if (db)
        db->dispose();
    // The password was checked over an ordinary connection. For viewing only, that one is closed
    // and a read-only one takes its place.
    if (read_only) {
        database.dispose();
        db = Database::open_read_only(path);
    } else {
        db = database;
        // The hold goes to the database that stays in use, and only here, since a read-only
        // session holds nothing.
        db->attach(held.hold);
    }
    session = *result;
    // _read_company reads this setting to preselect the user next time. It is a convenience, so a
    // failed write does not undo a login that worked, and a read-only session skips it.
    try {
        if (!read_only)
            db->set_setting(QStringLiteral("last_username"), user);
    } catch (...) {
    }
    if (session->extra.value(QStringLiteral("must_change_password")).toBool()) {
        Context ctx(*db, *session);
        ChangePasswordDialog change(ctx, true);
        // Cancelling the forced change leaves the login dialog open, with db and session already
        // set. The dialog's result, not the presence of a session, therefore tells whether the
        // login is complete.
        if (_exec(&change) != QDialog::Accepted)
            return;
    }
    accept();
}

}  // namespace app::ui::login
