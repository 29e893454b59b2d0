// The settings page: company details, finance and general settings, and the
// base lists, each tab saving through the administration services.
#include "app/ui/pages/admin/admin_pages.h"

#include "app/core/db/constants.h"
#include "app/reports/engine/engine.h"
#include "app/services/admin/admin.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/safe_call.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

namespace app::ui::pages::admin_pages {

namespace W = app::ui::widgets;
namespace admin = app::services::admin;
namespace engine = app::reports::engine;
using app::services::base::Context;
using app::services::base::ServiceError;
using app::ui::main_window::MainWindow;
using app::ui::pages::finance_pages::tab_of;

namespace {

constexpr int LOGO_SIDE = 600;
// Megabytes a logo's decoding may take: a small file can unpack into a huge picture.
constexpr int LOGO_DECODE_MB = 128;

// The caption of a setting, as its rule names it in refusals.
QString caption(const QString& key)
{
    // The first rule with a matching key wins. A key without a rule falls through to the end and
    // is shown as its own caption, so the result is blank only if the label or key itself is.
    for (const admin::SettingRule& rule : admin::SETTING_RULES()) {
        if (rule.key == key)
            return rule.label;
    }
    return key;
}

// The default a binding falls back on, as stored text. A key missing from the defaults gives a
// null string: a bound number box then reads it as 0 and clamps that to its range, and a bound
// combo box with no item for it ends on its first row.
QString default_text(const QString& key)
{
    for (const auto& [name, text] : app::core::db::DEFAULT_SETTINGS()) {
        if (name == key)
            return text;
    }
    return {};
}

// The title is what the user sees and the key travels as item data. The combo `bind` reads and
// writes that data alone, so a title can be reworded without touching what is stored.
QComboBox* combo(const QList<QPair<QString, QString>>& choices, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (const auto& [key, title] : choices)
        box->addItem(title, key);
    return box;
}

// Turns the engine's vector of pairs into the list type that `combo` takes, keeping the order.
QList<QPair<QString, QString>> pairs(const std::vector<std::pair<QString, QString>>& from)
{
    QList<QPair<QString, QString>> out;
    for (const auto& [key, title] : from)
        out.append({key, title});
    return out;
}

// A box for 0 to `max` with two decimals. Qt clamps and rounds whatever is set into it, so a
// stored 9.126 reads back as 9.13; `SettingsForm::load` allows for this by taking its snapshot
// from the widgets.
QDoubleSpinBox* percent_box(QWidget* parent, double max = 100)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(0, max);
    box->setDecimals(2);
    box->setSingleStep(0.5);
    box->setLayoutDirection(Qt::LeftToRight);
    return box;
}

// Values set outside the range are clamped by Qt: 400 put into a 1 to 365 box shows 365.
QSpinBox* whole_box(int min, int max, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setRange(min, max);
    box->setLayoutDirection(Qt::LeftToRight);
    return box;
}

// A finer `MainWindow` lookup than the constructor's argument: the tab may be
// built before the page joins the window.
MainWindow* main_window_of(QWidget* widget) { return qobject_cast<MainWindow*>(widget->window()); }

// `widgets` side by side at the leading edge of a row made in `parent`.
QWidget* row_of(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    // The holder belongs to `parent`, and adding a widget to its layout makes the holder that
    // widget's parent, so buttons created without one get their owner here.
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch(1);
    return holder;
}

// Settles a tab's unsaved edits before it is left: saved, thrown away (the
// stored values shown again) or kept on screen (false).
template <class Tab>
bool settle_edits(Tab* tab)
{
    // A clean tab is left without a question.
    if (!tab->is_dirty())
        return true;
    const W::Unsaved answer = W::ask_unsaved(tab);
    // A failed save returns false, which keeps the user on the tab with the edits still in the
    // widgets.
    if (answer == W::Unsaved::Save)
        return tab->save();
    if (answer == W::Unsaved::Discard) {
        // Loading again overwrites the edits and takes a new snapshot, so the tab counts as clean
        // and the same question does not come up a second time.
        W::run_safely(tab, [tab] { tab->load(); });
        return true;
    }
    return false;
}

}  // namespace

// Reads the file under a size cap, recognises its format from the content, decodes it under a
// memory cap, shrinks it if needed and encodes it again. The result is PNG even when a JPEG was
// picked. Failures are thrown as ServiceError, so callers run this inside `run_safely`, as
// `choose_logo` does.
QByteArray logo_png(const QString& path)
{
    static const QString unreadable =
        QStringLiteral("فایل انتخاب‌شده یک تصویر PNG یا JPEG سالم نیست.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ServiceError(QStringLiteral("فایل لوگو باز نشد."));
    // Read no more than the cap allows, whatever size the file claims.
    QByteArray bytes = file.read(admin::LOGO_MAX_BYTES + 1);
    // The one extra byte asked for above tells the two cases apart: a file of exactly the cap
    // yields that many bytes and passes, while a larger one yields cap + 1 and is refused.
    if (bytes.size() > admin::LOGO_MAX_BYTES)
        throw ServiceError(QStringLiteral("حجم فایل لوگو نباید بیشتر از ۵ مگابایت باشد."));
    // The buffer refers to `bytes` without copying them, and the reader refers to the buffer. Both
    // must therefore outlive the reader, which this order of declaration ensures.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The bytes decide the format, not the file name, so another kind of picture renamed to .png
    // is still refused by the format test below.
    reader.setDecideFormatFromContent(true);
    // Must be set before `read()`. Past the limit Qt returns a null image, which ends in the
    // "unreadable" refusal below. At four bytes a pixel, 6000 by 6000 needs about 137 MB and is
    // turned down.
    reader.setAllocationLimit(LOGO_DECODE_MB);
    const QByteArray format = reader.format().toLower();
    // An unrecognised file gives an empty format and is refused here, before any decoding of its
    // pixels. The filter in the file dialog alone would not keep other formats out.
    if (format != "png" && format != "jpeg" && format != "jpg")
        throw ServiceError(unreadable);
    QImage image = reader.read();
    if (image.isNull())
        throw ServiceError(unreadable);
    // Pictures are shrunk but not enlarged, and keep their proportions: 1200 by 300 becomes 600 by
    // 150, while 200 by 100 stays as it is.
    if (image.width() > LOGO_SIDE || image.height() > LOGO_SIDE)
        image = image.scaled(LOGO_SIDE, LOGO_SIDE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        throw ServiceError(unreadable);
    return png;
}

// ---------------------------------------------------------------- list editor

ListEditor::ListEditor(const QString& title, QWidget* parent) : QWidget(parent), caption(title)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    // Each part is made where it stays: a list polishes its scroll bars as it
    // is made, and moved afterwards it would be styled again.
    auto* top = new QHBoxLayout;
    // The row joins the main layout while still empty, so widgets added to it get this editor as
    // their parent at once.
    lay->addLayout(top);
    input = new QLineEdit(this);
    input->setPlaceholderText(QStringLiteral("مورد تازه و Enter"));
    btn_add = W::button(QStringLiteral("افزودن"), QStringLiteral("plus"), {}, [this] { add_typed(); });
    top->addWidget(input, 1);
    top->addWidget(btn_add);
    list = new QListWidget(this);
    list->setMinimumHeight(160);
    lay->addWidget(list, 1);
    btn_up = W::button(QStringLiteral("بالاتر"), {}, QStringLiteral("Ghost"), [this] { move_current(-1); });
    btn_down = W::button(QStringLiteral("پایین‌تر"), {}, QStringLiteral("Ghost"), [this] { move_current(1); });
    btn_remove = W::button(QStringLiteral("حذف"), QStringLiteral("trash"), QStringLiteral("Danger"),
                           [this] { remove_current(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btn_up);
    bottom->addWidget(btn_down);
    bottom->addStretch(1);
    bottom->addWidget(btn_remove);
    lay->addLayout(bottom);
    connect(input, &QLineEdit::returnPressed, this, [this] { add_typed(); });
    auto* del = new QShortcut(QKeySequence(Qt::Key_Delete), list);
    // Delete removes an item only while the list itself has the focus. A wider context could take
    // the key away from the input line, where it deletes a character.
    del->setContext(Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, [this] { remove_current(); });
}

// The texts from top to bottom. Their order is part of the value, so moving an item makes the form
// that binds this editor dirty.
QStringList ListEditor::items() const
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Replaces the whole content without emitting `changed`, and without checking for blanks or
// repeats; the list `bind` filters those out before calling this.
void ListEditor::set_items(const QStringList& values)
{
    list->clear();
    list->addItems(values);
}

// Adds the trimmed input as the last item and returns whether it did. A blank, a repeat (compared
// with case) or a text containing "|" is refused with a message. That character separates items in
// the stored text, so "a|b" would come back from loading as two items. After a refusal the typed
// text stays for correction.
bool ListEditor::add_typed()
{
    const QString text = app::services::base::trimmed_text(input->text());
    QString refusal;
    if (text.isEmpty())
        refusal = QStringLiteral("مورد خالی را نمی‌توان افزود.");
    else if (text.contains(QLatin1Char('|')))
        refusal = QStringLiteral("نویسه «|» در مورد مجاز نیست.");
    else if (items().contains(text))
        refusal = QStringLiteral("«%1» در فهرست «%2» هست.").arg(text, caption);
    if (!refusal.isEmpty()) {
        W::error(this, refusal);
        input->setFocus();
        return false;
    }
    list->addItem(text);
    list->setCurrentRow(list->count() - 1);
    input->clear();
    // Emitted after the list has been updated, so a listener that reads `items()` already sees the
    // new entry.
    emit changed();
    return true;
}

void ListEditor::remove_current()
{
    const int row = list->currentRow();
    // Qt reports -1 when no row is current, for instance in an empty list.
    if (row < 0)
        return;
    // `takeItem` hands ownership of the item to the caller, so it has to be deleted here.
    delete list->takeItem(row);
    emit changed();
}

// Shifts the current item by `step` rows, -1 for up and 1 for down. With no current row, or at the
// edge the step points to, nothing moves and `changed` is not emitted.
void ListEditor::move_current(int step)
{
    const int row = list->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= list->count())
        return;
    // The target index needs no correction after the removal. With A, B, C and A moving down,
    // taking A leaves B, C, and inserting it at 1 gives B, A, C.
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(to, item);
    // The selection follows the moved item, so repeated clicks keep moving the same one.
    list->setCurrentRow(to);
    emit changed();
}

// ---------------------------------------------------------------- settings form

SettingsForm::SettingsForm(Context& context, QWidget* parent) : W::Page(parent), ctx(context) {}

// Like the other overloads, this records a key, a fallback, a getter and a setter in `bindings`,
// which `values`, `load` and `save` work from. The lambdas hold the bare widget pointer, so a
// bound widget must live as long as the form uses its bindings. Here only a stored "1" ticks the
// box; "0", "true" or blank text clears it.
void SettingsForm::bind(QCheckBox* box, const QString& key, const QString& fallback)
{
    bindings.append({key, fallback, [box] { return QVariant(box->isChecked()); },
                     [box](const QString& stored) { box->setChecked(stored.trimmed() == QLatin1String("1")); }});
}

void SettingsForm::bind(QSpinBox* box, const QString& key, const QString& fallback)
{
    bindings.append({key, fallback, [box] { return QVariant(box->value()); },
                     [box, fallback](const QString& stored) {
                         // Text that does not parse as a number gives way to the fallback. A
                         // fraction is cut, not rounded, so 12.9 becomes 12, and the box then
                         // clamps the result to its range.
                         const auto n = app::core::db::parse_setting_number(stored);
                         box->setValue(int(n.value_or(fallback.toDouble())));
                     }});
}

void SettingsForm::bind(QDoubleSpinBox* box, const QString& key, const QString& fallback)
{
    bindings.append({key, fallback, [box] { return QVariant(box->value()); },
                     [box, fallback](const QString& stored) {
                         // As for whole numbers, but the fraction is kept up to the number of
                         // decimals the box shows.
                         box->setValue(app::core::db::parse_setting_number(stored).value_or(fallback.toDouble()));
                     }});
}

void SettingsForm::bind(QComboBox* box, const QString& key, const QString& fallback)
{
    bindings.append({key, fallback, [box] { return box->currentData(); },
                     [box, fallback](const QString& stored) {
                         // Looks for the stored key, then for the fallback, and settles on the
                         // first row if neither is among the choices. Without the last step the
                         // index would be -1 and the box would show no choice.
                         int index = box->findData(stored.trimmed());
                         if (index < 0)
                             index = box->findData(fallback);
                         box->setCurrentIndex(std::max(index, 0));
                     }});
}

// The text goes both ways untouched by this binding; trimming or converting digits is not done
// here.
void SettingsForm::bind(QLineEdit* edit, const QString& key, const QString& fallback)
{
    bindings.append({key, fallback, [edit] { return QVariant(edit->text()); },
                     [edit](const QString& stored) { edit->setText(stored); }});
}

// The getter hands over a string list, while the setter takes one text with "|" between the items.
void SettingsForm::bind(ListEditor* editor, const QString& key, const QString& fallback)
{
    bindings.append({key, fallback, [editor] { return QVariant(editor->items()); },
                     [editor](const QString& stored) {
                         QStringList items;
                         for (const QString& piece : stored.split(QLatin1Char('|'))) {
                             // Blank pieces and repeats are dropped and the first occurrence keeps
                             // its place: "A | B||A" is shown as A, B.
                             const QString item = app::services::base::trimmed_text(piece);
                             if (!item.isEmpty() && !items.contains(item))
                                 items << item;
                         }
                         editor->set_items(items);
                     }});
}

// Called by a tab's constructor once its fields are in place; it creates `btn_save`, which the
// shortcut below relies on.
void SettingsForm::add_save_row(QBoxLayout* layout)
{
    btn_save = W::button(QStringLiteral("ذخیره تنظیمات"), QStringLiteral("save"), QStringLiteral("Primary"),
                         [this] { save(); }, QStringLiteral("ذخیره (Ctrl+S)"));
    btn_save->setEnabled(ctx.can(QStringLiteral("settings.edit")));
    // The layout must already be installed on a widget, because that widget becomes the parent of
    // the row.
    layout->addWidget(row_of(layout->parentWidget(), {btn_save}));
    // Bound to this tab alone: the other tabs and pages have their own Ctrl+S.
    auto* save_key = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    save_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save_key, &QShortcut::activated, this, [this] {
        // The shortcut belongs to the form and not to the button, so a disabled button does not
        // stop it; this test keeps it from saving for a user without the edit permission.
        if (btn_save->isEnabled())
            save();
    });
}

// What the widgets hold now, by setting key. The same map serves as the snapshot for `is_dirty`
// and as the data `save` sends. Two bindings with one key would collapse into the later one.
QVariantMap SettingsForm::values() const
{
    QVariantMap out;
    for (const Binding& b : bindings)
        out.insert(b.key, b.get());
    return out;
}

// Until the first load there is no snapshot to compare with, so a form just built is not dirty.
// Afterwards the values themselves are compared: an edit that is typed and then undone counts as
// no change.
bool SettingsForm::is_dirty() const { return _was_loaded && values() != _loaded; }

bool SettingsForm::can_leave() { return settle_edits(this); }

// Fills the widgets from the database, passing each binding's fallback along with its key.
void SettingsForm::load()
{
    for (const Binding& b : bindings)
        b.set(ctx.db.get_setting(b.key, b.fallback).toString());
    // The snapshot is read back from the widgets because they may clamp, round or filter. A stored
    // 400 in a 1 to 365 box shows 365; compared with the raw text, the form would look edited
    // before the user touched it.
    _loaded = values();
    _was_loaded = true;
}

// Returns whether the values were stored; `settle_edits` and `refresh` rely on that to decide if
// they may go on.
bool SettingsForm::save()
{
    // Read once, so what is sent to the service and what becomes the new snapshot are the same
    // values.
    const QVariantMap typed = values();
    const auto saved = W::run_safely(this, W::Success{QStringLiteral("تنظیمات ذخیره شد.")},
                                     [&] { return admin::save_settings(ctx, typed); });
    if (!saved)
        return false;
    // Reached only after success. After a failure the old snapshot stays, so the form remains
    // dirty and the edits are asked about again.
    _loaded = typed;
    return true;
}

// Shows the stored values again, asking first if there are edits. Staying, or a save that fails,
// returns before the reload and keeps the edits on screen. Discarding goes straight on to the
// reload, which overwrites them; a successful save reloads too, so the tab shows what was really
// stored.
void SettingsForm::refresh()
{
    if (is_dirty()) {
        const W::Unsaved answer = W::ask_unsaved(this);
        if (answer == W::Unsaved::Stay || (answer == W::Unsaved::Save && !save()))
            return;
    }
    W::run_safely(this, [this] { load(); });
}

// ---------------------------------------------------------------- company tab

CompanyTab::CompanyTab(Context& context, QWidget* parent) : W::Page(parent), ctx(context)
{
    // Each part is made where it stays, the scroll area with its content
    // still empty and every box in its cell: nothing Qt has polished is moved
    // into the tab, and styled again, as it opens.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("Transparent"));
    root->addWidget(W::scrolled(content, this));
    auto* lay = new QVBoxLayout(content);
    lay->setContentsMargins(0, 8, 0, 8);
    auto* card = new W::Card(QStringLiteral("اطلاعات شرکت"),
                             QStringLiteral("این اطلاعات در سربرگ گزارش‌ها و فاکتورها چاپ می‌شود."), content);
    lay->addWidget(card);
    auto* grid = new W::FieldGrid(2);
    card->add(grid);
    // Column, title, span in the grid and whether the field is written left to right. The column
    // name is also the key in `edits`, which `record` and `load` loop over, so a field added here
    // is loaded, compared and sent for saving with no further code in this tab.
    const QList<std::tuple<const char*, QString, int, bool>> columns{
        {"name", QStringLiteral("نام شرکت *"), 2, false},
        {"legal_name", QStringLiteral("نام ثبتی"), 1, false},
        {"manager_name", QStringLiteral("مدیر عامل"), 1, false},
        {"national_id", QStringLiteral("شناسه ملی"), 1, true},
        {"economic_code", QStringLiteral("کد اقتصادی"), 1, true},
        {"reg_no", QStringLiteral("شماره ثبت"), 1, true},
        {"postal_code", QStringLiteral("کد پستی"), 1, true},
        {"phone", QStringLiteral("تلفن"), 1, true},
        {"mobile", QStringLiteral("تلفن همراه"), 1, true},
        {"email", QStringLiteral("ایمیل"), 1, true},
        {"website", QStringLiteral("وب‌سایت"), 1, true},
        {"city", QStringLiteral("شهر"), 1, false},
    };
    for (const auto& [column, title, span, ltr] : columns) {
        auto* edit = new QLineEdit(grid->cell(span));
        W::fit_to_column(edit, QStringLiteral("company"), QLatin1String(column));
        if (ltr)
            edit->setLayoutDirection(Qt::LeftToRight);
        grid->add(title, edit, span);
        edits.insert(QLatin1String(column), edit);
    }
    address = new QPlainTextEdit(grid->cell(2));
    address->setFixedHeight(70);
    // Tab moves on to the next field instead of putting a tab character into the address.
    address->setTabChangesFocus(true);
    grid->add(QStringLiteral("آدرس"), address, 2);

    auto* logo_card = new W::Card(QStringLiteral("لوگو"), QStringLiteral("در منوی کناری و سربرگ گزارش‌ها نمایش داده می‌شود."),
                                  content);
    lay->addWidget(logo_card);
    logo_view = new QLabel;
    // The size has to be fixed here: `_show_logo` scales the picture to the label's size and would
    // otherwise depend on how far the layout has got.
    logo_view->setFixedSize(180, 100);
    logo_view->setAlignment(Qt::AlignCenter);
    logo_view->setObjectName(QStringLiteral("CardHint"));
    btn_logo = W::button(QStringLiteral("انتخاب لوگو"), QStringLiteral("folder"), {}, [this] { choose_logo(); },
                         QStringLiteral("تصویر PNG یا JPEG تا ۵ مگابایت"));
    btn_logo_remove = W::button(QStringLiteral("حذف لوگو"), QStringLiteral("trash"), QStringLiteral("Ghost"),
                                [this] { remove_logo(); });
    logo_card->add(row_of(logo_card, {logo_view, btn_logo, btn_logo_remove}));

    btn_save = W::button(QStringLiteral("ذخیره اطلاعات شرکت"), QStringLiteral("save"), QStringLiteral("Primary"),
                         [this] { save(); }, QStringLiteral("ذخیره (Ctrl+S)"));
    // The permission is read once for the three buttons, but `_show_logo` sets the remove button
    // again, since that one also depends on there being a logo.
    const bool may_edit = ctx.can(QStringLiteral("settings.edit"));
    for (QPushButton* b : {btn_save, btn_logo, btn_logo_remove})
        b->setEnabled(may_edit);
    lay->addWidget(row_of(content, {btn_save}));
    lay->addStretch(1);
    // Bound to this tab alone: the other tabs and pages have their own Ctrl+S.
    auto* save_key = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    save_key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save_key, &QShortcut::activated, this, [this] {
        // As in the settings forms, the shortcut obeys the button's state and so the permission
        // behind it.
        if (btn_save->isEnabled())
            save();
    });
}

// The company record as it stands on screen, used both as the snapshot and as the data to save. It
// includes the logo bytes, so choosing or removing a logo makes the tab dirty like any typed
// change.
QVariantMap CompanyTab::record() const
{
    QVariantMap data;
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        data.insert(it.key(), it.value()->text());
    data.insert(QStringLiteral("address"), address->toPlainText());
    // No logo is passed on as a null value and not as an empty byte array, so a record without a
    // logo has one form and compares equal to another.
    data.insert(QStringLiteral("logo"), logo.isEmpty() ? QVariant() : QVariant(logo));
    return data;
}

bool CompanyTab::is_dirty() const { return _was_loaded && record() != _loaded; }

bool CompanyTab::can_leave() { return settle_edits(this); }

void CompanyTab::load()
{
    // With no company record yet the map is empty, which leaves the fields blank and the logo
    // unset.
    const QVariantMap row = ctx.db.company_info().value_or(QVariantMap());
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        it.value()->setText(row.value(it.key()).toString());
    address->setPlainText(row.value(QStringLiteral("address")).toString());
    logo = row.value(QStringLiteral("logo")).toByteArray();
    _show_logo();
    // Taken from the widgets, as a null column shows as empty text; compared with the raw row,
    // such a field would look edited.
    _loaded = record();
    _was_loaded = true;
}

// Follows the same steps as `SettingsForm::refresh`: a choice to stay or a failed save leaves the
// edits alone, anything else ends in a reload.
void CompanyTab::refresh()
{
    if (is_dirty()) {
        const W::Unsaved answer = W::ask_unsaved(this);
        if (answer == W::Unsaved::Stay || (answer == W::Unsaved::Save && !save()))
            return;
    }
    W::run_safely(this, [this] { load(); });
}

bool CompanyTab::save()
{
    const QVariantMap data = record();
    const auto saved = W::run_safely(this, W::Success{QStringLiteral("اطلاعات شرکت ذخیره شد.")},
                                     [&] { admin::save_company(ctx, data); });
    if (!saved)
        return false;
    _loaded = data;
    // The window is told once the save has succeeded, as the company details it shows may have
    // changed. The lookup gives null while the tab is not inside a `MainWindow`, and the update is
    // then skipped.
    if (MainWindow* main = main_window_of(this))
        main->update_brand();
    return true;
}

// Changes the logo in memory and on screen; the database gets it when the tab is saved.
void CompanyTab::choose_logo()
{
    const QString path = W::open_file_name(this, QStringLiteral("انتخاب لوگو"), {},
                                           QStringLiteral("تصویر (*.png *.jpg *.jpeg)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // If the file is refused there is no result, and the logo chosen before stays in place.
    if (const auto png = W::run_safely(this, [&] { return logo_png(path); })) {
        logo = *png;
        _show_logo();
    }
}

// Clears the logo in memory only, so until the tab is saved, discarding the edits brings the
// stored one back.
void CompanyTab::remove_logo()
{
    logo.clear();
    _show_logo();
}

void CompanyTab::_show_logo()
{
    QPixmap picture;
    // Bytes that do not decode as a picture are treated like a missing logo for display, but
    // `logo` keeps them.
    if (!logo.isEmpty() && picture.loadFromData(logo)) {
        logo_view->setPixmap(picture.scaled(logo_view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        logo_view->setPixmap(QPixmap());
        logo_view->setText(QStringLiteral("بدون لوگو"));
    }
    // Depends on the bytes and not on the picture, so stored data that cannot be shown can still
    // be removed.
    btn_logo_remove->setEnabled(!logo.isEmpty() && ctx.can(QStringLiteral("settings.edit")));
}

// ---------------------------------------------------------------- finance tab

FinanceTab::FinanceTab(Context& context, QWidget* parent) : SettingsForm(context, parent)
{
    // Each part is made where it stays, the scroll area with its content
    // still empty, each row and card in place before it is filled and every
    // box in its cell: nothing Qt has polished (a box's popup, a list's
    // scroll bars) is moved into the tab, and styled again, as it opens.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("Transparent"));
    root->addWidget(W::scrolled(content, this));
    auto* lay = new QVBoxLayout(content);
    lay->setContentsMargins(0, 8, 0, 8);
    lay->setSpacing(14);
    // The row now being filled. Both lambdas below capture this variable by reference, so
    // `grid_card` adds to whichever row `new_row` made last, and `new_row` must run before the
    // first card.
    W::ResponsiveRow* row = nullptr;
    const auto new_row = [&] {
        row = new W::ResponsiveRow({}, 380, 14, content);
        lay->addWidget(row);
    };
    const auto grid_card = [&row](const QString& title, const QString& hint = {}) {
        auto* card = new W::Card(title, hint, row);
        row->add(card);
        auto* grid = new W::FieldGrid(2);
        card->add(grid);
        // A card beside a taller one keeps its fields at the top.
        card->lay->addStretch(1);
        return grid;
    };
    // Makes, labels and binds a check box in one step. The caller still has to add it to the grid,
    // with an empty title because the box carries its own caption.
    const auto check = [this](const QString& key, QWidget* cell) {
        auto* box = new QCheckBox(caption(key), cell);
        bind(box, key, default_text(key));
        return box;
    };

    new_row();
    W::FieldGrid* shares_grid = grid_card(QStringLiteral("سهم‌ها و کمیسیون"),
                                          QStringLiteral("درصدها از کرایه پایه بارنامه حساب می‌شوند."));
    for (const char* key : {"company_share_pct", "terminal_share_pct", "insurance_pct"}) {
        auto* box = percent_box(shares_grid->cell());
        bind(box, QLatin1String(key), default_text(QLatin1String(key)));
        shares_grid->add(caption(QLatin1String(key)), box);
    }
    auto* revenue = combo({{QStringLiteral("daily"), QStringLiteral("صندوق‌های روزانه")},
                           {QStringLiteral("bills"), QStringLiteral("بارنامه‌های ثبت‌شده")},
                           {QStringLiteral("auto"), QStringLiteral("خودکار (بارنامه‌های روزهای بدون صندوق)")}},
                          shares_grid->cell());
    bind(revenue, QStringLiteral("revenue_source"), default_text(QStringLiteral("revenue_source")));
    shares_grid->add(caption(QStringLiteral("revenue_source")), revenue);
    shares_grid->newline();
    for (const char* key : {"commission_includes_terminal", "daily_commission_from_bills"})
        shares_grid->add(QString(), check(QLatin1String(key), shares_grid->cell(2)), 2);

    W::FieldGrid* due_grid = grid_card(QStringLiteral("سررسید بدهی‌ها"));
    QCheckBox* use_due = check(QStringLiteral("use_due_dates"), due_grid->cell(2));
    due_grid->add(QString(), use_due, 2);
    auto* due_days = whole_box(1, 365, due_grid->cell());
    bind(due_days, QStringLiteral("default_due_days"), default_text(QStringLiteral("default_due_days")));
    due_grid->add(caption(QStringLiteral("default_due_days")), due_days);
    connect(use_due, &QCheckBox::toggled, due_days, &QWidget::setEnabled);
    // `toggled` fires only on a change. If loading leaves the box unticked no signal comes, so the
    // matching disabled state is set by hand. A disabled field is still bound, and its value is
    // saved with the rest.
    due_days->setEnabled(false);

    new_row();
    W::FieldGrid* freight_grid = grid_card(QStringLiteral("کرایه پس از رسید"));
    auto* basis = combo({{QStringLiteral("bill"), QStringLiteral("تناژ بارنامه")},
                         {QStringLiteral("delivery"), QStringLiteral("تناژ تحویل در کارخانه")}},
                        freight_grid->cell());
    bind(basis, QStringLiteral("freight_basis"), default_text(QStringLiteral("freight_basis")));
    freight_grid->add(caption(QStringLiteral("freight_basis")), basis);
    // The keys are matched as text, so a stored "1000" finds its row, while "1000.0" would not and
    // would fall back to the default.
    auto* step = combo({{QStringLiteral("0"), QStringLiteral("بدون گرد کردن")},
                        {QStringLiteral("1000"), QStringLiteral("۱٬۰۰۰ ریال")},
                        {QStringLiteral("10000"), QStringLiteral("۱۰٬۰۰۰ ریال")},
                        {QStringLiteral("100000"), QStringLiteral("۱۰۰٬۰۰۰ ریال")}},
                       freight_grid->cell());
    bind(step, QStringLiteral("freight_round"), default_text(QStringLiteral("freight_round")));
    freight_grid->add(caption(QStringLiteral("freight_round")), step);
    auto* marker = new QLineEdit(freight_grid->cell());
    marker->setMaxLength(3);
    marker->setLayoutDirection(Qt::LeftToRight);
    // Latin or Persian digits; the rule stores them as Latin.
    const QString digits = QStringLiteral("[0-9۰-۹]{0,3}");  // text-as-typed
    marker->setValidator(new QRegularExpressionValidator(QRegularExpression(digits), marker));
    marker->setPlaceholderText(QStringLiteral("بدون نشانه"));
    bind(marker, QStringLiteral("freight_marker"), QString());
    freight_grid->add(caption(QStringLiteral("freight_marker")), marker);

    W::FieldGrid* vat_grid = grid_card(QStringLiteral("مالیات بر ارزش افزوده"));
    QCheckBox* use_vat = check(QStringLiteral("invoice_vat_enabled"), vat_grid->cell(2));
    vat_grid->add(QString(), use_vat, 2);
    auto* vat_rate = percent_box(vat_grid->cell());
    bind(vat_rate, QStringLiteral("invoice_vat_rate"), default_text(QStringLiteral("invoice_vat_rate")));
    vat_grid->add(caption(QStringLiteral("invoice_vat_rate")), vat_rate);
    connect(use_vat, &QCheckBox::toggled, vat_rate, &QWidget::setEnabled);
    // The same pairing as for the due days: the starting state is set here and the signal handles
    // changes.
    vat_rate->setEnabled(false);

    new_row();
    W::FieldGrid* reports_grid = grid_card(QStringLiteral("گزارش‌ها"));
    auto* font = combo(pairs(engine::FONT_SIZE_TITLES()), reports_grid->cell());
    bind(font, QStringLiteral("report_font_size"), default_text(QStringLiteral("report_font_size")));
    reports_grid->add(caption(QStringLiteral("report_font_size")), font);
    auto* mode = combo(pairs(engine::SIGN_MODES()), reports_grid->cell());
    bind(mode, QStringLiteral("report_sign_mode"), QStringLiteral("auto"));
    reports_grid->add(caption(QStringLiteral("report_sign_mode")), mode);
    auto* height = new QDoubleSpinBox(reports_grid->cell());
    height->setRange(engine::SIGN_MIN_MM, engine::SIGN_MAX_MM);
    height->setDecimals(1);
    height->setLayoutDirection(Qt::LeftToRight);
    // The fallback comes from the engine's own constant, so this form does not keep a second copy
    // of the number.
    bind(height, QStringLiteral("report_sign_height"), QString::number(engine::SIGN_HEIGHT_MM));
    reports_grid->add(caption(QStringLiteral("report_sign_height")), height);
    auto* signatures = new ListEditor(caption(QStringLiteral("report_signatures")), reports_grid->cell(2));
    // Lowers the minimum height of 160 that the editor's constructor sets, as this list shares its
    // card with other fields.
    signatures->list->setMinimumHeight(90);
    bind(signatures, QStringLiteral("report_signatures"), default_text(QStringLiteral("report_signatures")));
    reports_grid->add(caption(QStringLiteral("report_signatures")), signatures, 2);

    W::FieldGrid* capital_grid = grid_card(QStringLiteral("سرمایه"));
    auto* capital_edit = new W::MoneyEdit(capital_grid->cell());
    // There is no `bind` overload for the money field, so its binding is written out. It keeps the
    // same contract, and the field takes part in loading, saving and the check for edits like the
    // others.
    bindings.append({QStringLiteral("initial_capital"), default_text(QStringLiteral("initial_capital")),
                     [capital_edit] { return QVariant(capital_edit->value()); },
                     [capital_edit](const QString& stored) { capital_edit->setValue(stored); }});
    capital_grid->add(caption(QStringLiteral("initial_capital")) + QStringLiteral(" (ریال)"), capital_edit);

    new_row();
    W::FieldGrid* backup_grid = grid_card(QStringLiteral("پشتیبان هنگام خروج"));
    QCheckBox* on_exit = check(QStringLiteral("auto_backup_on_exit"), backup_grid->cell(2));
    backup_grid->add(QString(), on_exit, 2);
    auto* keep = whole_box(1, 365, backup_grid->cell());
    bind(keep, QStringLiteral("backup_keep_count"), default_text(QStringLiteral("backup_keep_count")));
    backup_grid->add(caption(QStringLiteral("backup_keep_count")), keep);

    W::FieldGrid* look_grid = grid_card(QStringLiteral("ظاهر برنامه"),
                                        QStringLiteral("پوسته و اندازه نمایش بی‌درنگ اعمال می‌شوند."));
    // The theme and scale boxes are deliberately left out of `bindings`: they are applied as soon
    // as they are chosen, so they neither make the form dirty nor wait for the save button.
    theme_box = combo(app::ui::theme::theme_names(), look_grid->cell());
    look_grid->add(QStringLiteral("پوسته"), theme_box);
    scale_box = new QComboBox(look_grid->cell());
    for (const double scale : app::ui::theme::SCALE_OPTIONS)
        scale_box->addItem(app::ui::theme::scale_title(scale), scale);
    look_grid->add(QStringLiteral("اندازه نمایش"), scale_box);
    autoclose = check(QStringLiteral("sidebar_autoclose"), look_grid->cell(2));
    look_grid->add(QString(), autoclose, 2);
    autoclose_seconds = whole_box(1, 30, look_grid->cell());
    bind(autoclose_seconds, QStringLiteral("sidebar_autoclose_seconds"), QStringLiteral("3"));
    look_grid->add(caption(QStringLiteral("sidebar_autoclose_seconds")), autoclose_seconds);
    connect(autoclose, &QCheckBox::toggled, autoclose_seconds, &QWidget::setEnabled);
    autoclose_seconds->setEnabled(false);
    // `activated` fires for a choice by the user and not for `setCurrentIndex`, so `_show_look`
    // can reset both boxes without setting off these handlers.
    connect(theme_box, &QComboBox::activated, this, &FinanceTab::theme_chosen);
    connect(scale_box, &QComboBox::activated, this, &FinanceTab::scale_chosen);

    add_save_row(lay);
    lay->addStretch(1);
    // The form's `load` does not reach the two unbound boxes, so they are given their current
    // values here.
    _show_look();
}

// The inherited refresh covers the bound fields; the look boxes are then brought up to date even
// if the user chose to keep the edits.
void FinanceTab::refresh()
{
    SettingsForm::refresh();
    _show_look();
}

// Puts both boxes back to the look in force. A value that is not among the choices gives -1, which
// is raised to the first row.
void FinanceTab::_show_look()
{
    theme_box->setCurrentIndex(std::max(theme_box->findData(app::ui::theme::current_theme()), 0));
    scale_box->setCurrentIndex(std::max(scale_box->findData(app::ui::theme::saved_scale()), 0));
}

void FinanceTab::theme_chosen(int index)
{
    const QString key = theme_box->itemData(index).toString();
    MainWindow* main = main_window_of(this);
    // The order matters: `can_leave` may open a question, so it comes last and is skipped when
    // there is no window or the theme is unchanged. The box already shows the new choice by now,
    // hence the reset when the change does not go ahead.
    if (!main || key == app::ui::theme::current_theme() || !can_leave()) {
        _show_look();
        return;
    }
    // The window is rebuilt with the new theme; this tab goes with it.
    QPointer<FinanceTab> alive(this);
    main->apply_theme(key);
    // The pointer turns null if applying the theme destroyed this tab, and no member may be
    // touched then. If the tab survived, the boxes are matched to the theme now in force.
    if (alive)
        _show_look();
}

void FinanceTab::scale_chosen(int index)
{
    const double scale = scale_box->itemData(index).toDouble();
    MainWindow* main = main_window_of(this);
    // The same guard as for the theme: unsaved edits are settled before the window is changed, and
    // a refusal puts the box back.
    if (!main || scale == app::ui::theme::saved_scale() || !can_leave()) {
        _show_look();
        return;
    }
    QPointer<FinanceTab> alive(this);
    main->apply_display_scale(scale);
    // Applying the scale may also end this tab's life, so members are used only while the pointer
    // still holds.
    if (alive)
        _show_look();
}

// ---------------------------------------------------------------- lists tab

ListsTab::ListsTab(Context& context, QWidget* parent) : SettingsForm(context, parent)
{
    // Made where each part stays, as the finance tab is.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("Transparent"));
    root->addWidget(W::scrolled(content, this));
    auto* lay = new QVBoxLayout(content);
    lay->setContentsMargins(0, 8, 0, 8);
    lay->setSpacing(14);
    // Each inner list is one row of cards. A key names the setting and also gives the card's
    // caption, the default and the entry in `editors`, so another list needs its key here along
    // with its rule and default text.
    const QList<QList<const char*>> rows{{"vehicle_types", "body_types"}, {"capacity_tons", "cargo_kinds"}};
    for (const QList<const char*>& keys : rows) {
        auto* row = new W::ResponsiveRow({}, 380, 14, content);
        lay->addWidget(row);
        for (const char* key : keys) {
            const QString name = QLatin1String(key);
            auto* card = new W::Card(caption(name), {}, row);
            row->add(card);
            auto* editor = card->add(new ListEditor(caption(name), card));
            bind(editor, name, default_text(name));
            editors.insert(name, editor);
        }
    }
    add_save_row(lay);
    lay->addStretch(1);
}

// ---------------------------------------------------------------- page

SettingsPage::SettingsPage(Context& context, MainWindow*, QWidget* place)
    : TabsPage(context,
               {tab_of<CompanyTab>(context, QStringLiteral("اطلاعات شرکت")),
                tab_of<FinanceTab>(context, QStringLiteral("تنظیمات مالی و عمومی")),
                tab_of<ListsTab>(context, QStringLiteral("فهرست‌های پایه"))},
               Build::Now, place)
{
    // The indexes follow the order of the tabs given to the base class above. The casts are
    // unchecked, so reordering the tabs means changing these lines too. They also need the tabs to
    // exist by now, which is why the page is built with `Build::Now`.
    company_tab = static_cast<CompanyTab*>(tabs->widget(0));
    finance_tab = static_cast<FinanceTab*>(tabs->widget(1));
    lists_tab = static_cast<ListsTab*>(tabs->widget(2));
}

// Asks the tabs from left to right and stops at the first that wants to stay, so later tabs are
// not asked. A tab already saved or discarded by then stays that way, even if the page is not left
// after all.
bool SettingsPage::can_leave()
{
    return company_tab->can_leave() && finance_tab->can_leave() && lists_tab->can_leave();
}

}  // namespace app::ui::pages::admin_pages
