// The flag row shared by the pop-up and the flags box, the merging of a
// plate's driver names, and the hand-over of a page's flags to the main window.
#include "app/ui/smart_flags/smart_flags.h"

#include "app/services/drivers/drivers.h"
#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/dialogs.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/holders.h"
#include "app/ui/widgets/safe_call.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace app::ui::smart_flags {

namespace checks = app::services::smart_checks;
namespace widgets = app::ui::widgets;
using app::ui::theme::C;

// The colour is copied out as text and goes into the row's own style sheets, so a row already
// built keeps its colours after a change of theme until it is built again.
Severity _severity(const QString& key)
{
    if (key == QLatin1String("error"))
        return {QStringLiteral("خطا"), C()[u"danger"]};
    if (key == QLatin1String("warn"))
        return {QStringLiteral("هشدار"), C()[u"warning"]};
    return {QStringLiteral("توجه"), C()[u"info"]};
}

QAbstractButton* _compact_button(QAbstractButton* btn)
{
    // A widget's own sheet outranks the application's, so this padding and font size win over the
    // global push button rule, while border and background still come from there.
    btn->setStyleSheet(QStringLiteral("padding:1px 8px;font-size:9pt;"));
    btn->setMinimumHeight(24);
    btn->setMaximumHeight(26);
    // Inside a dialog a push button is auto-default, so Enter could press it; both properties
    // exist only on QPushButton, hence the cast.
    if (auto* push = qobject_cast<QPushButton*>(btn)) {
        push->setDefault(false);
        push->setAutoDefault(false);
    }
    return btn;
}

// The frame comes back without a parent, so the caller has to put it in a layout or delete it.
// Both buttons hold copies of the flag and handler, so they work after the caller's arguments are
// gone and pass on the flag as it was when the row was built.
QFrame* flag_row(const Flag& flag, const Actions& actions, const Dismiss& on_dismiss)
{
    const Severity severity = _severity(flag.value(QStringLiteral("severity")).toString());
    auto* frame = new QFrame;
    // ".QFrame" holds the outline to the row itself: a bare rule would draw it
    // around every label and button inside as well.
    frame->setStyleSheet(QStringLiteral(".QFrame{border:1px solid ") + severity.colour +
                         QStringLiteral(";border-radius:6px;padding:2px 6px;}"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(6);

    auto* mark = new QLabel(severity.mark);
    mark->setStyleSheet(QStringLiteral("color:") + severity.colour + QStringLiteral(";font-weight:800;font-size:9pt;"));
    row->addWidget(mark);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Titles and details come from data (bill numbers, names): never markup.
    auto* title = new QLabel(QStringLiteral("<b>") + flag.value(QStringLiteral("title")).toString().toHtmlEscaped() +
                             QStringLiteral("</b>"));
    // Rich text is needed for the bold tag, which is why the title is escaped: "A<B" goes in as
    // "A&lt;B" and shows as typed. The detail below is plain text and needs no escaping.
    title->setTextFormat(Qt::RichText);
    title->setWordWrap(true);
    column->addWidget(title);
    const QString detail_text = flag.value(QStringLiteral("detail")).toString();
    if (!detail_text.isEmpty()) {
        auto* detail = new QLabel(detail_text);
        detail->setTextFormat(Qt::PlainText);
        detail->setWordWrap(true);
        detail->setStyleSheet(QStringLiteral("color:") + C()[u"muted"] + QStringLiteral(";font-size:9pt;"));
        column->addWidget(detail);
    }
    // Stretch 1 gives the text column all the spare width, so long titles wrap there and the mark
    // and buttons keep their own size.
    row->addLayout(column, 1);

    const QString action = flag.value(QStringLiteral("action")).toString();
    // The last test rejects a key that is present with an empty function, since calling one
    // throws. A flag whose action has no handler still gets its row, only without the button.
    if (!action.isEmpty() && actions.contains(action) && actions.value(action)) {
        QString caption = flag.value(QStringLiteral("action_label")).toString();
        if (caption.isEmpty())
            caption = QStringLiteral("انجام");
        const Action handler = actions.value(action);
        QPushButton* button = widgets::button(caption, {}, {}, [handler, flag] { handler(flag); }, caption);
        _compact_button(button);
        row->addWidget(button);
    }
    if (on_dismiss) {
        auto* dismiss = new QPushButton(QStringLiteral("نمایش نده"));
        dismiss->setFlat(true);
        dismiss->setCursor(Qt::PointingHandCursor);
        dismiss->setStyleSheet(QStringLiteral("color:") + C()[u"muted"] +
                               QStringLiteral(";font-size:9pt;padding:1px 4px;"));
        dismiss->setToolTip(QStringLiteral("دیگه نمایش نده — این بررسی دیگر نشان داده نمی‌شود"));
        QObject::connect(dismiss, &QPushButton::clicked, dismiss, [on_dismiss, flag] { on_dismiss(flag); });
        row->addWidget(dismiss);
    }
    return frame;
}

void _clear_layout(QLayout* lay)
{
    if (!lay)
        return;
    // takeAt hands the item over, so it must be deleted here. Deleting a widget's item leaves the
    // widget alone, hence deleteLater; a nested layout is its own item, so it is emptied first and
    // then freed by the same delete. Spacers need only the delete.
    while (QLayoutItem* item = lay->takeAt(0)) {
        // Hidden at once: the rows are rebuilt from inside a row's own click
        // handler, so they can only be deleted later.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        else if (QLayout* nested = item->layout())
            _clear_layout(nested);
        delete item;
    }
}

// Walks from the widget up through its parents and returns the first context found, so the nearest
// one wins. A null widget, or a chain without a context, gives null.
Context* _resolve_ctx(QWidget* widget)
{
    QSet<QObject*> seen;
    for (QPointer<QObject> at = widget; at; at = at->parent()) {
        if (seen.contains(at.data()))
            return nullptr;
        seen.insert(at.data());
        if (Context* ctx = widgets::context_of(at.data()))
            return ctx;
    }
    return nullptr;
}

void _dismiss_code_persist(Context* ctx, const QString& code)
{
    // Trimming serves only the test for a blank code; the code is passed on exactly as given.
    if (!ctx || code.trimmed().isEmpty())
        return;
    checks::dismiss_code(*ctx, code);
}

Dismiss _dismiss_for(Context* ctx, const Flag& flag, const Dismiss& handler)
{
    // An empty function makes flag_row leave out the dismiss button. This test also has to precede
    // the dereference of ctx below.
    if (!ctx || !handler)
        return {};
    return checks::can_dismiss(*ctx, flag.value(QStringLiteral("code")).toString()) ? handler : Dismiss();
}

// False covers a cancelled dialog, nothing left to merge and a failed step alike.
bool ask_merge_names(QWidget* parent, Context& ctx, const Flag& flag)
{
    // The names are paired with the plate's files here, from the files
    // themselves: a flag's lists differ in length when files repeat a name.
    const QString plate_key = flag.value(QStringLiteral("plate_key")).toString();
    const auto files = widgets::run_safely(parent, [&] { return checks::plate_files(ctx, plate_key); });
    if (!files)
        return false;
    const QStringList names = checks::_distinct_names(*files);
    const QString title = QStringLiteral("یکی‌سازی نام‌ها");
    // The files were read just now, so a flag older than the last merge ends here with a message
    // instead of a choice of one name.
    if (names.size() < 2) {
        widgets::info(parent, QStringLiteral("روی این پلاک دیگر دو نام متفاوت نمانده است؛ چیزی برای یکی‌سازی نیست."),
                      title);
        return false;
    }
    QInputDialog dialog(parent);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setWindowTitle(title);
    dialog.setLabelText(
        QStringLiteral("نام اصلی کدام باشد؟ بقیه نام‌های این پلاک به همین نام تغییر می‌کنند."));
    dialog.setComboBoxItems(names);
    // With typing disabled, the answer can only be one of the listed names, which the search for
    // the file's id relies on.
    dialog.setComboBoxEditable(false);
    dialog.setTextValue(names.first());
    dialog.setOkButtonText(QStringLiteral("تأیید"));
    dialog.setCancelButtonText(QStringLiteral("انصراف"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QString chosen = dialog.textValue();
    if (chosen.isEmpty())
        return false;
    QVariant keep_id;
    // The first file bearing the chosen name supplies the id. With files 4 "A", 7 "B " and 9 "B",
    // choosing "B" keeps 7, because the stored name is trimmed before comparing.
    for (const QVariantMap& file : *files) {
        if (file.value(QStringLiteral("full_name")).toString().trimmed() == chosen) {
            keep_id = file.value(QStringLiteral("id"));
            break;
        }
    }
    // Still null when no file matched or the matching one has no id; stopping here keeps the merge
    // from running without a name to keep.
    if (keep_id.isNull())
        return false;
    const auto merged = widgets::run_safely(
        parent, [&] { return app::services::drivers::merge_plate_names(ctx, plate_key, keep_id); });
    if (!merged)
        return false;
    widgets::toast(parent, QStringLiteral("نام‌های این پلاک به «") + chosen + QStringLiteral("» یکی شد."), 2600,
                   QStringLiteral("success"));
    return true;
}

void report_issues(QWidget* page, const QString& source, const Flags& flags, const Actions& actions,
                   const Dismiss& on_dismiss)
{
    if (!page)
        return;
    // window() is the topmost widget, which is the page itself while it has no parent, so a report
    // made before the page is placed in the main window is dropped silently. The sink is no
    // QObject, hence dynamic_cast.
    auto* sink = dynamic_cast<SmartIssuesSink*>(page->window());
    if (!sink)
        return;
    // An empty list is handed on as well, so the sink also hears of a page that has no flags left.
    sink->set_smart_issues(source, flags, actions, on_dismiss);
}

}  // namespace app::ui::smart_flags
