// Renders a sample window (sidebar, top bar, cards, inputs, buttons, table, tabs,
// notices and the whole icon set) in the two themes of the run's kind (light and
// slate, or dark and midnight), one PNG per theme, and a card of boxes shown as
// Latin text (marked so before they are placed, as pages do) beside Persian
// ones; the light run adds the icon set large.

#include "app/ui/icons/icons.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/digit_boxes.h"
#include "app/ui/widgets/plate_edit.h"

#include "shots_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <tuple>

namespace theme = app::ui::theme;
namespace icons = app::ui::icons;

namespace {

// The name becomes the Qt object name, which a style sheet can select with #name; with an empty
// name the label keeps the plain look. The label has no parent until the caller puts it into a
// layout.
QLabel* label(const QString& text, const QString& name = {})
{
    auto* result = new QLabel(text);
    if (!name.isEmpty())
        result->setObjectName(name);
    return result;
}

// The icon is drawn in a fixed colour when the button is made, so a theme applied later would not
// recolour it. The theme has to be applied before any button is built.
QPushButton* button(const QString& text, const QString& name, const QString& icon_name = {})
{
    auto* result = new QPushButton(text);
    result->setObjectName(name);
    if (!icon_name.isEmpty()) {
        // White for Primary and Success, the theme's text colour for every other name, Danger
        // included.
        const QString color = name == QLatin1String("Primary") || name == QLatin1String("Success")
                                  ? QStringLiteral("#FFFFFF")
                                  : theme::C()[u"text"];
        result->setIcon(icons::icon(icon_name, color, 18));
    }
    return result;
}

// Takes a layout the caller has already filled and puts it below the title. Adding it hands the
// layout and its widgets over to the frame, so a body can be used for one card only.
QFrame* card(const QString& title, QLayout* body)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("Card"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(label(title, QStringLiteral("CardTitle")));
    layout->addLayout(body);
    return frame;
}

// Stacks the mark, the names, the entries and the footer in one column.
QWidget* sidebar()
{
    auto* side = new QFrame;
    side->setObjectName(QStringLiteral("Sidebar"));
    side->setFixedWidth(230);
    auto* layout = new QVBoxLayout(side);
    // No side margins, so the rule and the entries reach both edges; the footer gets its own
    // margins further down.
    layout->setContentsMargins(0, 16, 0, 16);
    auto* mark = new QLabel;
    mark->setPixmap(icons::app_mark(56));
    mark->setAlignment(Qt::AlignCenter);
    layout->addWidget(mark);
    auto* title = label(QStringLiteral("ولکورین"), QStringLiteral("BrandTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* sub = label(QStringLiteral("حسابداری حمل‌ونقل"), QStringLiteral("BrandSub"));
    sub->setAlignment(Qt::AlignCenter);
    layout->addWidget(sub);
    auto* rule = new QFrame;
    rule->setObjectName(QStringLiteral("BrandRule"));
    rule->setFixedHeight(1);
    layout->addWidget(rule);
    layout->addWidget(label(QStringLiteral("عملیات روزانه"), QStringLiteral("NavGroup")));
    const QList<QPair<QString, QString>> entries{{QStringLiteral("dashboard"), QStringLiteral("داشبورد")},
                                                 {QStringLiteral("bill"), QStringLiteral("بارنامه‌ها")},
                                                 {QStringLiteral("cash"), QStringLiteral("صندوق روزانه")},
                                                 {QStringLiteral("debt"), QStringLiteral("بدهکاران")},
                                                 {QStringLiteral("report"), QStringLiteral("گزارش‌ها")}};
    // Exactly one entry is checked, the second. It carries the same text as the page title in
    // top_bar, so the window looks like that page is open.
    for (int i = 0; i < entries.size(); ++i) {
        auto* nav = new QPushButton(entries[i].second);
        nav->setObjectName(QStringLiteral("NavButton"));
        nav->setCheckable(true);
        nav->setChecked(i == 1);
        // Each icon gets two colours, the sidebar's text colour and white. Both are fixed when the
        // icon is made.
        nav->setIcon(icons::icon(entries[i].first, theme::C()[u"sidebar_text"], 18, QStringLiteral("#FFFFFF")));
        layout->addWidget(nav);
    }
    // Takes up the free height, which keeps the footer at the bottom.
    layout->addStretch();
    auto* footer = new QFrame;
    footer->setObjectName(QStringLiteral("SidebarFooter"));
    auto* footer_layout = new QVBoxLayout(footer);
    footer_layout->addWidget(label(QStringLiteral("کاربر: مدیر سامانه")));
    footer_layout->addWidget(label(QStringLiteral("نسخه ۳٫۹٫۵")));
    // The column has no side margins, so this extra layout keeps the footer frame 12 pixels away
    // from both edges.
    auto* footer_wrap = new QHBoxLayout;
    footer_wrap->setContentsMargins(12, 0, 12, 0);
    footer_wrap->addWidget(footer);
    layout->addLayout(footer_wrap);
    return side;
}

// The titles stand at the start and three chips, one of each style, at the end.
QWidget* top_bar()
{
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("TopBar"));
    auto* layout = new QHBoxLayout(bar);
    auto* titles = new QVBoxLayout;
    titles->addWidget(label(QStringLiteral("بارنامه‌ها"), QStringLiteral("PageTitle")));
    titles->addWidget(label(QStringLiteral("ثبت و جستجوی بارنامه‌های صادرشده"), QStringLiteral("PageSubtitle")));
    layout->addLayout(titles);
    // Pushes the chips to the far end of the bar.
    layout->addStretch();
    layout->addWidget(label(QStringLiteral("۱۴۰۳/۰۱/۱۵"), QStringLiteral("Chip")));
    layout->addWidget(label(QStringLiteral("روز بسته نشده"), QStringLiteral("ChipWarn")));
    layout->addWidget(label(QStringLiteral("۲ خطا"), QStringLiteral("ChipDanger")));
    return bar;
}

// Fills a grid with labels in column 0 and inputs in column 1, numbering the rows by hand. A row
// put in the middle means renumbering the ones after it, since two widgets in the same cell would
// overlap.
QFrame* form_card()
{
    auto* grid = new QGridLayout;
    grid->addWidget(label(QStringLiteral("شماره بارنامه"), QStringLiteral("FieldLabel")), 0, 0);
    grid->addWidget(new QLineEdit(QStringLiteral("۱۲۳۴۵۶۷")), 0, 1);
    grid->addWidget(label(QStringLiteral("کرایه (ریال)"), QStringLiteral("FieldLabel")), 1, 0);
    auto* money = new QLineEdit(QStringLiteral("۱۲٬۵۰۰٬۰۰۰"));
    money->setObjectName(QStringLiteral("MoneyEdit"));
    grid->addWidget(money, 1, 1);
    // Spells out the amount in the box above, 12,500,000 rials, so the two have to be changed
    // together.
    grid->addWidget(label(QStringLiteral("دوازده میلیون و پانصد هزار ریال"), QStringLiteral("Words")), 2, 1);
    grid->addWidget(label(QStringLiteral("پلاک"), QStringLiteral("FieldLabel")), 3, 0);
    auto* invalid = new QLineEdit(QStringLiteral("۱۲ ع ۳۴۵"));
    // A dynamic property that a style sheet can match. It is set before the box is first shown; on
    // a widget already styled, a change would need the style to be applied again to become
    // visible.
    invalid->setProperty("invalid", true);
    grid->addWidget(invalid, 3, 1);
    grid->addWidget(label(QStringLiteral("راننده"), QStringLiteral("FieldLabel")), 4, 0);
    auto* read_only = new QLineEdit(QStringLiteral("علی رضایی"));
    read_only->setReadOnly(true);
    grid->addWidget(read_only, 4, 1);
    grid->addWidget(label(QStringLiteral("نوع بار"), QStringLiteral("FieldLabel")), 5, 0);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("سیمان"), QStringLiteral("گندم")});
    grid->addWidget(combo, 5, 1);
    // Left empty on purpose of the picture: a placeholder shows only while the box has no text.
    auto* placeholder = new QLineEdit;
    placeholder->setPlaceholderText(QStringLiteral("توضیحات…"));
    grid->addWidget(placeholder, 6, 1);
    auto* check = new QCheckBox(QStringLiteral("پرداخت پس از تخلیه"));
    check->setChecked(true);
    grid->addWidget(check, 7, 1);
    grid->addWidget(new QCheckBox(QStringLiteral("بیمه جداگانه")), 8, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(QStringLiteral("ذخیره"), QStringLiteral("Primary"), QStringLiteral("save")));
    buttons->addWidget(button(QStringLiteral("تأیید"), QStringLiteral("Success"), QStringLiteral("check")));
    buttons->addWidget(button(QStringLiteral("حذف"), QStringLiteral("Danger"), QStringLiteral("trash")));
    // The empty name gives the default button style, with the icon in the theme's text colour.
    buttons->addWidget(button(QStringLiteral("چاپ"), QString(), QStringLiteral("print")));
    buttons->addWidget(button(QStringLiteral("راهنما"), QStringLiteral("Ghost")));
    auto* disabled = button(QStringLiteral("غیرفعال"), QStringLiteral("Primary"));
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    // Spans both columns; in column 1 alone the row of buttons would widen the inputs.
    grid->addLayout(buttons, 9, 0, 1, 2);
    // The same kinds disabled: each must look unusable beside its enabled twin.
    auto* off = new QHBoxLayout;
    // The list compiles only if every entry has the same tuple type, so a missing name or icon is
    // written as QString() and not as a bare literal.
    for (const auto& [text, name, icon_name] :
         {std::tuple{QStringLiteral("ذخیره"), QStringLiteral("Primary"), QStringLiteral("save")},
          std::tuple{QStringLiteral("پرداخت"), QStringLiteral("Success"), QStringLiteral("check")},
          std::tuple{QStringLiteral("حذف"), QStringLiteral("Danger"), QStringLiteral("trash")},
          std::tuple{QStringLiteral("چاپ"), QString(), QStringLiteral("print")},
          std::tuple{QStringLiteral("راهنما"), QStringLiteral("Ghost"), QString()}}) {
        auto* b = button(text, name, icon_name);
        // Disabled after it is built, so name and icon are set just as for an enabled button.
        b->setEnabled(false);
        off->addWidget(b);
    }
    // A row of its own, directly below the enabled buttons in row 9, so the two can be compared.
    grid->addLayout(off, 10, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("پلاک"), QStringLiteral("FieldLabel")), 11, 0);
    auto* plate = new app::ui::widgets::PlateEdit;
    // The plate is passed as a map with one key for each of its four parts.
    plate->setValue({{QStringLiteral("plate_two"), QStringLiteral("74")}, {QStringLiteral("plate_letter"), QStringLiteral("ب")},
                     {QStringLiteral("plate_three"), QStringLiteral("818")}, {QStringLiteral("plate_iran"), QStringLiteral("31")}});
    grid->addWidget(plate, 11, 1);
    grid->addWidget(label(QStringLiteral("شماره کارت"), QStringLiteral("FieldLabel")), 12, 0);
    auto* card_number = new app::ui::widgets::DigitBoxes;
    // Sixteen digits, the length of a bank card number.
    card_number->set_value(QStringLiteral("6037991234567893"));
    grid->addWidget(card_number, 12, 1);
    return card(QStringLiteral("بارنامه جدید"), grid);
}

// A table with fixed contents: five rows and four columns, one row selected.
QWidget* table()
{
    auto* view = new QTableWidget(5, 4);
    view->setHorizontalHeaderLabels(
        {QStringLiteral("شماره"), QStringLiteral("تاریخ"), QStringLiteral("راننده"), QStringLiteral("کرایه")});
    // Needs one name for each table row, because names[row] is read for rows 0 to 4.
    const QStringList names{QStringLiteral("علی رضایی"), QStringLiteral("حسن کریمی"), QStringLiteral("مهدی احمدی"),
                            QStringLiteral("رضا نوری"), QStringLiteral("سعید جعفری")};
    // Everything but the name follows from the row number: row 2 becomes number 1202, date
    // 1403/01/12 and freight 5,500,000. The table takes ownership of the items.
    for (int row = 0; row < 5; ++row) {
        view->setItem(row, 0, new QTableWidgetItem(QString::number(1200 + row)));
        view->setItem(row, 1, new QTableWidgetItem(QStringLiteral("1403/01/1%1").arg(row)));
        view->setItem(row, 2, new QTableWidgetItem(names[row]));
        view->setItem(row, 3, new QTableWidgetItem(QStringLiteral("%1,500,000").arg(row + 3)));
    }
    view->setAlternatingRowColors(true);
    // Selects the second row, so the selection colour can be seen next to plain and alternating
    // rows.
    view->selectRow(1);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->hide();
    // Keeps the table from being squeezed by the notices that share its column.
    view->setMinimumHeight(230);
    return view;
}

// The widgets are added while the layout has no parent yet; setLayout at the end gives them all to
// the frame. The frame shares the object name Card with the titled cards, so the same style rule
// fits both.
QWidget* kpi(const QString& title, const QString& value, const QString& unit)
{
    auto* layout = new QVBoxLayout;
    layout->addWidget(label(title, QStringLiteral("KpiTitle")));
    auto* row = new QHBoxLayout;
    row->addWidget(label(value, QStringLiteral("KpiValue")));
    row->addWidget(label(unit, QStringLiteral("KpiUnit")));
    // Keeps value and unit together at the start of the row.
    row->addStretch();
    layout->addLayout(row);
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("Card"));
    frame->setLayout(layout);
    return frame;
}

// Stacks both kinds of banner, a toast, a progress bar and a row of tabs.
QWidget* notices()
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* banner = new QFrame;
    banner->setObjectName(QStringLiteral("Banner"));
    auto* banner_layout = new QHBoxLayout(banner);
    auto* banner_icon = new QLabel;
    // A pixmap has its colour drawn in, so it shows the warning colour of the theme in force at
    // this moment.
    banner_icon->setPixmap(icons::pixmap(QStringLiteral("alert"), theme::C()[u"warning"], 20));
    banner_layout->addWidget(banner_icon);
    banner_layout->addWidget(label(QStringLiteral("صندوق روز ۱۴۰۳/۰۱/۱۴ هنوز بسته نشده است."), QString()));
    banner_layout->addStretch();
    layout->addWidget(banner);
    auto* danger = new QFrame;
    danger->setObjectName(QStringLiteral("BannerDanger"));
    auto* danger_layout = new QHBoxLayout(danger);
    danger_layout->addWidget(label(QStringLiteral("اختلاف صندوق: ۲۵۰٬۰۰۰ ریال"), QString()));
    layout->addWidget(danger);
    // Here the toast is an ordinary label in the column, centred at its own width, and does not
    // float over the window.
    auto* toast = label(QStringLiteral("بارنامه ذخیره شد"), QStringLiteral("Toast"));
    layout->addWidget(toast, 0, Qt::AlignHCenter);
    auto* progress = new QProgressBar;
    progress->setValue(62);
    progress->setTextVisible(false);
    layout->addWidget(progress);
    auto* tabs = new QTabWidget;
    tabs->addTab(new QWidget, QStringLiteral("هزینه‌ها"));
    tabs->addTab(new QWidget, QStringLiteral("درآمدهای دیگر"));
    tabs->addTab(new QWidget, QStringLiteral("حقوق"));
    // The pages are empty widgets, so the height leaves room for little more than the tab bar.
    tabs->setFixedHeight(48);
    layout->addWidget(tabs);
    return box;
}

// Draws each icon with its name below it, then a last row with the brand marks. size changes the
// icons only; captions and marks stay as they are.
QFrame* icon_sheet(int size = 24)
{
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    // The names come from the icon module, so a new icon shows up here without a change to the
    // loop.
    const QStringList& names = icons::names();
    const int columns = 11;
    for (int i = 0; i < names.size(); ++i) {
        auto* cell = new QVBoxLayout;
        auto* picture = new QLabel;
        picture->setPixmap(icons::pixmap(names[i], theme::C()[u"primary"], size));
        picture->setAlignment(Qt::AlignCenter);
        cell->addWidget(picture);
        auto* name = label(names[i], QStringLiteral("Muted"));
        name->setAlignment(Qt::AlignCenter);
        // Small enough that long names do not push the eleven columns apart.
        name->setStyleSheet(QStringLiteral("font-size: 7.5pt;"));
        cell->addWidget(name);
        // Fills row by row: icon 25 lands in row 2, column 3, as 25 / 11 is 2 and 25 % 11 is 3.
        grid->addLayout(cell, i / columns, i % columns);
    }
    auto* marks = new QHBoxLayout;
    auto* brand = new QLabel;
    brand->setPixmap(icons::brand_mark(112));
    // The background is a fixed dark blue in every theme, not a theme colour.
    brand->setStyleSheet(QStringLiteral("background: #12224A; border-radius: 8px; padding: 6px;"));
    marks->addWidget(brand);
    // The same mark at three sizes, to see how it holds up when small.
    for (const int size : {64, 32, 16}) {
        auto* mark = new QLabel;
        mark->setPixmap(icons::app_mark(size));
        marks->addWidget(mark);
    }
    marks->addStretch();
    // One row past the last icon: 63 names end in row 62 / 11 = 5, and the marks go to row 63 / 11
    // + 1 = 6. With an exact multiple of 11 one empty row lies between, which no widget fills.
    grid->addLayout(marks, names.size() / columns + 1, 0, 1, columns);
    // The count in the title is written text and does not follow names.size().
    return card(QStringLiteral("نشانه‌ها (۶۳ نماد)"), grid);
}

// Puts the sidebar beside a content column made of the top bar and a grid of cards. Everything
// hangs below the returned window, so deleting that one pointer frees it all. The parts read theme
// colours while being built, so a window belongs to the theme it was made under.
QMainWindow* sample_window()
{
    auto* window = new QMainWindow;
    auto* root = new QWidget;
    auto* outer = new QHBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(sidebar());
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("Content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(top_bar());
    auto* body = new QGridLayout;
    body->setContentsMargins(18, 14, 18, 14);
    body->setSpacing(14);
    auto* kpis = new QHBoxLayout;
    kpis->addWidget(kpi(QStringLiteral("کمیسیون امروز"), QStringLiteral("۴۵٬۲۰۰٬۰۰۰"), QStringLiteral("ریال")));
    kpis->addWidget(kpi(QStringLiteral("بدهی باز"), QStringLiteral("۱۲۸"), QStringLiteral("فقره")));
    kpis->addWidget(kpi(QStringLiteral("بارنامه ماه"), QStringLiteral("۳٬۴۱۲"), QStringLiteral("برگ")));
    // The figures run across both columns; below them the form stands beside the table and
    // notices, and the icon sheet takes the full width again.
    body->addLayout(kpis, 0, 0, 1, 2);
    body->addWidget(form_card(), 1, 0);
    auto* right = new QVBoxLayout;
    right->addWidget(table());
    right->addWidget(notices());
    body->addLayout(right, 1, 1);
    body->addWidget(icon_sheet(), 2, 0, 1, 2);
    column->addLayout(body);
    // The stretch of 1 gives the content all width left over by the fixed sidebar.
    outer->addWidget(content, 1);
    window->setCentralWidget(root);
    window->resize(1360, 1180);
    return window;
}

// User names and a folder drawn in the Latin-digit face, an amount and a
// Persian label in the interface face: each Latin box is marked before it is
// placed in the card.
QFrame* latin_card()
{
    // The local name hides the card() helper inside this function, so frame, margins and object
    // name are set by hand to the same values. There is no title row.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("Card"));
    // Set on the card itself, so its direction does not depend on the application's setting.
    card->setLayoutDirection(Qt::RightToLeft);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(16, 14, 16, 14);
    auto* users = new QComboBox;
    users->setEditable(true);
    users->addItems({QStringLiteral("viewer1"), QStringLiteral("admin2")});
    app::ui::widgets::show_latin(users);
    auto* folder = new QLineEdit(QStringLiteral("/home/user1/backups"));
    app::ui::widgets::show_latin(folder);
    // Never passed to show_latin, so it stays as the Persian counterpart to the two boxes above.
    auto* amount = new QLineEdit(QStringLiteral("۱٬۲۵۰٬۰۰۰"));
    grid->addWidget(label(QStringLiteral("نام کاربری"), QStringLiteral("FieldLabel")), 0, 0);
    grid->addWidget(users, 0, 1);
    grid->addWidget(label(QStringLiteral("پوشه پشتیبان"), QStringLiteral("FieldLabel")), 1, 0);
    grid->addWidget(folder, 1, 1);
    grid->addWidget(label(QStringLiteral("مبلغ بارنامه ۱۲"), QStringLiteral("FieldLabel")), 2, 0);
    grid->addWidget(amount, 2, 1);
    card->resize(520, 200);
    return card;
}

}  // namespace

// Works directly on run.app and run.folder, without in_fresh_data, as these widgets need no
// database. The counter is local for the same reason: the drawing and the result are both in this
// function.
int shots::shoot_theme(const Run& run)
{
    QApplication& application = run.app;
    // Set before any widget is built, so all of them inherit it unless they choose their own
    // direction.
    application.setLayoutDirection(Qt::RightToLeft);
    const QString& folder = run.folder;
    int failures = 0;
    // Shows `widget`, saves it as theme-<name>.png and takes it down.
    const auto shoot = [&](QWidget* widget, const QString& name) {
        widget->show();
        // Lets the pending layout and paint events run, so the grab shows the widget at its final
        // size and style.
        QApplication::processEvents();
        const QString path = folder + QStringLiteral("/theme-") + name + QStringLiteral(".png");
        if (!widget->grab().save(path))
            ++failures;
        std::printf("%s\n", qPrintable(path));
        delete widget;
    };
    for (const QString& key : shots::themes_of_kind(run)) {
        // Must come before sample_window and latin_card: icons and pixmaps take their colours
        // while being built. Both widgets are made anew for each theme for that reason.
        theme::apply(application, key);
        shoot(sample_window(), key);
        shoot(latin_card(), QStringLiteral("latin-") + key);
    }
    // A dark run ends here, so the large icon sheet is written once, by the light run.
    if (run.dark())
        return failures == 0 ? 0 : 1;
    // The icon set large enough to judge each drawing.
    theme::apply(application, QStringLiteral("light"));
    // The loop may have left another theme in force, so light is applied again before the sheet is
    // built. The icons are drawn at 48 here, twice the default size.
    QFrame* sheet = icon_sheet(48);
    // Undoes the application's right-to-left direction for this sheet, so the icons read from the
    // left in the order of their names.
    sheet->setLayoutDirection(Qt::LeftToRight);
    sheet->show();
    QApplication::processEvents();
    // A fixed name without a theme in it, unlike the pictures saved by the lambda.
    const QString path = folder + QStringLiteral("/icons.png");
    if (!sheet->grab().save(path))
        ++failures;
    std::printf("%s\n", qPrintable(path));
    delete sheet;
    // Returns 0 when every picture was saved and 1 otherwise; the number of failures itself is not
    // passed on.
    return failures == 0 ? 0 : 1;
}
