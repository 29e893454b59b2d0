/*
 * Turns a typed or stored card or Sheba number into plain digits, names the bank from its leading
 * digits and runs the checksum. Each check cleans its input with `digits` first; cleaning a text a
 * second time changes nothing, so raw and cleaned texts are both accepted. The checks then work on
 * a list of code points, so lengths and positions count digits and not UTF-16 units. `describe`
 * joins the parts for one value: digits, needed length, checksum, bank and the note made from
 * them. The tables are constants, and no function here keeps state between calls.
 */
#include "app/core/banks.h"

#include "app/core/money.h"
#include "app/core/unicode_text.h"
#include "app/core/value_kind.h"

namespace app::core::banks {

// Keys are Latin digits compared as text, which is why a number passes through `digits` before the
// lookup. One bank may own several keys, as with 603770 and 639217. The map is filled during
// start-up, so initialisers of globals in other source files must not read it.
const QMap<QString, QString> CARD_BINS = {
    {QStringLiteral("603799"), QStringLiteral("بانک ملی ایران")},
    {QStringLiteral("589210"), QStringLiteral("بانک سپه")},
    {QStringLiteral("627648"), QStringLiteral("بانک توسعه صادرات")},
    {QStringLiteral("627961"), QStringLiteral("بانک صنعت و معدن")},
    {QStringLiteral("603770"), QStringLiteral("بانک کشاورزی")},
    {QStringLiteral("639217"), QStringLiteral("بانک کشاورزی")},
    {QStringLiteral("628023"), QStringLiteral("بانک مسکن")},
    {QStringLiteral("627760"), QStringLiteral("پست بانک ایران")},
    {QStringLiteral("502908"), QStringLiteral("بانک توسعه تعاون")},
    {QStringLiteral("627412"), QStringLiteral("بانک اقتصاد نوین")},
    {QStringLiteral("622106"), QStringLiteral("بانک پارسیان")},
    {QStringLiteral("627884"), QStringLiteral("بانک پارسیان")},
    {QStringLiteral("639194"), QStringLiteral("بانک پارسیان")},
    {QStringLiteral("502229"), QStringLiteral("بانک پاسارگاد")},
    {QStringLiteral("639347"), QStringLiteral("بانک پاسارگاد")},
    {QStringLiteral("627488"), QStringLiteral("بانک کارآفرین")},
    {QStringLiteral("502910"), QStringLiteral("بانک کارآفرین")},
    {QStringLiteral("621986"), QStringLiteral("بانک سامان")},
    {QStringLiteral("639346"), QStringLiteral("بانک سینا")},
    {QStringLiteral("639607"), QStringLiteral("بانک سرمایه")},
    {QStringLiteral("636214"), QStringLiteral("بانک آینده")},
    {QStringLiteral("502806"), QStringLiteral("بانک شهر")},
    {QStringLiteral("504706"), QStringLiteral("بانک شهر")},
    {QStringLiteral("603769"), QStringLiteral("بانک صادرات ایران")},
    {QStringLiteral("610433"), QStringLiteral("بانک ملت")},
    {QStringLiteral("991975"), QStringLiteral("بانک ملت")},
    {QStringLiteral("627353"), QStringLiteral("بانک تجارت")},
    {QStringLiteral("585983"), QStringLiteral("بانک تجارت")},
    {QStringLiteral("589463"), QStringLiteral("بانک رفاه کارگران")},
    {QStringLiteral("606373"), QStringLiteral("بانک قرض‌الحسنه مهر ایران")},
    {QStringLiteral("505785"), QStringLiteral("بانک ایران زمین")},
    {QStringLiteral("505416"), QStringLiteral("بانک گردشگری")},
    {QStringLiteral("502938"), QStringLiteral("بانک دی")},
    {QStringLiteral("504172"), QStringLiteral("بانک قرض‌الحسنه رسالت")},
    {QStringLiteral("606256"), QStringLiteral("بانک ملل")},
    {QStringLiteral("505801"), QStringLiteral("بانک سپه (کوثر سابق)")},
    {QStringLiteral("627381"), QStringLiteral("بانک سپه (انصار سابق)")},
    {QStringLiteral("639599"), QStringLiteral("بانک سپه (قوامین سابق)")},
    {QStringLiteral("636949"), QStringLiteral("بانک سپه (حکمت ایرانیان سابق)")},
};

// Keys keep their leading zeros: "17" would not find "017". The order of the rows has no effect,
// since QMap sorts by key.
const QMap<QString, QString> SHEBA_CODES = {
    {QStringLiteral("010"), QStringLiteral("بانک مرکزی")},
    {QStringLiteral("011"), QStringLiteral("بانک صنعت و معدن")},
    {QStringLiteral("012"), QStringLiteral("بانک ملت")},
    {QStringLiteral("013"), QStringLiteral("بانک رفاه کارگران")},
    {QStringLiteral("014"), QStringLiteral("بانک مسکن")},
    {QStringLiteral("015"), QStringLiteral("بانک سپه")},
    {QStringLiteral("016"), QStringLiteral("بانک کشاورزی")},
    {QStringLiteral("017"), QStringLiteral("بانک ملی ایران")},
    {QStringLiteral("018"), QStringLiteral("بانک تجارت")},
    {QStringLiteral("019"), QStringLiteral("بانک صادرات ایران")},
    {QStringLiteral("020"), QStringLiteral("بانک توسعه صادرات")},
    {QStringLiteral("021"), QStringLiteral("پست بانک ایران")},
    {QStringLiteral("022"), QStringLiteral("بانک توسعه تعاون")},
    {QStringLiteral("053"), QStringLiteral("بانک کارآفرین")},
    {QStringLiteral("054"), QStringLiteral("بانک پارسیان")},
    {QStringLiteral("055"), QStringLiteral("بانک اقتصاد نوین")},
    {QStringLiteral("056"), QStringLiteral("بانک سامان")},
    {QStringLiteral("057"), QStringLiteral("بانک پاسارگاد")},
    {QStringLiteral("058"), QStringLiteral("بانک سرمایه")},
    {QStringLiteral("059"), QStringLiteral("بانک سینا")},
    {QStringLiteral("060"), QStringLiteral("بانک قرض‌الحسنه مهر ایران")},
    {QStringLiteral("061"), QStringLiteral("بانک شهر")},
    {QStringLiteral("062"), QStringLiteral("بانک آینده")},
    {QStringLiteral("064"), QStringLiteral("بانک گردشگری")},
    {QStringLiteral("066"), QStringLiteral("بانک دی")},
    {QStringLiteral("069"), QStringLiteral("بانک ایران زمین")},
    {QStringLiteral("070"), QStringLiteral("بانک قرض‌الحسنه رسالت")},
    {QStringLiteral("075"), QStringLiteral("بانک ملل")},
    {QStringLiteral("078"), QStringLiteral("بانک خاورمیانه")},
    {QStringLiteral("052"), QStringLiteral("بانک سپه (قوامین سابق)")},
    {QStringLiteral("063"), QStringLiteral("بانک سپه (انصار سابق)")},
    {QStringLiteral("065"), QStringLiteral("بانک سپه (حکمت ایرانیان سابق)")},
    {QStringLiteral("073"), QStringLiteral("بانک سپه (کوثر سابق)")},
};

// The bank lookups answer an empty text for an unknown bank, not this sentence; `note_for` puts it
// in when the number itself is valid.
const QString UNKNOWN = QStringLiteral("بانک شناسایی نشد");

namespace {

// The empty text (not a null QString).
QString none()
{
    return QStringLiteral("");
}

constexpr int kCardDigits = 16;
constexpr int kShebaDigits = 24;

// The digits one code point each: a digit outside the Basic Multilingual Plane
// is one digit, as it is for the user.
QList<uint> points(const QString& d) { return d.toUcs4(); }

// `from` and `n` must lie inside `p`, as nothing is checked here; the callers test the length
// first. The cast relies on uint and char32_t both being 32 bits wide.
QString text_of(const QList<uint>& p, qsizetype from, qsizetype n)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(p.constData()) + from, n);
}

// Gives -1 for a code point that is no digit, so the sums below rely on lists made from the result
// of `digits`.
int value_of(uint c) { return QChar::digitValue(char32_t(c)); }

// Compares values and not code points, so a Latin 1 and a full-width 1 count as the same digit.
// For an empty list the loop body does not run, so `front` is not touched and the answer is true.
bool all_same(const QList<uint>& d)
{
    for (uint c : d) {
        if (value_of(c) != value_of(d.front()))
            return false;
    }
    return true;
}

// The order of the tests decides the message: length first, since a checksum says nothing about a
// half-typed number, then the checksum, then the bank. With `need` 16, 14 digits give the too-few
// sentence with 2, and 17 give the too-many sentence with 1.
QString note_for(const QString& digits, int need, bool valid, const QString& bank)
{
    if (digits.isEmpty())
        return none();
    const qsizetype count = points(digits).size();
    if (count < need)
        return QString::number(need - count) + QStringLiteral(" رقم کم است");
    if (count > need)
        return QString::number(count - need) + QStringLiteral(" رقم اضافه است");
    if (!valid)
        return QStringLiteral("تعداد ارقام درست است ولی شماره معتبر نیست — یک رقم اشتباه تایپ شده");
    return bank.isEmpty() ? UNKNOWN : bank;
}

}  // namespace

// For example "۶۰۳۷-99" becomes "603799": the Persian digits are rewritten and the dash is
// dropped. The result is at most as long as the input, so the reserved space is enough.
QString digits(const QString& v)
{
    QString out;
    out.reserve(v.size());
    unicode_text::Scanner r(v);
    // `at` follows the scanner in UTF-16 units, so that a digit kept as typed can be cut out of
    // `v` whole, surrogate pair included. Both must move by the same `len`, or the slice would
    // take the wrong characters.
    for (qsizetype at = 0; !r.at_end();) {
        int len = 0;
        const char32_t c = r.peek(len);
        if (c >= u'0' && c <= u'9')
            out += QChar(c);
        else if ((c >= 0x06F0 && c <= 0x06F9) || (c >= 0x0660 && c <= 0x0669))
            out += QChar(u'0' + QChar::digitValue(c));
        else if (QChar::isDigit(c))
            out += QStringView(v).mid(at, len);  // another script's digit stays as typed
        r.advance(len);
        at += len;
    }
    return out;
}

// A numeric zero counts as nothing entered and gives the empty text, while the text "0" goes
// through the other overload and stays "0".
QString digits(const QVariant& v)
{
    using value_kind::Kind;
    switch (value_kind::of(v)) {
    case Kind::Null:
        return none();
    case Kind::Bool:
        return v.toBool() ? QStringLiteral("1") : none();
    case Kind::Integer:
    case Kind::Unsigned:
        // A negative number is not zero after the conversion, so it goes on and just loses its
        // sign: -5 gives "5".
        return v.toULongLong() == 0 ? none() : digits(v.toString());
    case Kind::Real:
        return v.toDouble() == 0 ? none() : digits(money::float_text(v.toDouble()));
    case Kind::Text:
    case Kind::Other:
        break;
    }
    return digits(v.toString());
}

QString card_bank(const QString& number)
{
    const QList<uint> d = points(digits(number));
    // Six digits are enough, so the bank can be named while the rest is still being typed. The
    // test also keeps `text_of` inside the list.
    if (d.size() < 6)
        return none();
    // The explicit default gives an empty text where `value` alone would give a null QString.
    return CARD_BINS.value(text_of(d, 0, 6), none());
}

bool card_valid(const QString& number)
{
    const QList<uint> d = points(digits(number));
    // Sixteen zeros add up to 0 and would pass the sum test, so a single repeated digit is refused
    // beforehand.
    if (d.size() != kCardDigits || all_same(d))
        return false;
    int sum = 0;
    for (int i = 0; i < kCardDigits; ++i) {
        int v = value_of(d[i]);
        // With 16 digits, the even indexes from the left are the ones Luhn doubles counting from
        // the right. Taking 9 off equals adding the two digits of the product: 7 gives 14, then 5.
        // For 6037990000000006 the sum is 3+0+6+7+9+9+6 = 40, which passes.
        if (i % 2 == 0) {
            v *= 2;
            if (v > 9)
                v -= 9;
        }
        sum += v;
    }
    return sum % 10 == 0;
}

// The letters of "IR" drop out with every other non-digit, so the Sheba digits
// are the plain digits of the text.
QString sheba_digits(const QString& v)
{
    return digits(v);
}

QString sheba_digits(const QVariant& v)
{
    return digits(v);
}

QString sheba_bank(const QString& v)
{
    const QList<uint> d = points(sheba_digits(v));
    if (d.size() < 5)
        return none();
    // The first two digits are the check digits and the next three the bank code, so "62017" looks
    // up "017". Five digits are therefore the least that can name a bank.
    return SHEBA_CODES.value(text_of(d, 2, 3), none());
}

bool sheba_valid(const QString& v)
{
    const QList<uint> d = points(sheba_digits(v));
    if (d.size() != kShebaDigits)
        return false;
    // Account digits, then I=18 and R=27, then the two check digits, mod 97.
    const QList<uint> rearranged = d.mid(2) + QList<uint> {u'1', u'8', u'2', u'7'} + d.mid(0, 2);
    // The rearranged number has 28 digits and fits no 64-bit integer, so the remainder is carried
    // digit by digit: from 53, the digit 1 gives 531 and leaves 46. The value before each division
    // is at most 969.
    int remainder = 0;
    for (uint c : rearranged)
        remainder = (remainder * 10 + value_of(c)) % 97;
    return remainder == 1;
}

// The length is not checked, so a partly typed number gets its prefix too; without digits the
// result is empty rather than a bare "IR".
QString sheba_text(const QString& v)
{
    const QString d = sheba_digits(v);
    return d.isEmpty() ? none() : QStringLiteral("IR") + d;
}

QVariantMap describe(const QVariant& value, const QString& kind)
{
    // The comparison is exact: a `kind` of "Card" would be treated as a Sheba.
    const bool card = kind == QLatin1String("card");
    const QString d = card ? digits(value) : sheba_digits(value);
    const int need = card ? kCardDigits : kShebaDigits;
    const bool valid = card ? card_valid(d) : sheba_valid(d);
    const QString bank = card ? card_bank(d) : sheba_bank(d);
    return {
        {QStringLiteral("digits"), d},
        {QStringLiteral("need"), need},
        {QStringLiteral("valid"), valid},
        {QStringLiteral("bank"), bank},
        {QStringLiteral("note"), note_for(d, need, valid, bank)},
    };
}

}  // namespace app::core::banks
