#pragma once
// The notice strip (`Banner`) and the form layout with each caption above its
// field (`FieldGrid`).

#include <QFrame>
#include <QGridLayout>
#include <QString>

class QLabel;

namespace app::ui::widgets {

// A framed strip with a warning icon and a word-wrapped message; "BannerDanger"
// when built with `danger`, "Banner" otherwise. Showing and hiding it is up to
// the page.
class Banner : public QFrame {
    Q_OBJECT
public:
    explicit Banner(const QString& text = {}, bool danger = false, QWidget* parent = nullptr);
    // تا بنری که متنش عوض می‌شود مثل بقیه ویجت‌ها رفتار کند.
    void setText(const QString& text);

    QLabel* text;
};

// چیدمان فرم با برچسب بالای فیلد.
// Fields flow across `cols` columns, each under its caption; a new row of
// fields starts two grid rows down, so the rows in use are 0, 2, 4 ...
class FieldGrid : public QGridLayout {
    Q_OBJECT
public:
    explicit FieldGrid(int columns = 2);
    // Places `widget` under `title` (with `extra` under it) and hands `widget` back.
    template <typename T>
    T* add(const QString& title, T* widget, int span = 1, QWidget* extra = nullptr)
    {
        _place(title, widget, span, extra);
        return widget;
    }
    // The cell the next field goes in, already in the grid. A box made with
    // it as its parent and then handed to `add` (with the same span) is
    // styled once, where it stays; a box made on its own is styled again,
    // popups and all, when it is moved into its cell.
    QWidget* cell(int span = 1);
    void newline();

    int cols;
    int _r = 0;
    int _c = 0;

private:
    void _place(const QString& title, QWidget* widget, int span, QWidget* extra);
    QWidget* _next_cell(int span);
    QWidget* _pending = nullptr;
    int _pending_span = 0;
};

}  // namespace app::ui::widgets
