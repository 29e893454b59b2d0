// The robot pop-up: every page's flags, grouped by source, with actions that
// close it first and a dismissal that hides a check for the whole company.
#include "app/ui/smart_flags/smart_flags.h"

#include "app/services/smart_checks/smart_checks.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/safe_call.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace app::ui::smart_flags {

namespace checks = app::services::smart_checks;
namespace widgets = app::ui::widgets;

namespace {

constexpr int SCROLL_MAX = 420;

QString hidden_caption(int n)
{
    return QStringLiteral("بررسی‌های پنهان (") + QString::number(n) + QStringLiteral(")");
}

}  // namespace

SmartIssuesPopup::SmartIssuesPopup(QWidget* parent) : SmartIssuesPopupBase(parent)
{
    setWindowTitle(QStringLiteral("بررسی هوشمند"));
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(420);
    setMaximumWidth(640);
    setMinimumHeight(120);
    setMaximumHeight(MAX_HEIGHT);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 6, 8, 8);
    lay->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->addWidget(widgets::label(QStringLiteral("🤖 بررسی هوشمند"), QStringLiteral("CardTitle")));
    header->addStretch(1);
    hidden_link = new QPushButton;
    hidden_link->setFlat(true);
    hidden_link->setCursor(Qt::PointingHandCursor);
    hidden_link->setToolTip(QStringLiteral("بررسی‌هایی که کنار گذاشته شده‌اند؛ می‌توانید دوباره نمایششان دهید."));
    hidden_link->hide();
    connect(hidden_link, &QPushButton::clicked, this, [this] { open_hidden_checks(); });
    header->addWidget(hidden_link);
    QPushButton* close_btn = widgets::button(QStringLiteral("✕"), {}, {}, [this] { close(); }, QStringLiteral("بستن"));
    close_btn->setAutoDefault(false);
    header->addWidget(close_btn);
    lay->addLayout(header);

    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setObjectName(QStringLiteral("Transparent"));
    scroll->viewport()->setObjectName(QStringLiteral("Transparent"));
    body = new QWidget;
    body->setObjectName(QStringLiteral("Transparent"));
    body_lay = new QVBoxLayout(body);
    body_lay->setContentsMargins(0, 0, 0, 0);
    body_lay->setSpacing(4);
    scroll->setWidget(body);
    lay->addWidget(scroll, 1);

    more = widgets::label({}, QStringLiteral("CardHint"), true);
    more->setTextFormat(Qt::PlainText);
    more->hide();
    lay->addWidget(more);
}

void SmartIssuesPopup::set_issues(const QList<Group>& groups)
{
    _groups = groups;
    _clear_layout(body_lay);
    int total = 0;
    int shown = 0;
    Context* ctx = _resolve_ctx(this);
    for (int g = 0; g < _groups.size(); ++g) {
        const Group& group = _groups.at(g);
        if (group.flags.isEmpty())
            continue;
        // Every flag counts, also those of groups past the cap, so the line
        // under the rows names all that got no row.
        total += int(group.flags.size());
        if (shown >= MAX_ROWS)
            continue;
        QLabel* title = widgets::label(group.title, QStringLiteral("CardTitle"));
        title->setTextFormat(Qt::PlainText);
        body_lay->addWidget(title);
        const Actions wrapped = _wrap_actions(group.actions);
        for (int i = 0; i < group.flags.size() && shown < MAX_ROWS; ++i) {
            const Flag& flag = group.flags.at(i);
            Dismiss dismiss = group.on_dismiss;
            if (!dismiss)
                dismiss = _dismiss_for(ctx, flag, [this, g, i](const Flag&) { _builtin_dismiss(g, i); });
            body_lay->addWidget(flag_row(flag, wrapped, dismiss));
            ++shown;
        }
    }
    body_lay->addStretch(1);
    if (total > shown) {
        more->setText(QStringLiteral("و ") + QString::number(total - shown) +
                      QStringLiteral(" مورد دیگر — برای دیدن همه، صفحه مربوط را باز کنید."));
        more->show();
    } else {
        more->hide();
    }
    const int hidden = ctx ? int(checks::dismissed_codes(*ctx).size()) : 0;
    hidden_link->setText(hidden_caption(hidden));
    hidden_link->setVisible(hidden > 0);
    _fit_to_content();
}

Actions SmartIssuesPopup::_wrap_actions(const Actions& actions)
{
    Actions wrapped;
    for (auto it = actions.cbegin(); it != actions.cend(); ++it) {
        const Action handler = it.value();
        if (!handler)
            continue;
        wrapped.insert(it.key(), [this, handler](const Flag& flag) {
            close();
            handler(flag);
        });
    }
    return wrapped;
}

void SmartIssuesPopup::_builtin_dismiss(int group, int index)
{
    if (group < 0 || group >= _groups.size() || index < 0 || index >= _groups.at(group).flags.size())
        return;
    const Flag flag = _groups.at(group).flags.at(index);
    Context* ctx = _resolve_ctx(this);
    // A refused or failed write keeps the row: nothing was hidden.
    if (!widgets::run_safely(this, [&] {
            _dismiss_code_persist(ctx, flag.value(QStringLiteral("code")).toString());
        }))
        return;
    QList<Group> rest;
    for (int g = 0; g < _groups.size(); ++g) {
        Group kept = _groups.at(g);
        if (g == group)
            kept.flags.removeAt(index);
        if (!kept.flags.isEmpty())
            rest.append(kept);
    }
    _groups = rest;
    if (rest.isEmpty()) {
        close();
        return;
    }
    set_issues(rest);
}

void SmartIssuesPopup::_fit_to_content()
{
    // Rows just built are measured with their style applied and their text
    // wrapped at the width the window will have. Added to a visible window
    // they would be shown only by a queued call, and until then a layout
    // counts them as hidden.
    for (int i = 0; i < body_lay->count(); ++i)
        if (QWidget* child = body_lay->itemAt(i)->widget())
            child->setVisible(true);
    for (QWidget* child : body->findChildren<QWidget*>())
        child->ensurePolished();
    body_lay->activate();
    const int inner_w = std::max(width(), minimumWidth()) - 16;
    const int content_h =
        std::max({0, body->sizeHint().height(), body_lay->hasHeightForWidth() ? body_lay->totalHeightForWidth(inner_w) : 0});
    scroll->setMinimumHeight(std::max(0, std::min(content_h, SCROLL_MAX)));
    scroll->setMaximumHeight(SCROLL_MAX);
    adjustSize();
    int max_h = MAX_HEIGHT;
    if (QScreen* where = screen())
        max_h = std::min(MAX_HEIGHT, where->availableGeometry().height() - 40);
    if (height() > max_h)
        resize(width(), max_h);
    if (width() < minimumWidth())
        resize(minimumWidth(), height());
}

QDialog* SmartIssuesPopup::open_hidden_checks()
{
    Context* ctx = _resolve_ctx(this);
    if (!ctx)
        return nullptr;
    close();
    auto* dialog = new HiddenChecksDialog(*ctx, parentWidget());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace app::ui::smart_flags
