// A page's own foldable box of its smart-check flags.
#include "app/ui/smart_flags/smart_flags.h"

#include "app/ui/theme/theme.h"
#include "app/ui/widgets/cards.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/safe_call.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace app::ui::smart_flags {

namespace widgets = app::ui::widgets;
using app::ui::theme::C;

namespace {

const QString BOX_TITLE = QStringLiteral("بررسی هوشمند");

// The key under which an error flag opens the box once.
QString open_key(const Flag& flag)
{
    const QString code = flag.value(QStringLiteral("code")).toString();
    return code.isEmpty() ? flag.value(QStringLiteral("title")).toString() : code;
}

}  // namespace

SmartFlagsBox::SmartFlagsBox(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    section = new widgets::CollapsibleSection(BOX_TITLE, {}, this, false);
    lay->addWidget(section);
}

void SmartFlagsBox::set_flags(const Flags& flags, const Actions& actions, const Dismiss& on_dismiss)
{
    _flags = flags;
    _actions = actions;
    _own_dismiss = !on_dismiss && _resolve_ctx(this);
    _on_dismiss = on_dismiss;
    int n_err = 0, n_warn = 0;
    for (const Flag& flag : std::as_const(_flags)) {
        const QString severity = flag.value(QStringLiteral("severity")).toString();
        n_err += severity == QLatin1String("error");
        n_warn += severity == QLatin1String("warn");
    }
    const int notes = int(_flags.size()) - n_err - n_warn;
    if (_flags.isEmpty()) {
        section->set_title(BOX_TITLE + QStringLiteral(" — مشکلی پیدا نشد"));
    } else {
        QStringList parts;
        if (n_err)
            parts << QString::number(n_err) + QStringLiteral(" خطا");
        if (n_warn)
            parts << QString::number(n_warn) + QStringLiteral(" هشدار");
        if (notes)
            parts << QString::number(notes) + QStringLiteral(" توجه");
        section->set_title(BOX_TITLE + QStringLiteral(" — ") + parts.join(QStringLiteral("، ")));
    }
    _clear_layout(section->body_lay);
    if (_flags.isEmpty()) {
        QLabel* clean = widgets::label(
            QStringLiteral("داده‌های این فهرست بررسی شد؛ ناسازگاری یا دادهٔ گم‌شده‌ای پیدا نشد."),
            QStringLiteral("CardHint"), true);
        clean->setStyleSheet(QStringLiteral("color:") + C()[u"success"] + QStringLiteral(";"));
        section->add(clean);
        _auto_expanded_for.clear();
        return;
    }
    for (const Flag& flag : std::as_const(_flags))
        section->add(_flag_row(flag));
    QSet<QString> err_keys;
    for (const Flag& flag : std::as_const(_flags))
        if (flag.value(QStringLiteral("severity")).toString() == QLatin1String("error"))
            err_keys.insert(open_key(flag));
    if (!(err_keys - _auto_expanded_for).isEmpty()) {
        _auto_expanded_for.unite(err_keys);
        section->set_expanded(true);
    }
}

QFrame* SmartFlagsBox::_flag_row(const Flag& flag)
{
    if (!_own_dismiss)
        return flag_row(flag, _actions, _on_dismiss);
    return flag_row(flag, _actions, _dismiss_for(_resolve_ctx(this), flag, [this](const Flag& f) { _box_dismiss(f); }));
}

void SmartFlagsBox::_box_dismiss(const Flag& flag)
{
    Context* ctx = _resolve_ctx(this);
    if (!widgets::run_safely(this, [&] { _dismiss_code_persist(ctx, flag.value(QStringLiteral("code")).toString()); }))
        return;
    Flags rest = _flags;
    rest.removeOne(flag);
    set_flags(rest, _actions, {});
}

}  // namespace app::ui::smart_flags
