#include "app/ui/crud.h"

#include "app/core/money.h"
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

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QHideEvent>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace app::ui::crud {

namespace W = app::ui::widgets;
using app::ui::theme::C;

namespace {

// A scroll area that asks for the whole size of what it holds, and never less
// than its content's minimum width: the form's window opens as large as its
// fields (the screen permitting) and is never narrowed to cut them sideways.
// Qt's own scroll area asks for at most 36 by 24 lines of text and for almost
// nothing as its minimum.
class WholeArea : public QScrollArea {
public:
    explicit WholeArea(QWidget* parent) : QScrollArea(parent)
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

CrudPage::CrudPage(app::services::base::Context& ctx, QWidget* parent) : W::Page(parent), ctx(ctx) {}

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

    // Each part is made where it stays (see `widgets::Page`).
    _toolbar = new W::FlowLayout(nullptr, 0, 8);
    root->addLayout(_toolbar);
    _search_timer = new QTimer(this);
    _search_timer->setSingleShot(true);
    _search_timer->setInterval(250);
    connect(_search_timer, &QTimer::timeout, this, [this] { reload(); });
    if (!search_in_own_row)
        _toolbar->addWidget(make_search(this));
    build_filters(_toolbar);
    build_toolbar(_toolbar);
    btn_excel = W::button(QString(), QStringLiteral("excel"), {}, [this] { export_excel(); },
                          QStringLiteral("خروجی اکسل از فهرست"));
    _toolbar->addWidget(btn_excel);
    btn_print = W::button(QString(), QStringLiteral("print"), {}, [this] { print_list(); },
                          QStringLiteral("چاپ فهرست"));
    _toolbar->addWidget(btn_print);
    extra_top(root);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    root->addWidget(splitter, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(12);

    // The form lives in a window of its own. It is built from the window
    // inwards, each part placed before it is filled (see `widgets::Page`).
    form_dialog = new FormDialog(this, [this] { return can_leave(); });
    form_dialog->setWindowTitle(form_title);
    form_dialog->setLayoutDirection(Qt::RightToLeft);
    form_dialog->setMinimumWidth(form_width + 120);
    auto* dlg_lay = new QVBoxLayout(form_dialog);
    dlg_lay->setContentsMargins(14, 12, 14, 12);
    _form_scroll = new WholeArea(form_dialog);
    dlg_lay->addWidget(_form_scroll);
    form_card = new W::Card(form_title);
    _form_scroll->setWidget(form_card);
    // The sheet draws the card's rounded face; the fill the area asks of its
    // content would show a square of the card's colour at its corners.
    form_card->setAutoFillBackground(false);
    mode_chip = W::label(QStringLiteral("ثبت جدید"), QStringLiteral("Chip"));
    form_card->header->addWidget(mode_chip);
    form_card->setMinimumWidth(form_width - 40);
    _fields_scroll = new WholeArea(form_card);
    form_card->add(_fields_scroll);
    auto* field_host = new QWidget;
    field_host->setObjectName(QStringLiteral("Transparent"));
    auto* field_lay = new QVBoxLayout(field_host);
    field_lay->setContentsMargins(0, 0, 4, 0);
    _fields_scroll->setWidget(field_host);
    grid = new W::FieldGrid(2);
    field_lay->addLayout(grid);
    _place_fields();
    extra_form(field_lay);
    field_lay->addStretch(1);

    auto* buttons = new QHBoxLayout;
    form_card->add(buttons);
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

    auto* list_side = new QWidget;
    splitter->addWidget(list_side);
    auto* list_lay = new QVBoxLayout(list_side);
    list_lay->setContentsMargins(0, 0, 0, 0);
    list_lay->setSpacing(8);
    table = new W::DataTable(columns, list_side, stretch_key);
    if (!give_way_keys.isEmpty())
        W::give_way(table, give_way_keys);
    connect(table, &W::DataTable::selected_row, this, &CrudPage::_on_select);
    list_lay->addWidget(table, 1);
    auto* totals_row = new QHBoxLayout;
    list_lay->addLayout(totals_row);
    totals = new W::TotalsBar(list_side);
    totals_row->addWidget(totals, 1);

    QToolButton* chooser = table->columns_button(&ctx, store_key(), default_hidden);
    chooser->setText(QString());
    chooser->setToolButtonStyle(Qt::ToolButtonIconOnly);
    _toolbar->addWidget(chooser);

    W::keep_focus_in_view(form_dialog);

    btn_add = W::button(QStringLiteral("ثبت جدید"), QStringLiteral("plus"), QStringLiteral("Primary"), [this] { open_new(); });
    btn_edit = W::button(QStringLiteral("ویرایش"), QStringLiteral("edit"), {}, [this] { open_edit(); });
    // Both land just before the Excel button: the page's own items, «ثبت جدید»,
    // «ویرایش», then Excel, print and the column chooser.
    _toolbar->insertWidget(_toolbar->indexOf(btn_excel), btn_add);
    _toolbar->insertWidget(_toolbar->indexOf(btn_excel), btn_edit);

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

QLineEdit* CrudPage::make_search(QWidget* parent)
{
    search = new QLineEdit(parent);
    search->setPlaceholderText(QStringLiteral("جستجو..."));
    search->addAction(app::ui::icons::icon(QStringLiteral("search"), C()[u"faint"]), QLineEdit::LeadingPosition);
    search->setMinimumWidth(170);
    search->setClearButtonEnabled(true);
    connect(search, &QLineEdit::textChanged, this, [this] { _search_timer->start(); });
    return search;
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
        // A check box carries its own caption and fills a row by itself.
        const bool check = f.kind == QStringLiteral("bool");
        if (check)
            grid->newline();
        const int span = check ? 2 : f.span;
        QWidget* editor = make_widget(f, grid->cell(span));
        _watch(f);
        const QString caption = check ? QString() : f.required ? f.label + QStringLiteral(" *") : f.label;
        grid->add(caption, editor, span, f.words_label);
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
    const QSize room = W::screen_room(form_dialog);
    const int cap = room.height() < QWIDGETSIZE_MAX ? int(room.height() * 0.85) : 800;
    const bool sized = form_dialog->size() != QSize(640, 480);
    form_dialog->layout()->activate();
    const int width = std::max({form_width + 140, form_dialog->sizeHint().width(), form_dialog->minimumWidth(),
                                sized ? form_dialog->width() : 0});
    form_dialog->resize(std::min(width, room.width()), std::min(form_card->sizeHint().height() + 70, cap));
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
    struct Read {
        std::function<Choices()> fn;
        // The editor is a searchable combo: its entries are built on the worker too.
        bool search = false;
    };
    QList<Read> reads;
    for (int i : later)
        reads.append({fields[i].options_fn, qobject_cast<W::SearchCombo*>(fields[i].widget) != nullptr});
    const quint64 ticket = _background_options.start();
    struct Landed {
        Choices choices;
        std::optional<W::PreparedEntries> entries;
    };
    W::run_veiled(
        this, QStringLiteral("در حال بارگذاری..."),
        [reads] {
            std::vector<Landed> read;
            for (const Read& r : reads) {
                Landed one;
                if (r.search)
                    one.entries = W::SearchCombo::prepare(r.fn());
                else
                    one.choices = r.fn();
                read.push_back(std::move(one));
            }
            return read;
        },
        [this, ticket, later](std::optional<std::vector<Landed>> read) {
            if (!_background_options.current(ticket))
                return;
            _background_options.landed(ticket);
            if (!read)
                return;
            const bool was_loading = _loading;
            _loading = true;
            for (qsizetype k = 0; k < later.size() && later[k] < fields.size(); ++k) {
                Landed& one = (*read)[size_t(k)];
                if (one.entries)
                    fill_options(fields[later[k]], std::move(*one.entries));
                else
                    fill_options(fields[later[k]], one.choices);
            }
            _loading = was_loading;
        });
}

void CrudPage::refresh()
{
    refresh_options();
    reload();
}

}  // namespace app::ui::crud
