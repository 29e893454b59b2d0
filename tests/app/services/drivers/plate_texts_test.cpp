// The plate texts and picker labels of the pickers and the list, made once per
// row with one allocation, equal the texts of the plain formula they replace,
// on ordinary and odd stored plates.
#include "fixture.h"

namespace drivers = app::services::drivers;
using app::core::db::Connection;
using namespace drivers_testing;

namespace {

// The formula the pickers and the list showed a plate with.
QString formula_plate(const QVariant& two, const QVariant& letter, const QVariant& three, const QVariant& iran)
{
    const QString t3 = drivers::_text_of(three);
    const QString t2 = drivers::_text_of(two);
    if (t3.isEmpty() && t2.isEmpty())
        return QStringLiteral("");
    QString text = t3 + QLatin1Char(' ') + drivers::_text_of(letter) + QLatin1Char(' ') + t2;
    const QString ir = drivers::_text_of(iran);
    if (!ir.isEmpty())
        text = QStringLiteral("ایران ") + ir + QStringLiteral(" - ") + text;
    return text.simplified();
}

QString formula_shown(QString plate, const QVariant& retired)
{
    if (!plate.isEmpty() && !retired.isNull()) {
        const QString on = drivers::_text_of(retired).trimmed();
        if (!on.isEmpty())
            plate += QStringLiteral("  (تحویل ") + on + QLatin1Char(')');
    }
    return plate;
}

struct StoredPlate {
    QVariant two, letter, three, iran, retired;
};

// Stored plates as older programs, imports and hand edits left them.
const QList<StoredPlate> kStoredPlates = {
    {u"31"_qs, u"ع"_qs, u"748"_qs, u"18"_qs, {}},
    {u"31"_qs, u"ع"_qs, u"748"_qs, {}, {}},
    {u"31"_qs, u"الف"_qs, u"748"_qs, u""_qs, u"1403/05/12"_qs},
    {{}, {}, {}, u"18"_qs, {}},
    {u"31"_qs, {}, {}, {}, {}},
    {{}, u"ب"_qs, u"748"_qs, u"18"_qs, u"  "_qs},
    {u" 31 "_qs, u" ع "_qs, u"748"_qs, u"18"_qs, {}},
    {u"31"_qs, u"ا لف"_qs, u"748"_qs, u"18"_qs, {}},
    {u"31"_qs, u"ع\t"_qs, u"748\n"_qs, u"18"_qs, u" 1403/01/02 "_qs},
    {u"31"_qs, u"  "_qs, u"748"_qs, u"1 8"_qs, {}},
    {u"31"_qs, QString(QChar(0x00A0)), u"748"_qs, u"18"_qs, {}},
    {u"31"_qs, u"ع\u200c"_qs, u"748"_qs, u"18"_qs, {}},
    {u"۳۱"_qs, u"ع"_qs, u"۷۴۸"_qs, u"۱۸"_qs, {}},
    {qint64(31), u"ع"_qs, qint64(748), 18.0, {}},
    {12.5, u"ع"_qs, u"748"_qs, {}, {}},
    {u""_qs, u""_qs, u""_qs, u""_qs, u"1403/05/12"_qs},
    {u"31"_qs, u"تشریفات"_qs, u"748"_qs, u"18"_qs, {}},
};

class PlateTextsTest : public DriversTest {};

// Every stored plate shows the formula's text in the pickers' rows and labels,
// in the long pickers' labels and in the list, for active and inactive files.
TEST_F(PlateTextsTest, EqualTheFormulaOnOddPlates)
{
    for (int i = 0; i < kStoredPlates.size(); ++i) {
        const StoredPlate& p = kStoredPlates.at(i);
        const qint64 id = driver(u"راننده %1"_qs.arg(i % 5), {}, {{u"is_active"_qs, i % 4 == 3 ? 0 : 1}});
        co.db.write([&](Connection& c) {
            c.execute(u"UPDATE drivers SET plate_two = :two, plate_letter = :letter, plate_three = :three, "
                      "plate_iran = :iran, plate_retired_on = :retired WHERE id = :id"_qs,
                      {{u"two"_qs, p.two}, {u"letter"_qs, p.letter}, {u"three"_qs, p.three}, {u"iran"_qs, p.iran},
                       {u"retired"_qs, p.retired}, {u"id"_qs, id}});
        });
    }
    driver(u"بی پلاک"_qs);
    // The file as stored: numbers keep the types they were written with.
    QHash<qint64, QString> expected_plate;
    for (const QVariantMap& r : co.db.fetchall(u"SELECT * FROM drivers"_qs)) {
        const QString plate = formula_plate(r.value(u"plate_two"_qs), r.value(u"plate_letter"_qs),
                                            r.value(u"plate_three"_qs), r.value(u"plate_iran"_qs));
        expected_plate.insert(r.value(u"id"_qs).toLongLong(), formula_shown(plate, r.value(u"plate_retired_on"_qs)));
    }
    auto label_of = [&](const QVariantMap& r) {
        const QString plate = expected_plate.value(r.value(u"id"_qs).toLongLong());
        const QString name = r.value(u"full_name"_qs).toString();
        return plate.isEmpty() ? name : name + u"  |  "_qs + plate;
    };
    for (bool inactive_too : {false, true}) {
        const auto rows = app::core::db::to_maps(drivers::choices(ctx, inactive_too));
        const auto labels = drivers::choice_labels(ctx, inactive_too);
        ASSERT_EQ(rows.size(), labels.size());
        for (int i = 0; i < rows.size(); ++i) {
            const qint64 id = rows.at(i).value(u"id"_qs).toLongLong();
            EXPECT_EQ(rows.at(i).value(u"plate"_qs).toString(), expected_plate.value(id)) << id;
            EXPECT_EQ(rows.at(i).value(u"label"_qs).toString(), label_of(rows.at(i))) << id;
            EXPECT_EQ(labels.at(i).first, label_of(rows.at(i))) << id;
            EXPECT_EQ(labels.at(i).second, id);
        }
    }
    for (const QVariantMap& r : app::core::db::to_maps(drivers::list_drivers(ctx))) {
        const qint64 id = r.value(u"id"_qs).toLongLong();
        const QString plate = formula_plate(r.value(u"plate_two"_qs), r.value(u"plate_letter"_qs),
                                            r.value(u"plate_three"_qs), r.value(u"plate_iran"_qs));
        const QString retired = drivers::_text_of(r.value(u"plate_retired_on"_qs)).trimmed();
        EXPECT_EQ(r.value(u"plate"_qs).toString(),
                  !plate.isEmpty() && !retired.isEmpty() ? plate + u"  (تحویل "_qs + retired + u")"_qs : plate)
            << id;
    }
    // The plate maps of the other callers.
    for (const StoredPlate& p : kStoredPlates) {
        const QVariantMap map{{u"plate_two"_qs, p.two}, {u"plate_letter"_qs, p.letter},
                              {u"plate_three"_qs, p.three}, {u"plate_iran"_qs, p.iran}};
        EXPECT_EQ(drivers::plate_text(map), formula_plate(p.two, p.letter, p.three, p.iran));
    }
}

}  // namespace
