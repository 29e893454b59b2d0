#pragma once
// The help centre: a window over the user manual with a searchable, grouped
// list of the articles on the right and the article on show on the left, and
// buttons that start the guided tour, print the article, save the whole manual
// as a PDF and close. `open_help` is the one way the program opens it.

#include "app/ui/help_content/help_content.h"
#include "app/ui/widgets/holders.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTextBrowser;

namespace app::services::base {
class Context;
}

namespace app::reports::engine {
class Report;
}

namespace app::ui::help_center {

using app::services::base::Context;
using app::ui::help_content::Article;

// The text shown when a search finds nothing.
inline const QString NOT_FOUND_HTML =
    QStringLiteral("<p style='color:#64748B'>موردی پیدا نشد. کلمه دیگری امتحان کنید.</p>");

// An article body as the view shows it: the program's font around it, and the
// cells of every table row written in visual order (right to left), since a
// rich-text table keeps its columns left to right in a right-to-left view.
QString view_html(const QString& body);
// The cells of each table row of `html` in reverse order.
QString _cells_in_visual_order(const QString& html);

class HelpCenter : public QDialog, public app::ui::widgets::ContextHolder {
    Q_OBJECT
public:
    explicit HelpCenter(QWidget* parent = nullptr, Context* ctx = nullptr, const QString& topic = {});

    QList<Article> articles;
    QLineEdit* search = nullptr;
    QListWidget* list = nullptr;
    QTextBrowser* view = nullptr;

    void reload();
    void goto_key(const QString& key);
    void show_item(QListWidgetItem* item, QListWidgetItem* previous = nullptr);
    void start_tour();
    void print_one();
    void save_pdf();

    // The key of the article on show; empty when the not-found text is shown.
    QString shown_key() const { return shown_key_; }

private:
    QString shown_key_;
};

// The proposed file name of the saved manual, in the user's home folder.
QString proposed_pdf_path();
// Writes the whole manual as a PDF at `path`; the page count, 0 when the file
// could not be written.
int write_manual_pdf(const QString& path);

// A new help window over `parent` at the article `topic` (empty: the first), shown.
HelpCenter* open_help(QWidget* parent = nullptr, Context* ctx = nullptr, const QString& topic = {});

}  // namespace app::ui::help_center
