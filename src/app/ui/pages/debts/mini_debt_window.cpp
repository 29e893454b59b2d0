/*
 * Answers how much is still owed on a plate, in a small tool window, and leads from there to the
 * debts page. A change in the plate field restarts a single-shot timer, and when it runs out
 * `search` reads the unsettled debts, writes a summary into one label and enables the button if
 * rows were found. The button hands the plate to the debts page and reloads that page. The main
 * window is held through a guarded pointer, checked before use because it may be destroyed first.
 */
#include "app/ui/pages/debts/mini_debt_window.h"

#include "app/core/log.h"
#include "app/core/money.h"
#include "app/services/base/base.h"
#include "app/services/debts/debts.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/pages/debts/debts.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/factories.h"
#include "app/ui/widgets/plate_edit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace app::ui::pages::mini_debt_window {

namespace W = app::ui::widgets;
namespace svc = app::services::debts;

namespace {

app::core::log::Logger log()
{
    return app::core::log::get(QStringLiteral("app.ui.pages.mini_debt_window"));
}

const QString NO_RIGHT = QStringLiteral("شما مجوز انجام این عملیات را ندارید.");

}  // namespace

// `QRect::right()` and `bottom()` are the last pixel inside the area, not one past it. For an area
// at (0, 0) of 1920x1040 and a 360x190 window this gives x = 1919 - 360 - 16 = 1543 and y = 1039 -
// 190 - 16 = 833. An area with another origin works too, as its offset is part of both values.
QPoint bottom_right_corner(const QRect& area, const QSize& size)
{
    return {area.right() - size.width() - 16, area.bottom() - size.height() - 16};
}

QScreen* screen_for(const QPoint& point)
{
    if (QScreen* at = QGuiApplication::screenAt(point))
        return at;
    return QGuiApplication::primaryScreen();
}

// `main_` must not be null: its context is bound here as a reference, which, unlike `main`, does
// not turn null later.
MiniDebtWindow::MiniDebtWindow(MainWindow* main_) : W::Page(nullptr), main(main_), ctx(*main_->ctx)
{
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    // Closing only hides the window, so the typed plate and the last answer are still there when
    // it is shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    connect(main_, &QObject::destroyed, this, &QObject::deleteLater);
    setWindowTitle(QStringLiteral("بدهی پلاک"));
    setLayoutDirection(Qt::RightToLeft);
    resize(360, 190);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(14, 12, 14, 12);
    lay->setSpacing(10);
    auto* row = new QHBoxLayout;
    plate = new W::PlateEdit;
    plate->setToolTip(QStringLiteral("هر تکه‌ای از پلاک را که می‌دانید وارد کنید."));
    row->addWidget(plate, 1);
    lay->addLayout(row);
    result = W::label(QStringLiteral("پلاک را وارد کنید."), QStringLiteral("CardHint"), true);
    // The label parses HTML, so text from the data has to be escaped before it is set, as `search`
    // does with the name.
    result->setTextFormat(Qt::RichText);
    lay->addWidget(result);
    btn_go = W::button(QStringLiteral("رفتن به دفتر بدهکاران"), QStringLiteral("debt"), {}, [this] { go_to_debts(); });
    btn_go->setEnabled(false);
    lay->addWidget(btn_go);
    _search_timer = new QTimer(this);
    // Each change restarts the wait: changes at 0, 200 and 400 ms lead to one search, at about 750
    // ms.
    _search_timer->setSingleShot(true);
    _search_timer->setInterval(350);
    connect(_search_timer, &QTimer::timeout, this, [this] { search(); });
    connect(plate, &W::PlateEdit::changed, this, [this] { _search_timer->start(); });
    // Has to follow `resize`, since the corner is worked out from the current size.
    _move_bottom_right();
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        // Static, so the note is logged once per run however many windows are built.
        static bool told = false;
        if (!told) {
            told = true;
            log().info(QStringLiteral("Wayland without XWayland: the plate-debt window is a plain tool window; "
                                      "the compositor decides its place and whether it stays on top"));
        }
    }
}

void MiniDebtWindow::_move_bottom_right()
{
    QScreen* screen = nullptr;
    if (main)
        screen = screen_for(main->geometry().center());
    else
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(bottom_right_corner(screen->availableGeometry(), size()));
}

void MiniDebtWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    raise();
    activateWindow();
}

void MiniDebtWindow::search()
{
    // Counted before the checks, so refused and empty searches count as well.
    ++searches;
    // Checked at every search: the user's rights may change while the window lives.
    if (!ctx.can(QStringLiteral("debts.view"))) {
        result->setText(NO_RIGHT);
        btn_go->setEnabled(false);
        return;
    }
    if (plate->is_empty()) {
        result->setText(QStringLiteral("پلاک را وارد کنید."));
        btn_go->setEnabled(false);
        return;
    }
    svc::ListFilter filter;
    filter.status = QStringLiteral("unsettled");
    filter.plate = plate->search_value();
    const svc::CompactRows rows = svc::list_debts(ctx, filter);
    if (rows.isEmpty()) {
        result->setText(QStringLiteral("برای این پلاک بدهی بازی نیست."));
        btn_go->setEnabled(false);
        return;
    }
    // Three debts on two plates give one summed amount, "1 other plate" and "3 debts": the set
    // drops repeated plate keys, while the debt count is the number of rows.
    qint64 total = 0;
    QSet<QString> plates;
    for (const auto& r : rows) {
        total += r.value(QStringLiteral("remaining")).toLongLong();
        plates.insert(r.value(QStringLiteral("plate_key")).toString());
    }
    // `rows` is not empty here, so `first()` is valid. Only the first row's driver is named.
    const QString name = rows.first().value(QStringLiteral("driver_name")).toString();
    QString who = QStringLiteral("<b>") + name.toHtmlEscaped() + QStringLiteral("</b>");
    if (plates.size() > 1)
        who += QStringLiteral(" و ") + QString::number(plates.size() - 1) + QStringLiteral(" پلاک دیگر");
    result->setText(who + QStringLiteral("<br>مانده بدهی: <b>")
                    + W::isolate_ltr(app::core::money::fmt_amount(total)).toHtmlEscaped() + QStringLiteral("</b> ریال (")
                    + QString::number(rows.size()) + QStringLiteral(" بدهی)"));
    btn_go->setEnabled(true);
}

void MiniDebtWindow::go_to_debts()
{
    if (!main)
        return;
    if (!ctx.can(QStringLiteral("debts.view"))) {
        result->setText(NO_RIGHT);
        btn_go->setEnabled(false);
        return;
    }
    // Taken from the field as it is now, not from the last search, so a change made within the 350
    // ms wait is carried over too.
    const QVariantMap value = plate->search_value();
    main->open_page(QStringLiteral("debts"));
    auto* page = qobject_cast<app::ui::pages::debts::DebtsPage*>(main->page(QStringLiteral("debts")));
    if (!page || !page->plate_search)
        return;
    page->plate_search->setValue(value);
    // Cancels a delayed search that may be pending on the page, as the reload below already covers
    // the new plate.
    page->_plate_timer->stop();
    page->reload();
}

QWidget* make(MainWindow* main) { return new MiniDebtWindow(main); }

}  // namespace app::ui::pages::mini_debt_window
