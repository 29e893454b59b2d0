#pragma once
// The send preview: for every recipient the final text of the chosen allowed
// text, its SMS parts and whether its number is on the stop list, with totals.
// The rows it returns are the rows that are later sent.

#include "app/services/base/base.h"
#include "app/services/sms/recipients.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace app::services::sms {

struct Preview {
    // One row per recipient after `dedupe`, in input order: every field of the
    // input row with `text`, `parts`, `template`, `blocked`, `under_review` and `valid` set.
    Recipients rows;
    int valid = 0;    // rows whose `valid` is true
    int invalid = 0;  // rows neither valid, blocked nor under review
    int blocked = 0;  // rows whose number is on the stop list
    // Rows whose number has a reply waiting for review as a possible stop
    // request (`sms_policy::under_review`): not sent to until a person decides.
    int under_review = 0;
    qint64 parts = 0; // SMS parts of the valid rows
    // The text of the first valid row; without one, the chosen text built from
    // the cleaned `extra` alone.
    QString sample;
};

// Builds every recipient's text with `template_key` through the sending
// policy's text builder. `extra` fills the slots a row leaves empty (and may
// stand in for the company's name and phone); with `per_recipient_template`, a
// row whose own `template` names a known text gets that text. A row's number is
// tested against the stop list and the numbers under review in its normal
// form; a row under review is not valid. Checks no permission and
// writes nothing; raises ServiceError for a `template_key` outside the catalogue.
Preview preview(Context& ctx, const QVariant& template_key, const Recipients& recipients,
                const QVariantMap& extra = {}, bool per_recipient_template = false);

}  // namespace app::services::sms
