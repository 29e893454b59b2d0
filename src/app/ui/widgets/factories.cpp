/*
 * Makes the styled widgets of the kit and answers two side questions for them: where help opens
 * and how long a text field may be. Looks come from object names the global sheet matches and from
 * theme colours read at the moment of the call. A click on a help link runs `_open`, which climbs
 * the parent chain for a `HelpOpener` and otherwise calls the one function registered through
 * `set_help_center_opener`. `path_label` and `set_path` work as a pair, and `fit_to_column` rests
 * on the width `column_width` finds in the schema.
 */
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/factories.h"

#include "app/ui/widgets/holders.h"
#include "app/ui/icons/icons.h"

#include "app/core/db/schema.h"

#include <QFrame>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

namespace app::ui::widgets {

namespace {

HelpCenterOpener& help_center_opener()
{
    // Built on first use and handed out by reference, so registering writes to the same object
    // that `_open` later reads; until then it is an empty function.
    static HelpCenterOpener opener;
    return opener;
}

bool breaks_after(QChar c)
{
    static const QString friendly = QStringLiteral("/\\?&=._-+%,:;");
    return friendly.contains(c);
}

}  // namespace

app::services::base::Context* context_of(QObject* object)
{
    // `ContextHolder` is not a QObject, so this is a cross-cast between two bases of one object:
    // it needs the object's real class to derive from both, and gives null for any other object
    // and for a null pointer.
    const auto* holder = dynamic_cast<const ContextHolder*>(object);
    return holder ? holder->ctx : nullptr;
}

QString _button_icon_color(const QString& kind)
{
    if (kind == QLatin1String("Primary") || kind == QLatin1String("Success"))
        return QStringLiteral("#FFFFFF");
    if (kind == QLatin1String("Danger"))
        return app::ui::theme::C()[QStringLiteral("danger")];
    if (kind == QLatin1String("Ghost"))
        return app::ui::theme::C()[QStringLiteral("primary")];
    // A plain button's icon is drawn in the theme's ink: the light themes'
    // slate would look switched off on a dark ground.
    if (app::ui::theme::is_dark())
        return app::ui::theme::C()[QStringLiteral("text")];
    return QStringLiteral("#334155");
}

namespace {

// The button's icon; on a dark ground its disabled look is dimmer than the
// enabled one (the shared disabled grey is nearly the dark themes' ink).
QIcon button_icon(const QString& name, const QString& kind)
{
    if (!app::ui::theme::is_dark())
        return app::ui::icons::icon(name, _button_icon_color(kind), 18);
    // Both modes get a pixmap of their own, because QIcon otherwise derives the disabled look from
    // the normal pixmap.
    QIcon result;
    result.addPixmap(app::ui::icons::pixmap(name, _button_icon_color(kind), 18), QIcon::Normal, QIcon::Off);
    result.addPixmap(app::ui::icons::pixmap(name, app::ui::theme::C()[QStringLiteral("faint")], 18), QIcon::Disabled,
                     QIcon::Off);
    return result;
}

}  // namespace

QPushButton* button(const QString& text, const QString& icon_name, const QString& kind,
                    std::function<void()> on_click, const QString& tooltip)
{
    auto* b = new QPushButton(text);
    if (!kind.isEmpty())
        b->setObjectName(kind);
    if (!icon_name.isEmpty())
        b->setIcon(button_icon(icon_name, kind));
    b->setCursor(Qt::PointingHandCursor);
    // An empty std::function throws when called, so it is not connected at all. The button is the
    // connection's context, which ends the connection with the button; whatever `on_click` refers
    // to must live as long as the button can be clicked.
    if (on_click)
        QObject::connect(b, &QPushButton::clicked, b, [on_click = std::move(on_click)] { on_click(); });
    if (!tooltip.isEmpty())
        b->setToolTip(tooltip);
    return b;
}

namespace {

// The property the sheet's "ownHeight" rules match; a widget already polished
// is polished again so that its rule shows.
void mark_own_height(QWidget* w, int px)
{
    w->setProperty("ownHeight", QString::number(px));
    // A widget not yet polished needs nothing more: its first polish already sees the property.
    if (w->testAttribute(Qt::WA_WState_Polished)) {
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

}  // namespace

void own_height(QPushButton* b, OwnHeight height)
{
    // The call holds where no sheet is applied; the property where one is.
    const int px = height == OwnHeight::Fixed28 ? 28 : height == OwnHeight::AtLeast42 ? 42 : 44;
    if (height == OwnHeight::Fixed28)
        b->setFixedHeight(px);
    else
        b->setMinimumHeight(px);
    mark_own_height(b, px);
}

void own_height(QWidget* box, BoxHeight height)
{
    // The height comes from the switch alone: a new `BoxHeight` value without a case would leave
    // 0, which sets no least height.
    int px = 0;
    switch (height) {
    case BoxHeight::AtLeast38:
        px = 38;
        break;
    }
    box->setMinimumHeight(px);
    mark_own_height(box, px);
}

QLabel* label(const QString& text, const QString& name, bool wrap)
{
    // Plain text: what a label shows may come from the data.
    auto* l = new QLabel(isolate_ltr(text));
    l->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setWordWrap(wrap);
    return l;
}

QLabel* path_label(const QString& name)
{
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(name);
    l->setLayoutDirection(Qt::LeftToRight);
    // Qt mirrors AlignRight in a right-to-left widget, so the left-to-right direction set above is
    // also what keeps the text at the right edge.
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    show_latin(l);
    return l;
}

void set_path(QLabel* label, const QString& path)
{
    label->setText(wrappable(path));
    // The tip is made from the path itself, not from the text with break marks in it.
    label->setToolTip(plain_tip(path));
}

QString wrappable(const QString& text, int every)
{
    // `run` counts the characters since the last place a line can break. With `every` 3, "ab/cdef"
    // gets a mark after "/" (a separator) and after "cde" (three in a row), and "f" ends without
    // one. A space is a break already, so it only resets the count.
    QString out;
    out.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (const QChar c : text) {
        out.append(c);
        if (c.isSpace()) {
            run = 0;
            continue;
        }
        ++run;
        if (breaks_after(c) || run >= every) {
            out.append(_ZWSP);
            run = 0;
        }
    }
    return out;
}

void set_help_center_opener(HelpCenterOpener opener)
{
    help_center_opener() = std::move(opener);
}

void _open(QWidget* parent, const QString& topic)
{
    // The walk starts at `parent` itself and stops at the nearest opener; a null `parent` goes
    // straight to the registered function.
    for (QObject* object = parent; object; object = object->parent()) {
        if (auto* opener = dynamic_cast<HelpOpener*>(object)) {
            opener->open_help(topic);
            return;
        }
    }
    // With nothing registered the request is dropped silently. The context is looked for on
    // `parent` alone, not on its ancestors, so it may be null.
    if (const HelpCenterOpener& open = help_center_opener())
        open(parent, context_of(parent), topic);
}

QPushButton* help_link(QWidget* parent, const QString& topic, const QString& text)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QStringLiteral("HelpLink"));
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(app::ui::icons::icon(QStringLiteral("help"), app::ui::theme::C()[QStringLiteral("primary")], 15));
    b->setFlat(true);
    b->setToolTip(QStringLiteral("باز کردن راهنمای کامل این بخش (کلید F1)"));
    // The link is not a child of `parent` and may outlive it. The QPointer turns null when the
    // parent is destroyed, and `had_parent` tells that case, where a click does nothing, from a
    // link made without a parent, which still opens the help centre.
    QPointer<QWidget> owner(parent);
    const bool had_parent = parent != nullptr;
    QObject::connect(b, &QPushButton::clicked, b, [owner, had_parent, topic] {
        if (had_parent && !owner)
            return;
        _open(owner, topic);
    });
    return b;
}

QFrame* hline()
{
    auto* f = new QFrame;
    f->setFrameShape(QFrame::HLine);
    const QString border = app::ui::theme::C()[QStringLiteral("border")];
    f->setStyleSheet(QStringLiteral("color:") + border + QStringLiteral("; background:") + border
                     + QStringLiteral("; max-height:1px; border:none;"));
    return f;
}

int column_width(const QString& table, const QString& column)
{
    const auto& tables = app::core::db::metadata();
    for (const app::core::db::Table& t : tables) {
        if (t.name != table)
            continue;
        // The first table of that name decides; a column it does not have comes back null and
        // counts as width 0.
        const app::core::db::Column* c = t.column(column);
        return c && c->type == app::core::db::Type::Varchar ? c->width : 0;
    }
    return 0;
}

void fit_to_column(QLineEdit* edit, const QString& table, const QString& column)
{
    const int width = column_width(table, column);
    // Width 0 means no known limit and leaves the edit alone. A line edit starts at 32767, so a
    // column of 50 lowers it to 50, while an edit already limited to 20 keeps 20.
    if (width > 0 && edit->maxLength() > width)
        edit->setMaxLength(width);
}

}  // namespace app::ui::widgets
