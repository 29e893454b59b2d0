#pragma once
// Keys and helpers shared by the debtors page's source files.

#include "app/core/money.h"
#include "app/ui/widgets/bidi.h"

#include <QComboBox>
#include <QString>
#include <QVariant>

namespace app::ui::pages::debts {

inline const QString K_ID = QStringLiteral("id");
inline const QString K_SEL = QStringLiteral("_sel");
inline const QString K_REMAINING = QStringLiteral("remaining");
inline const QString K_DRIVER_NAME = QStringLiteral("driver_name");

// An amount placed into rich text: grouped, kept left to right.
inline QString amount_html(const QVariant& v)
{
    return app::ui::widgets::isolate_ltr(app::core::money::fmt_amount(v.toLongLong())).toHtmlEscaped();
}

template <class R>
qint64 remaining_of(const R& r) { return r.value(K_REMAINING).toLongLong(); }

// Reselects the entry whose data is `data` (the first when none), signals blocked.
inline void select_data(QComboBox* box, const QVariant& data)
{
    const int at = box->findData(data);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

}  // namespace app::ui::pages::debts
