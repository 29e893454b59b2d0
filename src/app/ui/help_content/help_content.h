#pragma once
// The user manual built into the program: the article record, the EBL column
// guide, the twenty articles in reading order and the whole manual as one page.
// The article bodies are HTML files among the program's resources; the few
// values that change with the installation are filled in when the list is built.

#include <QList>
#include <QPair>
#include <QMap>
#include <QString>
#include <QStringList>

namespace app::ui::help_content {

// One manual article: `key` opens the help centre at it; `body` is a fragment
// of simple HTML (h2-h4, p, lists, tables, b, u, br, left-to-right spans).
struct Article {
    QString key;
    QString title;
    QString group;
    QString body;
    QStringList keywords{};

    // The text the help centre's search matches: title, keywords, body.
    QString search_text() const;
    bool operator==(const Article&) const = default;
};

// One row of the EBL column guide: bill-import field key, level, description.
struct EblColumn {
    QString key;
    QString level;
    QString description;
};
// The 25 columns the EBL report should hold, most necessary first.
const QList<EblColumn>& EBL_COLUMNS();
// Level word → colour of its cell, in order of necessity.
const QList<QPair<QString, QString>>& _LEVEL_COLOR();
// The colour of `level`; grey for a word outside the table.
QString level_color(const QString& level);

// The guide as one HTML table, with the labels and header names that the bill
// import really recognises.
QString ebl_table_html();
// The first header name of every required and important column, joined by " | ".
QString ebl_header_line();

// The reading order of the article keys.
const QStringList& order();
// `n` in Persian digits.
QString _fa(int n);
// Sorts by reading order (unknown keys last, in their order) and numbers the titles.
QList<Article> _numbered(QList<Article> list);
// The twenty articles in reading order, titles numbered in Persian digits.
QList<Article> articles();
// The groups in order of first appearance.
QStringList groups();
// The whole manual as one HTML page (title, contents, every article on a page of its own).
QString manual_html();

}  // namespace app::ui::help_content
