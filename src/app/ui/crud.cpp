#include "app/ui/crud.h"

#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/core/text.h"
#include "app/ui/preview.h"
#include "app/ui/table_report.h"
#include "app/services/base/base.h"
#include "app/ui/export.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/column_fit.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/forms.h"
#include "app/ui/widgets/layouts.h"
#include "app/ui/widgets/date_edit.h"
#include "app/ui/widgets/digit_boxes.h"
#include "app/ui/widgets/money_edit.h"
#include "app/ui/widgets/multi_select.h"
#include "app/ui/widgets/plate_edit.h"
#include "app/ui/widgets/safe_call.h"
#include "app/ui/widgets/search_combo.h"
#include "app/ui/widgets/totals_bar.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QHideEvent>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace app::ui::crud {

namespace W = app::ui::widgets;
using app::ui::theme::C;

// ---------------------------------------------------------------- fields

bool is_empty(const QVariant& v) { return !W::is_set(v); }

namespace {

// A typed text as a record value: trimmed, null when nothing is left.
QVariant text_value(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// A "tags" choice is a text, or a pair or list whose first element is the text.
QStringList tag_texts(const Choices& choices)
{
    QStringList out;
    out.reserve(choices.size());
    for (const auto& choice : choices)
        out.append(choice.first);
    return out;
}

}  // namespace

QWidget* make_widget(Field& f)
{
    QWidget* editor = nullptr;
    const QString& k = f.kind;
    f.words_label = nullptr;
    if (k == QStringLiteral("money")) {
        if (f.words)
            f.words_label = W::label(QString(), QStringLiteral("Words"));
        editor = new W::MoneyEdit(nullptr, false, f.words_label);
    } else if (k == QStringLiteral("date")) {
        editor = new W::DateEdit(QStringLiteral("today"));
    } else if (k == QStringLiteral("date_opt")) {
        editor = new W::DateEdit(QString(), nullptr, true);
    } else if (k == QStringLiteral("multiline")) {
        auto* e = new QPlainTextEdit;
        e->setFixedHeight(70);
        // Tab and Shift+Tab move between the fields, as in every other box;
        // Shift+Return breaks a line.
        e->setTabChangesFocus(true);
        // Text stands at the right edge, as in the one-line fields; each
        // paragraph still takes its reading direction from its own letters.
        QTextOption option = e->document()->defaultTextOption();
        option.setTextDirection(Qt::LayoutDirectionAuto);
        option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        e->document()->setDefaultTextOption(option);
        editor = e;
    } else if (k == QStringLiteral("plate")) {
        editor = new W::PlateEdit;
    } else if (k == QStringLiteral("card") || k == QStringLiteral("sheba")) {
        editor = new W::DigitBoxes(k);
    } else if (k == QStringLiteral("combo")) {
        auto* e = new QComboBox;
        e->setEditable(false);
        editor = e;
    } else if (k == QStringLiteral("search")) {
        editor = new W::SearchCombo;
    } else if (k == QStringLiteral("tags")) {
        editor = new W::MultiSelect;
    } else if (k == QStringLiteral("bool")) {
        editor = new QCheckBox(f.label);
    } else if (k == QStringLiteral("int")) {
        auto* e = new QSpinBox;
        e->setRange(0, 1000000000);
        e->setGroupSeparatorShown(true);
        editor = e;
    } else if (k == QStringLiteral("float") || k == QStringLiteral("pct")) {
        auto* e = new QDoubleSpinBox;
        e->setRange(0, k == QStringLiteral("pct") ? 100 : 1000000000);
        e->setDecimals(2);
        if (k == QStringLiteral("pct"))
            e->setSuffix(QStringLiteral(" ٪"));
        editor = e;
    } else {
        auto* e = new QLineEdit;
        if (f.maxlen > 0)
            e->setMaxLength(f.maxlen);
        if (k == QStringLiteral("phone"))
            e->setLayoutDirection(Qt::LeftToRight);
        editor = e;
    }
    // Placeholders: line edits (the amount box too), plain text and combo boxes
    // (the searchable one too); the other editors show none.
    if (!f.placeholder.isEmpty()) {
        if (auto* e = qobject_cast<QLineEdit*>(editor))
            e->setPlaceholderText(f.placeholder);
        else if (auto* e = qobject_cast<QPlainTextEdit*>(editor))
            e->setPlaceholderText(f.placeholder);
        else if (auto* e = qobject_cast<QComboBox*>(editor))
            e->setPlaceholderText(f.placeholder);
    }
    if (f.readonly) {
        if (auto* e = qobject_cast<W::DateEdit*>(editor))
            e->setReadOnly(true);
        else if (auto* e = qobject_cast<QLineEdit*>(editor))
            e->setReadOnly(true);
        else if (auto* e = qobject_cast<QPlainTextEdit*>(editor))
            e->setReadOnly(true);
        else if (auto* e = qobject_cast<QAbstractSpinBox*>(editor))
            e->setReadOnly(true);
        else
            editor->setEnabled(false);
    }
    if (!f.hint.isEmpty())
        editor->setToolTip(f.hint);
    f.widget = editor;
    return editor;
}

namespace {

// The caption of an extra entry for the stored value `v`.
QString extra_caption(const Field& f, const QVariant& v)
{
    QString text = f.extra_label ? f.extra_label(v) : QString();
    return text.isEmpty() ? W::plain_text(v) : text;
}

// The texts a tags box offers now, extra entries included.
QStringList offered_tags(W::MultiSelect* tags)
{
    QStringList out;
    for (QAction* a : tags->menu()->actions())
        if (a->isCheckable())
            out << a->text();
    return out;
}

// Ticks `wanted` ("|"-separated) on a tags box; names it does not offer join it first.
void set_tags(W::MultiSelect* tags, const QString& wanted)
{
    QStringList offered = offered_tags(tags);
    bool grew = false;
    for (const QString& part : wanted.split(QLatin1Char('|'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty() && !offered.contains(name)) {
            offered << name;
            grew = true;
        }
    }
    if (grew)
        tags->set_options(offered);
    tags->setValue(wanted);
}

}  // namespace

void fill_options(Field& f) { fill_options(f, f.options_fn ? f.options_fn() : f.options); }

void fill_options(Field& f, const Choices& choices)
{
    if (auto* tags = qobject_cast<W::MultiSelect*>(f.widget)) {
        const QStringList ticked = tags->values();
        QStringList texts = tag_texts(choices);
        for (const QString& t : ticked)
            if (!texts.contains(t))
                texts << t;
        tags->set_options(texts);
    } else if (auto* search = qobject_cast<W::SearchCombo*>(f.widget)) {
        const QVariant previous = search->current_data();
        const QString previous_text = search->currentText();
        search->set_items(choices, true);
        if (!previous.isNull() && search->current_data().isNull()) {
            const QSignalBlocker block(search);
            search->addItem(previous_text, previous);
            search->set_data(previous);
        }
    } else if (auto* box = qobject_cast<QComboBox*>(f.widget)) {
        const QVariant previous = box->currentData();
        const QString previous_text = box->currentText();
        const QSignalBlocker block(box);
        box->clear();
        for (const auto& [text, data] : choices)
            box->addItem(text, data);
        int i = box->findData(previous);
        if (i < 0 && !previous.isNull()) {
            box->addItem(previous_text, previous);
            i = box->count() - 1;
        }
        box->setCurrentIndex(i >= 0 ? i : (box->count() > 0 ? 0 : -1));
    }
}

QWidget* focus_widget(const Field& f)
{
    QWidget* w = f.widget;
    if (auto* e = qobject_cast<W::DateEdit*>(w))
        return e->edit;
    if (auto* e = qobject_cast<W::PlateEdit*>(w))
        return e->two;
    if (auto* e = qobject_cast<W::DigitBoxes*>(w))
        return e->cells.isEmpty() ? w : e->cells.first();
    return w;
}

// The editor's own class decides, the most specific first: a searchable combo is
// also a combo box, and the amount box also a line edit.
QVariant get_value(const Field& f)
{
    QWidget* w = f.widget;
    if (auto* e = qobject_cast<W::DigitBoxes*>(w)) {
        const QString t = e->text();
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    if (auto* e = qobject_cast<W::PlateEdit*>(w))
        return e->value();
    if (auto* e = qobject_cast<W::MoneyEdit*>(w))
        return e->value();
    if (auto* e = qobject_cast<W::DateEdit*>(w)) {
        const QString v = e->value();
        return v.isEmpty() ? text_value(e->text()) : QVariant(v);
    }
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return text_value(e->toPlainText());
    if (auto* e = qobject_cast<W::MultiSelect*>(w)) {
        const QString v = e->value();
        return v.isNull() ? QVariant() : QVariant(v);
    }
    if (auto* e = qobject_cast<W::SearchCombo*>(w))
        return e->current_data();
    if (auto* e = qobject_cast<QComboBox*>(w))
        return e->currentData();
    if (auto* e = qobject_cast<QCheckBox*>(w))
        return e->isChecked();
    if (auto* e = qobject_cast<QSpinBox*>(w))
        return e->value();
    if (auto* e = qobject_cast<QDoubleSpinBox*>(w))
        return e->value();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return text_value(e->text());
    return {};
}

void set_value(Field& f, const QVariant& v)
{
    QWidget* w = f.widget;
    const bool empty = is_empty(v);
    if (auto* e = qobject_cast<W::DigitBoxes*>(w)) {
        e->set_value(empty ? QString() : W::plain_text(v));
    } else if (auto* e = qobject_cast<W::PlateEdit*>(w)) {
        e->setValue(v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap());
    } else if (auto* e = qobject_cast<W::MoneyEdit*>(w)) {
        e->setValue(empty ? QVariant(0) : v);
    } else if (auto* e = qobject_cast<W::DateEdit*>(w)) {
        if (!empty)
            e->setValue(v.toString());
        else
            e->setValue(f.kind == QStringLiteral("date") ? app::core::jalali::today() : QString());
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        e->setPlainText(empty ? QString() : W::plain_text(v));
    } else if (auto* e = qobject_cast<W::MultiSelect*>(w)) {
        set_tags(e, v.isNull() ? QString() : v.toString());
    } else if (auto* e = qobject_cast<W::SearchCombo*>(w)) {
        if (!empty && e->findData(v) < 0) {
            const QSignalBlocker block(e);
            e->addItem(extra_caption(f, v), v);
        }
        e->set_data(v);
    } else if (auto* e = qobject_cast<QComboBox*>(w)) {
        int i = e->findData(v);
        if (i < 0 && !v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty())) {
            const QSignalBlocker block(e);
            e->addItem(extra_caption(f, v), v);
            i = e->count() - 1;
        }
        e->setCurrentIndex(i >= 0 ? i : (e->count() > 0 ? 0 : -1));
    } else if (auto* e = qobject_cast<QCheckBox*>(w)) {
        e->setChecked(v.isNull() ? true : W::is_set(v));
    } else if (auto* e = qobject_cast<QSpinBox*>(w)) {
        e->setValue(empty ? 0 : v.toInt());
    } else if (auto* e = qobject_cast<QDoubleSpinBox*>(w)) {
        e->setValue(empty ? 0.0 : v.toDouble());
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(v.isNull() ? QString() : W::plain_text(v));
    }
}

// ---------------------------------------------------------------- page

namespace {

// A scroll area that asks for the whole size of what it holds, and never less
// than its content's minimum width: the form's window opens as large as its
// fields (the screen permitting) and is never narrowed to cut them sideways.
// Qt's own scroll area asks for at most 36 by 24 lines of text and for almost
// nothing as its minimum.
class WholeArea : public QScrollArea {
public:
    WholeArea()
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
    }
    QSize sizeHint() const override { return around(widget() ? widget()->sizeHint() : QSize()); }
    QSize minimumSizeHint() const override
    {
        const QSize least = around(widget() ? widget()->minimumSizeHint() : QSize());
        return {least.width(), QScrollArea::minimumSizeHint().height()};
    }

private:
    // `content` with the frame and room for the vertical scroll bar.
    QSize around(const QSize& content) const
    {
        const int frame = 2 * frameWidth();
        return content.expandedTo(QSize(0, 0)) + QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
    }
};

// The form's window: Escape and the window's close button ask the page first.
class FormDialog : public QDialog {
public:
    FormDialog(QWidget* parent, std::function<bool()> may_close) : QDialog(parent), may_close_(std::move(may_close)) {}
    void reject() override
    {
        if (!may_close_ || may_close_())
            QDialog::reject();
    }

private:
    std::function<bool()> may_close_;
};

}  // namespace

CrudPage::CrudPage(app::services::base::Context& ctx, QWidget* parent) : QWidget(parent), ctx(ctx) {}

CrudPage::~CrudPage()
{
    if (W::veiled_count() > 0)
        W::wait_veiled(30000);
}

QString CrudPage::store_key() const { return QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1); }

std::optional<qint64> CrudPage::save_record(const Record&, std::optional<qint64>)
{
    throw std::logic_error("save_record is not implemented on this page");
}

QString CrudPage::delete_record(qint64)
{
    throw std::logic_error("delete_record is not implemented on this page");
}

QList<W::TotalItem> CrudPage::totals_items(const Rows& rows)
{
    return {{QStringLiteral("تعداد"), qint64(rows.size()), {}}};
}

QString CrudPage::delete_message(const Record&) { return QStringLiteral("آیا از حذف این رکورد اطمینان دارید؟"); }

void CrudPage::setup()
{
    if (_built)
        return;
    _built = true;
    fields = build_fields();
    if (!record_table.isEmpty()) {
        for (Field& f : fields) {
            const int width = W::column_width(record_table, f.key);
            if (width > 0 && (f.maxlen <= 0 || f.maxlen > width))
                f.maxlen = width;
        }
    }
    _loading = false;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(12);

    _toolbar = new W::FlowLayout(nullptr, 0, 8);
    search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("جستجو..."));
    search->addAction(app::ui::icons::icon(QStringLiteral("search"), C()[u"faint"]), QLineEdit::LeadingPosition);
    search->setMinimumWidth(170);
    search->setClearButtonEnabled(true);
    _search_timer = new QTimer(this);
    _search_timer->setSingleShot(true);
    _search_timer->setInterval(250);
    connect(_search_timer, &QTimer::timeout, this, [this] { reload(); });
    connect(search, &QLineEdit::textChanged, this, [this] { _search_timer->start(); });
    _toolbar->addWidget(search);
    build_filters(_toolbar);
    build_toolbar(_toolbar);
    btn_excel = W::button(QString(), QStringLiteral("excel"), {}, [this] { export_excel(); },
                          QStringLiteral("خروجی اکسل از فهرست"));
    _toolbar->addWidget(btn_excel);
    btn_print = W::button(QString(), QStringLiteral("print"), {}, [this] { print_list(); },
                          QStringLiteral("چاپ فهرست"));
    _toolbar->addWidget(btn_print);
    root->addLayout(_toolbar);
    extra_top(root);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(12);

    form_card = new W::Card(form_title);
    mode_chip = W::label(QStringLiteral("ثبت جدید"), QStringLiteral("Chip"));
    form_card->header->addWidget(mode_chip);
    form_card->setMinimumWidth(form_width - 40);
    _fields_scroll = new WholeArea;
    auto* field_host = new QWidget;
    field_host->setObjectName(QStringLiteral("Transparent"));
    auto* field_lay = new QVBoxLayout(field_host);
    field_lay->setContentsMargins(0, 0, 4, 0);
    grid = new W::FieldGrid(2);
    _place_fields();
    field_lay->addLayout(grid);
    extra_form(field_lay);
    field_lay->addStretch(1);
    _fields_scroll->setWidget(field_host);
    form_card->add(_fields_scroll);

    auto* buttons = new QHBoxLayout;
    btn_save = W::button(QStringLiteral("ذخیره"), QStringLiteral("save"), QStringLiteral("Primary"), [this] { on_save(); },
                         QStringLiteral("ذخیره (Ctrl+S)"));
    btn_new = W::button(QStringLiteral("جدید"), QStringLiteral("plus"), {}, [this] {
        if (can_leave())
            clear_form();
    },
                        QStringLiteral("فرم جدید (Ctrl+N)"));
    btn_delete = W::button(QStringLiteral("حذف"), QStringLiteral("trash"), QStringLiteral("Danger"), [this] { on_delete(); });
    buttons->addWidget(btn_save, 2);
    buttons->addWidget(btn_new, 1);
    buttons->addWidget(btn_delete, 1);
    form_card->add(buttons);

    auto* list_side = new QWidget;
    auto* list_lay = new QVBoxLayout(list_side);
    list_lay->setContentsMargins(0, 0, 0, 0);
    list_lay->setSpacing(8);
    table = new W::DataTable(columns, nullptr, stretch_key);
    if (!give_way_keys.isEmpty())
        W::give_way(table, give_way_keys);
    connect(table, &W::DataTable::selected_row, this, &CrudPage::_on_select);
    list_lay->addWidget(table, 1);
    totals = new W::TotalsBar;
    auto* totals_row = new QHBoxLayout;
    totals_row->addWidget(totals, 1);
    list_lay->addLayout(totals_row);

    QToolButton* chooser = table->columns_button(&ctx, store_key(), default_hidden);
    chooser->setText(QString());
    chooser->setToolButtonStyle(Qt::ToolButtonIconOnly);
    _toolbar->addWidget(chooser);

    form_dialog = new FormDialog(this, [this] { return can_leave(); });
    form_dialog->setWindowTitle(form_title);
    form_dialog->setLayoutDirection(Qt::RightToLeft);
    form_dialog->setMinimumWidth(form_width + 120);
    auto* dlg_lay = new QVBoxLayout(form_dialog);
    dlg_lay->setContentsMargins(14, 12, 14, 12);
    _form_scroll = new WholeArea;
    _form_scroll->setWidget(form_card);
    dlg_lay->addWidget(_form_scroll);
    W::keep_focus_in_view(form_dialog);

    btn_add = W::button(QStringLiteral("ثبت جدید"), QStringLiteral("plus"), QStringLiteral("Primary"), [this] { open_new(); });
    btn_edit = W::button(QStringLiteral("ویرایش"), QStringLiteral("edit"), {}, [this] { open_edit(); });
    // Both land just before the Excel button (Excel and the column chooser follow).
    _toolbar->insertWidget(_toolbar->count() - 2, btn_add);
    _toolbar->insertWidget(_toolbar->count() - 2, btn_edit);

    if (has_dbl_details())
        connect(table, &W::DataTable::activated_row, this, [this](const QVariantMap& row) { _dbl_details(row); });
    else
        connect(table, &W::DataTable::activated_row, this, [this] { open_edit(); });
    // In the list, Return opens the chosen row as a double-click does (its
    // details, or its form) and F2 its form.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), table);
        enter->setContext(Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, [this] {
            const auto row = table->current();
            if (!row)
                return;
            if (has_dbl_details())
                _dbl_details(row->to_map());
            else
                open_edit();
        });
    }
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), table);
    f2->setContext(Qt::WidgetShortcut);
    connect(f2, &QShortcut::activated, this, [this] { open_edit(); });

    splitter->addWidget(list_side);
    root->addWidget(splitter, 1);

    // The form lives in a window of its own: its keys are bound there too.
    for (QWidget* owner : {static_cast<QWidget*>(this), static_cast<QWidget*>(form_dialog)}) {
        connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), owner), &QShortcut::activated, this,
                [this] { on_save(); });
        connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+N")), owner), &QShortcut::activated, this,
                [this] { open_new(); });
    }
    // Delete on a selected row of the list offers to delete it.
    auto* del = new QShortcut(QKeySequence(Qt::Key_Delete), table);
    del->setContext(Qt::WidgetWithChildrenShortcut);
    connect(del, &QShortcut::activated, this, [this] { _ask_delete(); });
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this), &QShortcut::activated, this,
            [this] { search->setFocus(); });

    apply_permissions();
    refresh_options();
    _options_read_by_setup = _background_options.pending();
    clear_form();
}

void CrudPage::_place_fields()
{
    for (Field& f : fields) {
        if (f.kind == QStringLiteral("section")) {
            grid->newline();
            grid->addWidget(W::label(f.label, QStringLiteral("SectionTitle")), grid->_r, 0, 1, 2);
            grid->_r += 2;
            continue;
        }
        QWidget* editor = make_widget(f);
        _watch(f);
        if (f.kind == QStringLiteral("bool")) {
            // A check box carries its own caption and fills a row by itself.
            grid->newline();
            grid->add(QString(), editor, 2);
            continue;
        }
        const QString caption = f.required ? f.label + QStringLiteral(" *") : f.label;
        grid->add(caption, editor, f.span, f.words_label);
    }
}

void CrudPage::_watch(Field& f)
{
    auto mark = [this] {
        if (!_loading)
            _dirty = true;
    };
    QWidget* w = f.widget;
    if (auto* e = qobject_cast<W::DigitBoxes*>(w))
        connect(e, &W::DigitBoxes::changed, this, mark);
    else if (auto* e = qobject_cast<W::PlateEdit*>(w))
        connect(e, &W::PlateEdit::changed, this, mark);
    else if (auto* e = qobject_cast<W::DateEdit*>(w))
        connect(e->edit, &QLineEdit::textChanged, this, mark);
    else if (auto* e = qobject_cast<W::MultiSelect*>(w))
        connect(e, &W::MultiSelect::changed, this, mark);
    else if (auto* e = qobject_cast<W::SearchCombo*>(w))
        connect(e, &QComboBox::currentTextChanged, this, mark);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        connect(e, &QLineEdit::textChanged, this, mark);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        connect(e, &QPlainTextEdit::textChanged, this, mark);
    else if (auto* e = qobject_cast<QCheckBox*>(w))
        connect(e, &QCheckBox::toggled, this, mark);
    else if (auto* e = qobject_cast<QComboBox*>(w))
        connect(e, &QComboBox::currentIndexChanged, this, mark);
    else if (auto* e = qobject_cast<QSpinBox*>(w))
        connect(e, &QSpinBox::valueChanged, this, mark);
    else if (auto* e = qobject_cast<QDoubleSpinBox*>(w))
        connect(e, &QDoubleSpinBox::valueChanged, this, mark);
}

bool CrudPage::can_leave()
{
    if (!_dirty || _asking)
        return !_dirty;
    _asking = true;
    QWidget* asker = form_dialog && form_dialog->isVisible() ? static_cast<QWidget*>(form_dialog)
                                                             : static_cast<QWidget*>(this);
    if (!may_edit()) {
        // Nothing typed here can be saved: the only choice is to let it go or stay.
        const bool leave = W::confirm(asker, QStringLiteral("شما اجازهٔ ویرایش این بخش را ندارید و تغییرات این فرم "
                                                            "ذخیره نمی‌شود. از آن‌ها صرف‌نظر شود؟"));
        if (leave)
            _dirty = false;
        _asking = false;
        return leave;
    }
    const W::Unsaved answer = W::ask_unsaved(asker);
    bool leave = false;
    if (answer == W::Unsaved::Save) {
        on_save();
        leave = !_dirty;
    } else if (answer == W::Unsaved::Discard) {
        _dirty = false;
        leave = true;
    }
    _asking = false;
    return leave;
}

void CrudPage::_ask_delete()
{
    if (!table->current() || !current_id)
        return;
    if (!ctx.can(perm + QStringLiteral(".delete"))) {
        W::run_safely(this, [this] { ctx.require(perm + QStringLiteral(".delete")); });
        return;
    }
    if (!btn_delete->isEnabled())
        return;
    on_delete();
}

void CrudPage::open_new()
{
    if (!check_may_edit())
        return;
    if (!can_leave()) {
        show_form();
        return;
    }
    clear_form();
    show_form(QStringLiteral("ثبت جدید"));
}

void CrudPage::open_edit()
{
    const auto row = table->current();
    if (!row) {
        W::info(this, QStringLiteral("ابتدا یک ردیف از فهرست را انتخاب کنید."));
        return;
    }
    const auto rec = W::run_safely(this, [&] { return get_record(row->to_map()); });
    if (!rec || !rec->has_value())
        return;
    fill_form(**rec);
    show_form(QStringLiteral("ویرایش"));
}

void CrudPage::show_form(const QString& mode)
{
    form_dialog->setWindowTitle(mode.isEmpty() ? form_title : form_title + QStringLiteral(" — ") + mode);
    _fit_form();
    form_dialog->show();
    _keep_form_on_screen();
    form_dialog->raise();
    form_dialog->activateWindow();
    // A form opened anew starts at its first field; one shown again over edits
    // the user kept stays where they were.
    if (!mode.isEmpty())
        _form_to_top();
    for (Field& f : fields) {
        if (f.widget && f.widget->isEnabled()) {
            focus_widget(f)->setFocus();
            break;
        }
    }
}

void CrudPage::_fit_form()
{
    // The fields may have changed since the last opening (rows shown or hidden
    // by the page, another display scale): the scroll areas' hints follow them.
    for (QWidget* area : {static_cast<QWidget*>(_fields_scroll), static_cast<QWidget*>(_form_scroll)})
        area->updateGeometry();
    form_card->layout()->invalidate();
    form_card->layout()->activate();
    // The card's own height and 70 for the window's margins, at most 0.85 of
    // the screen's free height, worked out afresh at every opening; the width
    // holds the fields and never falls below what the user dragged it to.
    QScreen* s = form_dialog->screen() ? form_dialog->screen() : QGuiApplication::primaryScreen();
    const std::optional<QRect> available = s ? std::optional<QRect>(s->availableGeometry()) : std::nullopt;
    const int cap = available && !available->isNull() ? int(available->height() * 0.85) : 800;
    const bool sized = form_dialog->size() != QSize(640, 480);
    form_dialog->layout()->activate();
    int width = std::max({form_width + 140, form_dialog->sizeHint().width(), form_dialog->minimumWidth(),
                          sized ? form_dialog->width() : 0});
    if (available && !available->isNull())
        width = std::min(width, available->width());
    form_dialog->resize(width, std::min(form_card->sizeHint().height() + 70, cap));
}

void CrudPage::_keep_form_on_screen()
{
    // Centred over the page, a wide form may stick out of the screen's edge; a
    // window the user moved, or one grown since, may too.
    QScreen* s = screen();
    if (!s)
        return;
    const QRect available = s->availableGeometry();
    const QRect frame = form_dialog->frameGeometry();
    QPoint at = frame.topLeft();
    at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() - frame.width() + 1)));
    at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() - frame.height() + 1)));
    if (at != frame.topLeft())
        form_dialog->move(at);
}

void CrudPage::_form_to_top()
{
    for (QScrollArea* area : {_form_scroll, _fields_scroll}) {
        area->verticalScrollBar()->setValue(0);
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->minimum());
    }
}

void CrudPage::close_form() { form_dialog->hide(); }

void CrudPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised main window hides its pages too (spontaneously): the form
    // then stays as it was.
    if (!event->spontaneous() && form_dialog)
        close_form();
}

Field& CrudPage::field(const QString& key)
{
    for (Field& f : fields)
        if (f.key == key)
            return f;
    throw std::logic_error(("no field " + key).toStdString());
}

QWidget* CrudPage::w(const QString& key) { return field(key).widget; }

void CrudPage::apply_permissions()
{
    const bool may = may_edit();
    btn_save->setEnabled(may);
    btn_new->setEnabled(true);
    btn_delete->setEnabled(ctx.can(perm + QStringLiteral(".delete")) && current_id.has_value());
    // A new record is one the user could never save.
    if (btn_add)
        btn_add->setEnabled(may);
}

bool CrudPage::may_edit() const { return ctx.can(perm + QStringLiteral(".edit")); }

bool CrudPage::check_may_edit()
{
    if (may_edit())
        return true;
    // The services' own refusal, so the page says what they would.
    W::run_safely(this, [this] { ctx.require(perm + QStringLiteral(".edit")); });
    return false;
}

void CrudPage::refresh_options()
{
    // Refilling the choices is no edit of the form: the choices shown stay.
    const bool was_loading = _loading;
    _loading = true;
    QList<int> later;
    for (int i = 0; i < fields.size(); ++i) {
        Field& f = fields[i];
        if (!f.widget || (f.kind != QStringLiteral("combo") && f.kind != QStringLiteral("search") && f.kind != QStringLiteral("tags")))
            continue;
        if (f.options_in_background && f.options_fn)
            later.append(i);
        else
            fill_options(f);
    }
    _loading = was_loading;
    // The window refreshes a page right after building it: the read its setup
    // started, still under way, gives the choices as they are now.
    if (later.isEmpty() || (std::exchange(_options_read_by_setup, false) && _background_options.pending()))
        return;
    QList<std::function<Choices()>> reads;
    for (int i : later)
        reads.append(fields[i].options_fn);
    const quint64 ticket = _background_options.start();
    W::run_veiled(
        this, QStringLiteral("در حال بارگذاری..."),
        [reads] {
            QList<Choices> read;
            for (const auto& fn : reads)
                read.append(fn());
            return read;
        },
        [this, ticket, later](std::optional<QList<Choices>> read) {
            if (!_background_options.current(ticket))
                return;
            _background_options.landed(ticket);
            if (!read)
                return;
            const bool was_loading = _loading;
            _loading = true;
            for (qsizetype k = 0; k < later.size() && later[k] < fields.size(); ++k)
                fill_options(fields[later[k]], read->at(k));
            _loading = was_loading;
        });
}

void CrudPage::refresh()
{
    refresh_options();
    reload();
}

// ---------------------------------------------------------------- record cycle

CrudPage::Loader CrudPage::list_loader(const QVariantMap&) { return {}; }

void CrudPage::reload()
{
    const QVariantMap filters = filter_state();
    Loader work = list_loader(filters);
    if (!work)
        work = [] { return LoadedRows(); };
    const quint64 ticket = _loads.start();
    W::run_veiled(table->parentWidget(), QStringLiteral("در حال بارگذاری..."), std::move(work),
                  [this, ticket, filters](std::optional<LoadedRows> rows) {
                      if (!_loads.current(ticket))
                          return;
                      if (filter_state() != filters) {
                          reload();
                          return;
                      }
                      _loads.landed(ticket);
                      _show_rows(rows ? std::move(rows->rows) : Rows());
                      emit list_loaded();
                  });
}

void CrudPage::_show_rows(Rows rows)
{
    table->set_rows(std::move(rows));
    // The search box keeps the rows in which a shown column holds its text,
    // unless the service already searched; the totals cover the rows shown.
    table->filter_text(service_searches ? QString() : search->text());
    // Without a search every row is shown: the totals read them where they are.
    totals->set_items(totals_items(table->proxy->search().isEmpty() ? table->rows() : table->visible_rows()));
    if (current_id && *current_id != 0) {
        _reloading = true;
        table->select_id(*current_id);
        _reloading = false;
    }
}

Record CrudPage::collect()
{
    Record data;
    for (const Field& f : fields) {
        if (!f.widget)
            continue;
        const QVariant v = get_value(f);
        if (f.kind == QStringLiteral("plate")) {
            const QVariantMap parts = v.toMap();
            for (auto it = parts.begin(); it != parts.end(); ++it)
                data.insert(it.key(), it.value());
        } else {
            data.insert(f.key, v);
        }
    }
    return data;
}

void CrudPage::_set_chip(const QString& text, const QString& name)
{
    mode_chip->setText(text);
    mode_chip->setObjectName(name);
    mode_chip->style()->unpolish(mode_chip);
    mode_chip->style()->polish(mode_chip);
}

void CrudPage::clear_form()
{
    _loading = true;
    current_id.reset();
    for (Field& f : fields) {
        if (!f.widget)
            continue;
        set_value(f, f.default_fn ? f.default_fn() : f.default_value);
    }
    _set_chip(QStringLiteral("ثبت جدید"), QStringLiteral("Chip"));
    table->clearSelection();
    _loading = false;
    _dirty = false;
    after_fill(std::nullopt);
    apply_permissions();
    _form_to_top();
    for (Field& f : fields) {
        if (f.widget && f.widget->isEnabled()) {
            focus_widget(f)->setFocus();
            break;
        }
    }
}

void CrudPage::fill_form(const Record& rec)
{
    _loading = true;
    const QVariant id = rec.value(QStringLiteral("id"));
    current_id = id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong());
    for (Field& f : fields) {
        if (!f.widget)
            continue;
        set_value(f, f.kind == QStringLiteral("plate") ? QVariant(rec) : rec.value(f.key));
    }
    _set_chip(QStringLiteral("ویرایش رکورد ") + (current_id ? QString::number(*current_id) : QString()),
              QStringLiteral("ChipWarn"));
    _loading = false;
    _dirty = false;
    after_fill(rec);
    apply_permissions();
}

void CrudPage::_on_select(const QVariant& row)
{
    if (!row.isValid() || row.isNull())
        return;
    // A reload re-selects the form's record; typed edits not yet saved stay.
    if ((_reloading || _asking) && _dirty)
        return;
    const Record r = row.toMap();
    const QVariant picked = r.value(QStringLiteral("id"));
    if (_dirty && !(current_id && picked.toLongLong() == *current_id)) {
        if (!can_leave()) {
            // The form keeps its edits: the list goes back to the form's record.
            _asking = true;
            if (current_id)
                table->select_id(*current_id);
            else
                table->clearSelection();
            _asking = false;
            return;
        }
        // A save re-selects the saved record: the list goes to the picked row,
        // whose selection fills the form.
        const auto now = table->current();
        if (!now || now->value(QStringLiteral("id")) != picked) {
            table->select_id(picked);
            return;
        }
    }
    const auto rec = W::run_safely(this, [&] { return get_record(r); });
    if (rec && rec->has_value())
        fill_form(**rec);
}

void CrudPage::on_save()
{
    if (!check_may_edit() || !btn_save->isEnabled())
        return;
    const Record data = collect();
    for (Field& f : fields) {
        if (!f.required || !f.widget || f.kind == QStringLiteral("bool"))
            continue;
        const QVariant v = data.value(f.key);
        bool missing = v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
        if (!missing && v.typeId() != QMetaType::QString && v.canConvert<double>())
            missing = v.toDouble() == 0.0;
        if (missing) {
            W::error(this, QStringLiteral("وارد کردن «") + f.label + QStringLiteral("» الزامی است."));
            f.widget->setFocus();
            return;
        }
    }
    for (Field& f : fields) {
        if (f.kind != QStringLiteral("phone") || !f.widget)
            continue;
        if (!app::core::text::is_phone_text(data.value(f.key).toString())) {
            W::error(this, QStringLiteral("«") + f.label
                               + QStringLiteral("» فقط می‌تواند رقم، فاصله، «+»، «-» و پرانتز داشته باشد."));
            f.widget->setFocus();
            return;
        }
    }
    if (!confirm_save(data))
        return;
    const bool was_new = !current_id.has_value();
    const auto rid = W::run_safely(this, [&] { return save_record(data, current_id); });
    if (!rid)
        return;
    if (rid->has_value())
        current_id = **rid;
    _dirty = false;
    W::toast(this, QStringLiteral("اطلاعات با موفقیت ذخیره شد."), 2600, QStringLiteral("success"));
    reload();
    if (was_new)
        clear_form();
    else if (current_id && *current_id != 0)
        table->select_id(*current_id);
    if (!keep_form_open)
        close_form();
}

void CrudPage::on_delete()
{
    if (!current_id || !btn_delete->isEnabled())
        return;
    const qint64 rid = *current_id;
    Record row{{QStringLiteral("id"), rid}};
    for (const W::RowMap& r : table->rows()) {
        if (r.value(QStringLiteral("id")) == QVariant(rid) || r.value(QStringLiteral("id")).toLongLong() == rid) {
            row = r.to_map();
            break;
        }
    }
    if (!W::confirm(this, delete_message(row)))
        return;
    const auto res = W::run_safely(this, [&] { return delete_record(rid); });
    if (!res)
        return;
    if (*res == QStringLiteral("deactivated"))
        W::info(this, QStringLiteral("به دلیل وجود سوابق مرتبط، این رکورد حذف نشد و «غیرفعال» شد تا اطلاعات گذشته حفظ شود."));
    else
        W::toast(this, QStringLiteral("رکورد حذف شد."));
    current_id.reset();
    reload();
    clear_form();
    close_form();
}

void CrudPage::export_excel()
{
    const Rows rows = table->visible_rows();
    // The workbook names the filter as the printed list does.
    app::ui::export_::export_table(this, export_title, table->shown_columns(), rows, totals_items(rows), &ctx,
                                   filter_caption());
}

void CrudPage::print_list()
{
    const Rows rows = table->visible_rows();
    auto report = app::reports::engine::table_report(&ctx, export_title, table->shown_columns(), rows, totals_items(rows),
                                                     filter_caption());
    app::reports::preview::show_report(this, &ctx, std::move(report));
}

}  // namespace app::ui::crud
