#pragma once
// A company's tables as plain text for comparing a whole outcome with a
// recorded one: every row of the named tables in id order, columns by name,
// with what differs from run to run (random ids, clock times) replaced by marks.

#include "app/core/db/db.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace testing_support {

inline QString steady_text(QString text)
{
    static const QRegularExpression uid(QStringLiteral("\\b[0-9a-f]{32}\\b"));
    static const QRegularExpression stamp(QStringLiteral("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}"));
    text.replace(uid, QStringLiteral("<uid>"));
    text.replace(stamp, QStringLiteral("<now>"));
    return text;
}

inline QString dump_value(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("null");
    if (v.typeId() == QMetaType::QString)
        return QLatin1Char('"') + steady_text(v.toString()) + QLatin1Char('"');
    return v.toString();
}

// `tables`: names, each optionally followed by " WHERE ..." to pick its rows.
inline QString dump_tables(app::core::db::Database& db, const QStringList& tables)
{
    QStringList out;
    for (const QString& table : tables) {
        out << QStringLiteral("== ") + table;
        for (const QVariantMap& row : db.fetchall(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY id"))) {
            QStringList cells;
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                cells << it.key() + QLatin1Char('=') + dump_value(it.value());
            out << cells.join(QStringLiteral("; "));
        }
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Compares `actual` with the recorded file tests/data/<relative>; on a
// difference the actual text is written beside the build for inspection.
inline void expect_recorded(const QString& actual, const QString& relative)
{
    const QString path = test_data_dir() + QLatin1Char('/') + relative;
    const QString recorded = QString::fromUtf8(read_bytes(path));
    if (recorded != actual) {
        const QString got = QStringLiteral("actual-") + QString(relative).replace(QLatin1Char('/'), QLatin1Char('-'));
        write_text(got, actual.toUtf8());
        ADD_FAILURE() << "outcome differs from " << path.toStdString() << "; actual written to " << got.toStdString();
    }
}

}  // namespace testing_support
