// The SMS panel settings tab.
#include "app/ui/pages/sms_pages/settings_tab.h"

#include "app/core/secretbox.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/services/base/base.h"
#include "app/services/sms/inbox.h"
#include "app/services/sms/sms.h"
#include "app/ui/pages/sms_pages/sms_pages.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/safe_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QShortcut>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace app::ui::pages::sms_pages {

namespace W = app::ui::widgets;
namespace gateway = app::core::sms_gateway;
namespace secretbox = app::core::secretbox;
namespace sms = app::services::sms;
using app::services::base::Context;
using app::services::base::ServiceError;

namespace {

// Gates the save button and save(). test() and test_inbox() check it as well, to tell a missing
// right from a refused save, since save() returns false for both.
const QString EDIT_PERMISSION = QStringLiteral("sms.edit");

// Fields holding addresses, credentials, templates and numbers read left to
// right whatever the interface's direction, in the face that keeps Latin digits.
template <typename T>
T* ltr(T* widget)
{
    // The direction is set on the widget itself because the window around it may run right to
    // left. Qt mirrors Qt::AlignLeft in a right-to-left widget, so the alignment below gives the
    // left edge only together with this.
    widget->setLayoutDirection(Qt::LeftToRight);
    // QPlainTextEdit has no setAlignment(), so the call has to be dropped at compile time for the
    // multi-line boxes.
    if constexpr (std::is_same_v<T, QLineEdit>)
        widget->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    W::show_latin(widget);
    // Handing back the same pointer with its own type lets a field be created, styled and given to
    // the grid in one expression.
    return widget;
}

// Fills the test box with `parts`, one or more lines each: the Persian
// captions read right to left, and what the panel was sent and said (the
// parts marked `as_written`: addresses, JSON) reads left to right line by
// line, whatever letters it holds. The box's text stays the parts joined.
void show_report(QPlainTextEdit* box, const QList<QPair<QString, bool>>& parts)
{
    // The parts are joined by one line break, and the loop below relies on it: the next part then
    // starts on a new block. An empty part still takes up one block.
    QStringList texts;
    for (const auto& part : parts)
        texts << part.first;
    box->setPlainText(texts.join(QLatin1Char('\n')));
    // One block iterator runs through the whole document and is not reset between parts, so the
    // parts must be walked in the order in which they were joined.
    QTextBlock block = box->document()->begin();
    for (const auto& [text, as_written] : parts) {
        // A part covers one block more than it has line breaks: "a\n\nb" has two and covers three
        // blocks, the blank one included. The validity check ends the walk if the document runs
        // out of blocks first.
        for (qsizetype n = text.count(QLatin1Char('\n')) + 1; n > 0 && block.isValid(); --n, block = block.next()) {
            QTextCursor cursor(block);
            QTextBlockFormat format = block.blockFormat();
            // Direction belongs to the block format, so changing it leaves the characters alone
            // and toPlainText() still gives the joined parts.
            format.setLayoutDirection(as_written ? Qt::LeftToRight : Qt::RightToLeft);
            cursor.setBlockFormat(format);
        }
    }
}

// `line` with the first of `words` (the panel's reply or message, or their
// first 40 characters) that it quotes after a caption made one left-to-right
// run from there to the line's end, so a JSON reply keeps its order.
QString quoted_in_order(const QString& line, const QStringList& words)
{
    // The order of `words` decides: the first one found after a caption wins, and later ones are
    // not tried.
    for (const QString& word : words) {
        // An empty word is turned into "not found" here, since indexOf() would report an empty
        // string at position 0. Searching for 40 characters also finds a longer reply that the
        // line quotes cut short.
        const qsizetype at = word.isEmpty() ? -1 : line.indexOf(word.left(40));
        // Position 0 means that no caption stands before the quote, so that word is passed over.
        // With a 10-character caption in front, `at` is 10: the caption stays as it is and the
        // rest of the line, to its end, goes into the isolate.
        if (at > 0)
            return line.left(at) + W::isolate_whole(line.mid(at));
    }
    // A line that quotes none of the words is returned unchanged.
    return line;
}

// Each pair is the caption shown and the value stored. The value travels as the entry's data,
// which is what select_value() and value_of() work with, so captions can be reworded without
// touching saved settings.
QComboBox* choice_box(const QList<QPair<QString, QString>>& choices, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const auto& [shown, value] : choices)
        box->addItem(shown, value);
    return box;
}

// Selects the entry carrying `value`, the first entry when none does.
void select_value(QComboBox* box, const QString& value)
{
    // findData() gives -1 for a value not in the list, such as a stored key that is no longer
    // offered, and the first entry is taken instead. Moving to another index emits the box's
    // change signal, which matters for `provider`.
    const int at = box->findData(value);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

// Reads the stored value, not the caption. With no entry selected the data is invalid and the
// result is an empty string.
QString value_of(const QComboBox* box) { return box->currentData().toString(); }

// A caption whose "(۰ = ...)" reads as Persian: the kit would isolate "۰ = " as a
// left-to-right run and show "(= ۰ ...)". A caption holding an isolate is
// shown as it is, so the digit alone is isolated here.
QString zero_caption(QString text)
{
    // Works on its own copy of the caption. The isolate marks go around the digit alone, so "=
    // ..." after it stays part of the Persian text.
    return text.replace(QStringLiteral("۰"), W::LRI + QStringLiteral("۰") + W::PDI);
}

// A template shown from its first line: a box already on screen otherwise
// keeps the text cursor, and its view, at the end.
void show_template(QPlainTextEdit* box, const QString& text)
{
    // The text has to be set before the cursor is moved, because the move applies to the new
    // contents.
    box->setPlainText(text);
    box->moveCursor(QTextCursor::Start);
}

// A heading inside a card, drawn in the same style name as a card's title.
QLabel* section(const QString& text) { return W::label(text, QStringLiteral("CardTitle")); }

// A stored number cut to its whole part and held within the spin box's range.
int whole_within(double value, double fallback, const QSpinBox* box)
{
    // NaN and the infinities cannot be cut to a whole number in a meaningful way, so they give way
    // to the caller's fallback before anything else is done.
    if (!std::isfinite(value))
        value = fallback;
    value = std::trunc(value);
    // The clamp is done on doubles because converting a double outside int's range is undefined
    // behaviour. For the rate box (0 to 600), 60.9 gives 60, 1e12 gives 600 and -5 gives 0.
    return int(std::clamp(value, double(box->minimum()), double(box->maximum())));
}

}  // namespace

// The second value of each pair is what is stored under sms_method. GET stands first, so it is
// also what select_value() falls back to for an unknown method.
const QList<QPair<QString, QString>>& SmsSettingsTab::METHODS()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<QPair<QString, QString>> methods{
        {QStringLiteral("GET"), QStringLiteral("GET")},
        {QStringLiteral("POST (فرم)"), QStringLiteral("POST")},
        {QStringLiteral("POST (JSON)"), QStringLiteral("POST_JSON")},
    };
    return methods;
}

// Holds the same stored values as METHODS(), under captions of its own, for the request that reads
// the panel's inbox.
const QList<QPair<QString, QString>>& SmsSettingsTab::INBOX_METHODS()
{
    static const QList<QPair<QString, QString>> methods{
        {QStringLiteral("GET"), QStringLiteral("GET")},
        {QStringLiteral("POST"), QStringLiteral("POST")},
        {QStringLiteral("POST با بدنه JSON"), QStringLiteral("POST_JSON")},
    };
    return methods;
}

// Builds the widgets and their connections but loads no stored setting; the fields get their
// values in refresh(). The left card holds the settings, the right one the send test, its report
// and the save button.
SmsSettingsTab::SmsSettingsTab(Context& context, QWidget* parent)
    : W::Page(parent), W::ContextHolder(&context)
{
    // The reader is a replaceable member, so test_inbox() can be run with another function in
    // place of the real fetch. It takes the context as an argument because it is called with the
    // worker's one.
    inbox_reader = [](Context& c) { return app::services::sms::fetch_inbox(c); };
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // Each part is made where it stays, the boxes in their cells and the
    // scroll area's content put in it while empty (see `widgets::Page`).
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("Transparent"));
    root->addWidget(W::scrolled(inner, this));
    auto* columns = new QHBoxLayout(inner);
    columns->setSpacing(14);

    auto* link = new W::Card(QStringLiteral("اتصال به خط پیامک"),
                             QStringLiteral("موقع نصب توسط پشتیبانی تنظیم می‌شود"), inner);
    columns->addWidget(link, 1);
    enabled = link->add(new QCheckBox(QStringLiteral("سامانه پیامک فعال باشد")));
    confirm = link->add(new QCheckBox(QStringLiteral("قبل از هر ارسال، پیش‌نمایش و تایید نمایش داده شود (پیشنهادی)")));

    auto* grid = link->add(new W::FieldGrid(1));
    provider = grid->add(QStringLiteral("پنل پیامک"), new QComboBox(grid->cell()));
    // The preset's key is the entry's data and its title the caption. The key is what gets stored
    // and what provider_preset() is asked for later.
    for (const gateway::Preset& preset : gateway::PROVIDERS())
        provider->addItem(preset.title, preset.key);
    url = grid->add(QStringLiteral("آدرس وب‌سرویس"), ltr(new QLineEdit(grid->cell())));
    method = grid->add(QStringLiteral("روش درخواست"), choice_box(METHODS(), grid->cell()));
    username = grid->add(QStringLiteral("نام کاربری پنل"), ltr(new QLineEdit(grid->cell())));
    password = grid->add(QStringLiteral("کلمه عبور پنل"), ltr(new QLineEdit(grid->cell())));
    // Masks the characters on screen only; text() still returns what was typed, and that is what
    // collected() picks up.
    password->setEchoMode(QLineEdit::Password);
    api_key = grid->add(QStringLiteral("کلید API"), ltr(new QLineEdit(grid->cell())));
    api_key->setEchoMode(QLineEdit::Password);
    sender = grid->add(QStringLiteral("شماره خط ارسال"), ltr(new QLineEdit(grid->cell())));
    // Created hidden. refresh() shows it when a stored password or API key is reported lost, and a
    // successful save() hides it again.
    secret_lost = link->add(new W::Banner(SECRET_LOST_TEXT, true));
    secret_lost->setVisible(false);
    // Starts empty; _show_hint() fills it with the hint of the chosen panel.
    hint = link->add(W::label({}, QStringLiteral("CardHint"), true));

    link->add(W::hline());
    link->add(section(QStringLiteral("تنظیمات پیشرفته (در صورت نیاز پنل)")));
    auto* advanced = link->add(new W::FieldGrid(1));
    body = advanced->add(QStringLiteral("بدنه درخواست (POST)"), ltr(new QPlainTextEdit(advanced->cell())));
    body->setFixedHeight(60);
    headers = advanced->add(QStringLiteral("هدرها (هر خط: نام: مقدار)"), ltr(new QPlainTextEdit(advanced->cell())));
    headers->setFixedHeight(56);
    success = advanced->add(QStringLiteral("نشانه موفقیت در پاسخ"), ltr(new QLineEdit(advanced->cell())));
    rate = advanced->add(zero_caption(QStringLiteral("سرعت ارسال گروهی (۰ = بدون محدودیت)")),
                         new QSpinBox(advanced->cell()));
    // These limits also serve as the clamp bounds when refresh() loads the stored rate, so
    // changing them changes how old stored values are shown.
    rate->setRange(0, 600);
    rate->setSuffix(QStringLiteral("  پیامک در دقیقه"));

    link->add(W::hline());
    link->add(section(QStringLiteral("دریافت پیامک روی خط اختصاصی")));
    inbox_enabled = link->add(new QCheckBox(QStringLiteral("پاسخ راننده‌ها خوانده و در پرونده‌شان ثبت شود")));
    inbox_autofill = link->add(new QCheckBox(QStringLiteral("شماره کارت/شبا خودکار در خانه خالی پرونده بنشیند")));
    link->add(W::label(QStringLiteral("جایگزینی شماره‌ای که قبلا ثبت شده هیچ‌وقت خودکار نیست و همیشه به تایید شما "
                                      "می‌آید — شماره کارت همان جایی است که کرایه به آن واریز می‌شود."),
                       QStringLiteral("CardHint"), true));
    auto* inbox = link->add(new W::FieldGrid(1));
    inbox_url = inbox->add(QStringLiteral("آدرس صندوق ورودی پنل"), ltr(new QLineEdit(inbox->cell())));
    inbox_url->setPlaceholderText(QStringLiteral("اگر خالی بماند، آدرس پیش‌فرض پنل انتخاب‌شده استفاده می‌شود"));
    inbox_method = inbox->add(QStringLiteral("روش درخواست"), choice_box(INBOX_METHODS(), inbox->cell()));
    inbox_body = inbox->add(QStringLiteral("بدنه درخواست (در صورت نیاز)"), ltr(new QLineEdit(inbox->cell())));
    inbox_headers = inbox->add(QStringLiteral("هدرها"), ltr(new QLineEdit(inbox->cell())));
    inbox_minutes = inbox->add(zero_caption(QStringLiteral("بررسی خودکار هر (۰ = فقط دستی)")),
                               new QSpinBox(inbox->cell()));
    // As with the rate, refresh() holds the stored number within this range. Zero belongs to it,
    // meaning that the inbox is read by hand only.
    inbox_minutes->setRange(0, 240);
    inbox_minutes->setSuffix(QStringLiteral("  دقیقه"));
    auto* inbox_row = link->add(new QHBoxLayout);
    // Takes the same path as the send test: test_inbox() saves the tab first, then reads, and its
    // report lands in the box of the other card.
    btn_inbox = W::button(QStringLiteral("آزمایش دریافت"), QStringLiteral("refresh"), QStringLiteral("Ghost"),
                          [this] { test_inbox(); });
    inbox_row->addWidget(btn_inbox);
    inbox_row->addStretch(1);
    link->lay->addStretch(1);

    auto* trial = new W::Card({}, {}, inner);
    columns->addWidget(trial, 1);
    trial->add(section(QStringLiteral("آزمایش ارسال")));
    auto* test_row = trial->add(new QHBoxLayout);
    test_no = ltr(new QLineEdit(trial));
    test_no->setPlaceholderText(QStringLiteral("09..."));
    test_row->addWidget(test_no, 1);
    btn_test = W::button(QStringLiteral("ارسال پیامک آزمایشی"), QStringLiteral("share"), QStringLiteral("Primary"),
                         [this] { test(); });
    test_row->addWidget(btn_test);
    test_out = trial->add(ltr(new QPlainTextEdit(trial)));
    // The box is an output for both tests; read-only still lets the user select and copy the
    // report.
    test_out->setReadOnly(true);
    test_out->setMinimumHeight(190);
    test_out->setPlaceholderText(QStringLiteral("نتیجه آزمایش (درخواست و پاسخ پنل) اینجا نمایش داده می‌شود..."));
    btn_save = trial->add(W::button(QStringLiteral("ذخیره تنظیمات پیامک"), QStringLiteral("save"),
                                    QStringLiteral("Primary"), [this] { save(); }));
    // The right is looked up once, while the tab is built. save() asks again when it runs, as the
    // two tests call it without going through this button.
    btn_save->setEnabled(ctx->can(EDIT_PERMISSION));
    trial->add(W::help_link(this, QStringLiteral("sms"), QStringLiteral("راهنمای کامل پیامک")));
    trial->lay->addStretch(1);

    // Ctrl+S saves from any field of the tab, as on the pages with a save
    // button (and does nothing while that button is off).
    auto* save_keys = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    // Limits the shortcut to times when the focus is in this tab or one of its children, so the
    // same keys stay free for other parts of the window.
    save_keys->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save_keys, &QShortcut::activated, this, [this] {
        if (btn_save->isEnabled())
            save();
    });

    // Connected once the entries are in, so that building the list runs nothing.
    connect(provider, &QComboBox::currentIndexChanged, this, [this] { provider_changed(); });
}

void SmsSettingsTab::_show_hint()
{
    // The lookup gives null for a key without a preset, and the hint is then cleared so that the
    // previous panel's text does not stay behind.
    const gateway::Preset* preset = gateway::provider_preset(value_of(provider));
    hint->setText(preset ? preset->hint : QString());
}

// Runs when the selected panel changes and overwrites the connection and inbox fields with the
// preset's values. User name, password, API key and line number are left as typed, being the
// user's own. Nothing is stored until save().
void SmsSettingsTab::provider_changed()
{
    _show_hint();
    // The hint is already updated at this point. For "custom" the fields keep their contents, so
    // the user can start from the last panel's values and adapt them.
    const QString key = value_of(provider);
    if (key == QLatin1String("custom"))
        return;
    // An empty preset stands in for a key that is not found, so the lines below need no null
    // checks: the text fields are cleared and both methods become GET.
    static const gateway::Preset none;
    const gateway::Preset* found = gateway::provider_preset(key);
    const gateway::Preset& p = found ? *found : none;
    // A preset may leave its method empty. Both method boxes treat that as GET, as save() does.
    const auto method_or_get = [](const QString& m) { return m.isEmpty() ? QStringLiteral("GET") : m; };
    url->setText(p.url);
    show_template(body, p.body);
    show_template(headers, p.headers);
    success->setText(p.success);
    select_value(method, method_or_get(p.method));
    inbox_url->setText(p.inbox_url);
    inbox_body->setText(p.inbox_body);
    inbox_headers->setText(p.inbox_headers);
    select_value(inbox_method, method_or_get(p.inbox_method));
}

// Loads the stored settings into the fields, replacing whatever was typed and not saved.
void SmsSettingsTab::refresh()
{
    auto& db = ctx->db;
    // A setting that was never stored reads as an empty string. The keys are plain ASCII, so
    // fromLatin1() is enough.
    const auto text = [&db](const char* key) { return db.get_setting(QString::fromLatin1(key), QString()).toString(); };
    enabled->setChecked(db.get_bool(QStringLiteral("sms_enabled"), false));
    confirm->setChecked(db.get_bool(QStringLiteral("sms_confirm"), true));
    {
        // The stored values below are not to be overwritten by the preset's.
        const QSignalBlocker blocker(provider);
        // Without the blocker a changed selection would run provider_changed() and fill the fields
        // from the preset. The blocker lives until the end of this inner scope.
        select_value(provider, db.get_setting(QStringLiteral("sms_provider"), QStringLiteral("custom")).toString());
    }
    url->setText(text("sms_url"));
    select_value(method, db.get_setting(QStringLiteral("sms_method"), QStringLiteral("GET")).toString());
    username->setText(text("sms_username"));
    const QString stored_password = text("sms_password");
    const QString stored_key = text("sms_api_key");
    // The stored forms are kept in their own variables because they are needed twice: decrypted
    // for the boxes, and untouched for the lost() check below.
    password->setText(secretbox::decrypt(stored_password));
    api_key->setText(secretbox::decrypt(stored_key));
    // The check looks at the stored forms, not at the box contents, because an empty box alone
    // would not tell a secret that was never set from one that can no longer be read. One lost
    // secret is enough to show the banner.
    secret_lost->setVisible(secretbox::lost(stored_password) || secretbox::lost(stored_key));
    sender->setText(text("sms_sender"));
    show_template(body, text("sms_body"));
    show_template(headers, text("sms_headers"));
    success->setText(text("sms_success"));
    // 60 is passed twice: as the default for a missing setting, and as the fallback when the
    // stored number is not finite. A stored 900 shows as 600, the box's maximum.
    rate->setValue(whole_within(db.get_float(QStringLiteral("sms_rate_per_min"), 60), 60, rate));
    inbox_enabled->setChecked(db.get_bool(QStringLiteral("sms_inbox_enabled"), false));
    inbox_autofill->setChecked(db.get_bool(QStringLiteral("sms_inbox_autofill"), true));
    inbox_url->setText(text("sms_inbox_url"));
    QString stored_inbox_method = db.get_setting(QStringLiteral("sms_inbox_method"), QStringLiteral("GET")).toString();
    // The default above covers a missing setting; this covers one that is stored as an empty
    // string.
    select_value(inbox_method, stored_inbox_method.isEmpty() ? QStringLiteral("GET") : stored_inbox_method);
    inbox_body->setText(text("sms_inbox_body"));
    inbox_headers->setText(text("sms_inbox_headers"));
    inbox_minutes->setValue(whole_within(db.get_float(QStringLiteral("sms_inbox_minutes"), 10), 10, inbox_minutes));
    // Has to be called by hand, since the blocked signal did not reach provider_changed().
    _show_hint();
}

// Pairs each setting key with what the fields show now and changes nothing. The password and the
// API key are in plain text here, just as they stand in their boxes.
QList<QPair<QString, QVariant>> SmsSettingsTab::collected() const
{
    // Wraps the result in a QVariant so that text fits the same list as the booleans and numbers.
    // Blanks and line breaks pasted around a value are dropped, in the credentials too; those
    // inside a multi-line box stay.
    const auto trimmed = [](const QString& s) { return QVariant(s.trimmed()); };
    return {
        {QStringLiteral("sms_enabled"), enabled->isChecked()},
        {QStringLiteral("sms_confirm"), confirm->isChecked()},
        {QStringLiteral("sms_provider"), value_of(provider)},
        {QStringLiteral("sms_url"), trimmed(url->text())},
        {QStringLiteral("sms_method"), value_of(method)},
        {QStringLiteral("sms_username"), trimmed(username->text())},
        {QStringLiteral("sms_password"), trimmed(password->text())},
        {QStringLiteral("sms_api_key"), trimmed(api_key->text())},
        {QStringLiteral("sms_sender"), trimmed(sender->text())},
        {QStringLiteral("sms_body"), trimmed(body->toPlainText())},
        {QStringLiteral("sms_headers"), trimmed(headers->toPlainText())},
        {QStringLiteral("sms_success"), trimmed(success->text())},
        {QStringLiteral("sms_rate_per_min"), rate->value()},
        {QStringLiteral("sms_inbox_enabled"), inbox_enabled->isChecked()},
        {QStringLiteral("sms_inbox_autofill"), inbox_autofill->isChecked()},
        {QStringLiteral("sms_inbox_url"), trimmed(inbox_url->text())},
        {QStringLiteral("sms_inbox_method"), value_of(inbox_method)},
        {QStringLiteral("sms_inbox_body"), trimmed(inbox_body->text())},
        {QStringLiteral("sms_inbox_headers"), trimmed(inbox_headers->text())},
        {QStringLiteral("sms_inbox_minutes"), inbox_minutes->value()},
    };
}

// Stores what is on the screen and returns true only when that succeeded. It may first replace an
// incomplete address with a known panel's preset.
bool SmsSettingsTab::save()
{
    if (!ctx->can(EDIT_PERMISSION))
        return false;
    // A map lets the preset's values below replace the collected ones simply by inserting under
    // the same key.
    QVariantMap values;
    for (const auto& [key, value] : collected())
        values.insert(key, value);

    // An address cut short at its question mark (pasted from a panel's page)
    // names a known panel: take that panel's preset and its whole address.
    const QString address = values.value(QStringLiteral("sms_url")).toString();
    // Only a custom panel with an address that lacks the {to} placeholder is looked at. An address
    // that holds {to} is taken as complete, and one chosen from the list of panels is left alone.
    if (values.value(QStringLiteral("sms_provider")).toString() == QLatin1String("custom") && !address.isEmpty()
        && !address.contains(QLatin1String("{to}"))) {
        const QString key = gateway::guess_provider(address);
        // An empty key means that no panel was recognised. The pointer is then null and the
        // address is saved just as the user typed it.
        if (const gateway::Preset* p = key.isEmpty() ? nullptr : gateway::provider_preset(key)) {
            // The map was collected before the panel was recognised, so it is corrected here,
            // separately from the widgets below.
            values.insert(QStringLiteral("sms_provider"), key);
            values.insert(QStringLiteral("sms_url"), p->url);
            values.insert(QStringLiteral("sms_method"), p->method.isEmpty() ? QStringLiteral("GET") : p->method);
            values.insert(QStringLiteral("sms_body"), p->body);
            // The signal is not blocked here, so moving the selection runs provider_changed() and
            // the visible fields follow the preset.
            select_value(provider, key);
            url->setText(p->url);
            W::info(this,
                    QStringLiteral("آدرسی که گذاشته بودید ناقص بود (فقط تا قبل از علامت پرسش).\n\nاین نشانی مال پنل «")
                        + p->title
                        + QStringLiteral("» است و همین پنل در فهرست آماده هست، پس انتخابش کردم و آدرس کاملش را خودم "
                                         "گذاشتم.\n\nنام کاربری، کلمه عبور و شماره خط همان‌هاست که وارد کرده‌اید."),
                    QStringLiteral("آدرس پنل درست شد"));
        }
    }

    Context& context = *ctx;
    // The error of the secret store is turned into a ServiceError, keeping its message, so that
    // run_safely() meets the service layer's own error type.
    const auto stored = W::run_safely(this, [&context, &values] {
        try {
            sms::save_settings(context, values);
        } catch (const secretbox::SecretBoxError& e) {
            throw ServiceError(e.message());
        }
    });
    // The screen is not reloaded after a failed save, so what the user typed is still there to be
    // corrected.
    if (!stored)
        return false;
    secret_lost->setVisible(false);
    W::toast(this, QStringLiteral("تنظیمات پیامک ذخیره شد."), 2600, QStringLiteral("success"));
    return true;
}

// Saves, sends one message to the typed number on a worker's context, then writes the full report
// to the box and sums up the result in a message.
void SmsSettingsTab::test()
{
    // A test runs with what is on the screen: when the settings could not be
    // stored (a refused value), it does not go on with the old ones. A user
    // without the right stores nothing and hears the service's refusal.
    if (!save() && ctx->can(EDIT_PERMISSION))
        return;
    // Checked after the save, so the settings are already stored when the user is told that the
    // number is missing.
    const QString number = test_no->text().trimmed();
    if (number.isEmpty()) {
        W::error(this, QStringLiteral("شماره موبایل آزمایشی را وارد کنید."));
        return;
    }
    // The worker gets a context of its own. The lambda holds the shared pointer and the number by
    // value, so the job uses neither this tab's context nor its widgets.
    const std::shared_ptr<Context> worker = ctx->for_worker();
    const QVariant answer = _net(
        this, [worker, number] { return QVariant(sms::send_test(*worker, number)); },
        QStringLiteral("در حال ارسال پیامک آزمایشی ..."), QStringLiteral("آزمایش ارسال"), NET_MAYBE_SENT);
    // Anything but a map means that the call brought back no answer to report, so the box keeps
    // its former text.
    if (answer.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap res = answer.toMap();
    const bool ok = res.value(QStringLiteral("ok")).toBool();
    const bool unknown = res.value(QStringLiteral("unknown")).toBool();
    // `unknown` counts only when `ok` is set. That gives three outcomes: refused, answered with a
    // success code but in an unrecognised form, and accepted. The message boxes at the end split
    // the same way.
    const QString verdict = !ok ? QStringLiteral("✘ پنل ارسال را نپذیرفت")
                            : unknown ? QStringLiteral("؟ پاسخ پنل شناخته نشد")
                                      : QStringLiteral("✔ پنل ارسال را پذیرفت");
    // The report quotes the panel's reply and words inside Persian lines.
    const QStringList panel_words{res.value(QStringLiteral("response")).toString().trimmed(),
                                  res.value(QStringLiteral("panel")).toString().trimmed()};
    // The text is split because quoted_in_order() isolates from the quote to the end of its
    // string; given all the text at once, it would pull the following Persian lines into the
    // isolate.
    QStringList diagnosis = res.value(QStringLiteral("diagnosis")).toString().split(QLatin1Char('\n'));
    for (QString& line : diagnosis)
        line = quoted_in_order(line, panel_words);
    // The verdict, the diagnosis and the caption form one right-to-left part. The request is a
    // part of its own, marked as written, so that its address and parameters read from left to
    // right.
    QList<QPair<QString, bool>> parts{{verdict + QStringLiteral("\n\n") + diagnosis.join(QLatin1Char('\n'))
                                           + QStringLiteral("\n\nدرخواست فرستاده‌شده:"),
                                       false},
                                      {res.value(QStringLiteral("request")).toString(), true}};
    // Kept outside the block below because the refusal message also falls back on it.
    const QString error = res.value(QStringLiteral("error")).toString();
    // The panel's words (a JSON reply too) keep their order inside the caption's line.
    if (!error.isEmpty())
        parts << QPair<QString, bool>{QStringLiteral("\nخطا: ") + W::isolate_whole(error), false};
    show_report(test_out, parts);

    const QString title = QStringLiteral("آزمایش ارسال");
    if (ok && !unknown) {
        W::info(this,
                QStringLiteral("پنل ارسال را پذیرفت.\n\nاگر پیامک به گوشی نرسید، تأخیر اپراتور است یا شماره گیرنده "
                               "پیامک تبلیغاتی را بسته — نه تنظیمات. متن کامل تشخیص در کادر پایین است."),
                title);
    } else if (ok) {
        // An unrecognised reply goes through the error box although `ok` is set, since the message
        // may or may not have gone out.
        W::error(this,
                 QStringLiteral("پنل با کد موفق جواب داد ولی شکل پاسخش شناخته نشد، پس نمی‌توانم بگویم پیامک رفته یا "
                                "نه.\n\nکادر «تشخیص» پایین را ببینید؛ «پاسخ خام» همان چیزی است که پنل گفته."),
                 title);
    } else {
        // The panel's own words come first; the error text fills in when the panel said nothing.
        QString said = res.value(QStringLiteral("panel")).toString();
        if (said.isEmpty())
            said = error;
        W::error(this,
                 QStringLiteral("پنل ارسال را نپذیرفت.\n\n") + said + QStringLiteral("\n\n")
                     + res.value(QStringLiteral("hint")).toString()
                     + QStringLiteral("\n\nمتن کامل تشخیص در کادر پایین است."),
                 title);
    }
}

// Unlike the send test this needs no phone number. It reads the inbox through `inbox_reader` and
// reports the counts, the request and the raw reply in the same box.
void SmsSettingsTab::test_inbox()
{
    if (!save() && ctx->can(EDIT_PERMISSION))
        return;
    // An empty reader ends the test here, after the settings have been stored.
    if (!inbox_reader)
        return;
    const std::shared_ptr<Context> worker = ctx->for_worker();
    // The job captures this copy, not `this`, so a reader replaced in the meantime does not affect
    // the run under way.
    const InboxReader reader = inbox_reader;
    const QVariant answer = _net(
        this, [worker, reader] { return QVariant(reader(*worker)); }, QStringLiteral("در حال خواندن صندوق ورودی پنل ..."),
        QStringLiteral("آزمایش دریافت"));
    if (answer.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap res = answer.toMap();
    // A count missing from the answer reads as 0, because an invalid QVariant converts to 0.
    const auto count = [&res](const char* key) { return QString::number(res.value(QString::fromLatin1(key)).toLongLong()); };
    QStringList lines{QStringLiteral("خوانده‌شده: ") + count("read"), QStringLiteral("تازه: ") + count("added"),
                      QStringLiteral("خودکار ثبت شد: ") + count("applied"),
                      QStringLiteral("نیاز به بررسی: ") + count("review")};
    // The empty string adds a blank line before the note. With nothing read, the raw reply at the
    // end of the report is where the panel's own error would show.
    if (res.value(QStringLiteral("read")).toLongLong() == 0)
        lines << QString()
              << QStringLiteral("هیچ پیامکی خوانده نشد. پاسخ خام پنل را پایین ببینید — اگر پنل خطایی داده باشد، "
                                "همان‌جا نوشته است.");
    const QString response = res.value(QStringLiteral("response")).toString();
    lines << QString() << QStringLiteral("درخواست فرستاده‌شده:");
    QList<QPair<QString, bool>> parts{{lines.join(QLatin1Char('\n')), false},
                                      {res.value(QStringLiteral("request")).toString(), true},
                                      {QStringLiteral("\nپاسخ خام پنل:"), false}};
    // The placeholder is a Persian sentence and is laid out right to left; a real reply is marked
    // as written, since it may be JSON.
    if (response.isEmpty())
        parts << QPair<QString, bool>{QStringLiteral("— چیزی برنگشت —"), false};
    else
        parts << QPair<QString, bool>{response, true};
    show_report(test_out, parts);
    // Comes after the report is in place, so the details are already in the box behind the
    // message.
    W::info(this,
            count("read") + QStringLiteral(" پیامک در صندوق ورودی پنل بود.\n") + count("added")
                + QStringLiteral(" مورد تازه ثبت شد.\n\nنتیجه را در تب «پاسخ راننده‌ها» ببینید."),
            QStringLiteral("آزمایش دریافت"));
}

}  // namespace app::ui::pages::sms_pages
