#include "app/services/sms/policy.h"

#include "app/core/clock.h"
#include "app/core/jalali.h"
#include "app/core/money.h"
#include "app/core/sms_gateway/sms_gateway.h"
#include "app/core/value_kind.h"
#include "app/services/sms/catalog.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app::services::sms_policy {

namespace db = app::core::db;
using base::ServiceError;

namespace {

constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

// Invisible direction marks and joiners, carriage returns, line feeds and tabs.
const QRegularExpression& control_run()
{
    static const QRegularExpression re(QStringLiteral("[\\x{200B}-\\x{200F}\\x{202A}-\\x{202E}\\r\\n\\t]+"), kUnicode);
    return re;
}

// What makes a value look like a web or mail address.
const QRegularExpression& urlish()
{
    static const QRegularExpression re(QStringLiteral("(https?://|www\\.|\\.ir\\b|\\.com\\b|\\.net\\b|@)"),
                                       kUnicode | QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& space_run()
{
    static const QRegularExpression re(QStringLiteral("\\s{2,}"), kUnicode);
    return re;
}

const QRegularExpression& placeholder()
{
    static const QRegularExpression re(QStringLiteral("\\{([a-z_]+)\\}"));
    return re;
}

const QRegularExpression& blank_run()
{
    static const QRegularExpression re(QStringLiteral("[ \\t]{2,}"));
    return re;
}

// Everything of a reply that is neither a word character of any script, nor of
// the Arabic-script block (Persian punctuation stays), nor a plain space.
const QRegularExpression& reply_noise()
{
    static const QRegularExpression re(QStringLiteral("[^\\w\\x{0600}-\\x{06FF} ]+"), kUnicode);
    return re;
}

// One stop word at a word start (a phrase as consecutive words), a Persian one
// also with the endings a reply puts on it: a person, written or spoken («م»
// «ت» «ش» «مان» «تان» «شان» «مون» «تون» «شون»), a verb's («ید» «ین» «ن», and
// «ی» after a verb: «نفرستی»), a kasra. A noun stem takes no «ی»: «لغوی» and
// «قطعی برق» ask nothing.
const QRegularExpression& stop_pattern()
{
    static const QRegularExpression re = [] {
        const QString persons = QStringLiteral("مان|تان|شان|مون|تون|شون|ید|ین|م|ت|ش|ن");
        const QString noun_endings = QStringLiteral("(?:") + persons + QStringLiteral(")?\\x{0650}?");
        const QString verb_endings = QStringLiteral("(?:") + persons + QStringLiteral("|ی)?\\x{0650}?");
        QStringList alternatives;
        for (const QString& word : STOP_WORDS()) {
            QStringList pieces;
            for (const QString& piece : word.split(QLatin1Char(' ')))
                pieces << QRegularExpression::escape(piece);
            QString alternative = pieces.join(QStringLiteral("\\s+"));
            if (word.back().unicode() >= 0x0600 && word.back().unicode() <= 0x06FF) {
                const bool verb = word == QStringLiteral("نفرست") || word.endsWith(QStringLiteral("نکن"));
                alternative += verb ? verb_endings : noun_endings;
            }
            alternatives << alternative;
        }
        return QRegularExpression(
            QStringLiteral("(?<![\\w\\p{M}])(?:") + alternatives.join(QLatin1Char('|')) + QStringLiteral(")(?![\\w\\p{M}])"),
            kUnicode);
    }();
    return re;
}

// A stop noun followed by a negated verb: «قطع نکنید», «لغو نشه», «حذف نمی‌خواد»
// ask that nothing stops.
const QRegularExpression& negated_stop()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![\\w\\p{M}])(?:لغو|قطع|حذف)\\S*\\s+(?:نکن|نشه|نشود|نشد|نمی|نخواه|نباید)"), kUnicode);
    return re;
}

// Greetings made of more than one word, taken out of a reply before its words are counted.
const QRegularExpression& greeting_phrases()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![\\w\\p{M}])(?:(?:وقت|روز|صبح|ظهر|عصر|شب)(?:تون|تان|ت)?(?:\\s+(?:شما|تون))?\\s+"
                       "(?:بخیر|به\\s+خیر)|خسته\\s+نباشید|خسته\\s+نباشین|خدا\\s+قوت|thank\\s+you|good\\s+(?:morning|day|evening))"
                       "(?![\\w\\p{M}])"),
        kUnicode);
    return re;
}

const QHash<QString, int>& slot_limits()
{
    static const QHash<QString, int> limits{
        {QStringLiteral("driver"), 40}, {QStringLiteral("customer"), 50}, {QStringLiteral("company"), 50},
        {QStringLiteral("destination"), 30}, {QStringLiteral("plate"), 25}, {QStringLiteral("bill"), 25},
        {QStringLiteral("user"), 30}, {QStringLiteral("pass"), 30}, {QStringLiteral("items"), 200},
        {QStringLiteral("remaining_line"), 80}, {QStringLiteral("link"), 200},
    };
    return limits;
}
constexpr int kOtherSlotLimit = 40;

const QStringList& money_slots()
{
    static const QStringList money{QStringLiteral("debt"), QStringLiteral("amount"), QStringLiteral("offset")};
    return money;
}

qsizetype code_points(const QString& text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++n;
    }
    return n;
}

// The first `limit` code points of `text`; a surrogate pair is never split.
QString left_code_points(const QString& text, qsizetype limit)
{
    qsizetype i = 0;
    for (qsizetype taken = 0; i < text.size() && taken < limit; ++taken) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            i += 2;
        else
            i += 1;
    }
    return text.left(i);
}


// A number of a money slot: the whole rials (fraction dropped towards zero), grouped.
QString money_text(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double whole = std::trunc(value.toDouble());
        // Beyond what rials can be: nothing sensible to write.
        if (!std::isfinite(whole) || std::fabs(whole) >= 9.2e18)
            return {};
        return app::core::money::fmt_amount(static_cast<qint64>(whole));
    }
    return app::core::money::fmt_amount(value.toLongLong());
}

// The entries of a stored list: split at "|" (and at "," of lists written so),
// each entry in its normal form, the others dropped.
QSet<QString> parse_blocked(const QString& stored)
{
    static const QRegularExpression separators(QStringLiteral("[|,]"));
    QSet<QString> numbers;
    for (const QString& entry : stored.split(separators, Qt::SkipEmptyParts)) {
        const QString normal = _norm(entry.trimmed());
        if (!normal.isEmpty())
            numbers.insert(normal);
    }
    return numbers;
}

// A catalogue body cut at its placeholders: the text before each one and the
// placeholder's slot name (empty for the text after the last).
struct BodyPiece {
    QString literal;
    QString slot;
};

// The cut bodies of the whole catalogue by key, made once: texts are filled
// without matching their placeholders again for every recipient.
const QHash<QString, QList<BodyPiece>>& body_pieces()
{
    static const QHash<QString, QList<BodyPiece>> pieces = [] {
        QHash<QString, QList<BodyPiece>> all;
        for (const sms_catalog::Template& t : sms_catalog::CATALOG()) {
            QList<BodyPiece> list;
            qsizetype done = 0;
            QRegularExpressionMatchIterator it = placeholder().globalMatch(t.body);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                list.append({t.body.mid(done, m.capturedStart() - done), m.captured(1)});
                done = m.capturedEnd();
            }
            list.append({t.body.mid(done), QString()});
            all.insert(t.key, list);
        }
        return all;
    }();
    return pieces;
}

const QSet<QString>& slot_names()
{
    static const QSet<QString> names = [] {
        QSet<QString> all;
        for (const auto& [slot, label] : sms_catalog::SLOTS())
            all.insert(slot);
        return all;
    }();
    return names;
}

QString join_sorted(const QSet<QString>& numbers)
{
    QStringList list(numbers.cbegin(), numbers.cend());
    std::sort(list.begin(), list.end());
    return list.join(QLatin1Char('|'));
}

QString reply_words(const QVariant& text)
{
    QString s = app::core::jalali::to_latin_digits(text.isNull() ? QString() : text.toString()).trimmed().toLower();
    // Arabic keyboards give their own kaf and yeh; the stop words are written with the Persian ones.
    s.replace(QChar(0x0643), QChar(0x06A9));
    s.replace(QChar(0x064A), QChar(0x06CC));
    s.replace(QChar(0x0649), QChar(0x06CC));
    s.replace(reply_noise(), QStringLiteral(" "));
    return s.trimmed();
}

}  // namespace

const QStringList& STOP_WORDS()
{
    static const QStringList words{
        QStringLiteral("لغو"),   QStringLiteral("لغو11"),     QStringLiteral("لغو۱۱"), QStringLiteral("قطع"),
        QStringLiteral("حذف"),   QStringLiteral("نفرست"),     QStringLiteral("ارسال نکن"), QStringLiteral("مزاحم"),
        QStringLiteral("stop"),  QStringLiteral("unsubscribe"), QStringLiteral("off"),
    };
    return words;
}

namespace {

// Cheap tests of whether a pattern could match at all: most values hold
// nothing any pattern looks for, and a text is built from several values for
// each of many recipients, so the patterns run only where they may change something.
bool may_hold_control(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar ch) {
        const char16_t c = ch.unicode();
        return c == u'\r' || c == u'\n' || c == u'\t' || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E);
    });
}

// Every form of `urlish` holds one of ":", "." or "@".
bool may_look_urlish(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar ch) {
        return ch == QLatin1Char(':') || ch == QLatin1Char('.') || ch == QLatin1Char('@');
    });
}

// Two white-space characters side by side (QChar::isSpace takes in every
// character `\s` matches).
bool has_space_pair(const QString& text)
{
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text.at(i).isSpace() && text.at(i - 1).isSpace())
            return true;
    }
    return false;
}

bool has_blank_pair(const QString& text)
{
    const auto blank = [](QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char('\t'); };
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (blank(text.at(i)) && blank(text.at(i - 1)))
            return true;
    }
    return false;
}

}  // namespace

QString clean_value(const QString& slot, const QVariant& value)
{
    QString text = value.isNull() ? QString() : value.toString();
    if (may_hold_control(text))
        text.replace(control_run(), QStringLiteral(" "));
    text = text.trimmed();
    if (slot == QLatin1String("link"))
        return left_code_points(text, slot_limits().value(slot));
    if (may_look_urlish(text))
        text.replace(urlish(), QStringLiteral(" "));
    if (has_space_pair(text))
        text.replace(space_run(), QStringLiteral(" "));
    text = text.trimmed();
    return left_code_points(text, slot_limits().value(slot, kOtherSlotLimit));
}

QVariantMap auto_values(Context& ctx)
{
    const db::Row company = ctx.db.company_info().value_or(db::Row());
    return {
        {QStringLiteral("company"), base::text_of(company.value(QStringLiteral("name")))},
        {QStringLiteral("phone"), base::text_of(company.value(QStringLiteral("phone")))},
        {QStringLiteral("date"), app::core::jalali::today()},
    };
}

QString build_text(Context& ctx, const QVariant& template_key, const QVariantMap& data)
{
    if (!sms_catalog::get(template_key))
        throw ServiceError(NOT_ALLOWED_TEXT);
    return build_text_from(template_key, auto_values(ctx), data);
}

QString build_text_from(const QVariant& template_key, const QVariantMap& automatic, const QVariantMap& data)
{
    return TextFiller(template_key, automatic).fill([&data](const QString& slot) -> std::optional<QVariant> {
        const auto it = data.constFind(slot);
        return it == data.cend() ? std::nullopt : std::optional<QVariant>(*it);
    });
}

namespace {

// A value as it goes into a text: a number of a money slot grouped, then
// cleaned; slot markers inside it removed, never filled.
QString slot_text(const QString& slot, QVariant value)
{
    if (money_slots().contains(slot) && app::core::value_kind::is_number(value))
        value = money_text(value);
    QString cleaned = clean_value(slot, value);
    if (cleaned.contains(QLatin1Char('{')))
        cleaned.remove(placeholder());
    return cleaned;
}

}  // namespace

TextFiller::TextFiller(const QVariant& template_key, const QVariantMap& automatic)
{
    const std::optional<sms_catalog::Template> entry = sms_catalog::get(template_key);
    if (!entry)
        throw ServiceError(NOT_ALLOWED_TEXT);
    key_ = entry->key;
    for (const BodyPiece& piece : body_pieces().value(entry->key)) {
        Piece own{piece.literal, piece.slot, slot_names().contains(piece.slot), std::nullopt};
        if (!piece.slot.isEmpty() && automatic.contains(piece.slot))
            own.automatic = slot_text(piece.slot, automatic.value(piece.slot));
        pieces_.append(std::move(own));
    }
}

QString TextFiller::fill(const SlotData& data) const
{
    // One pass over the body: a value is put in once, so a slot marker written
    // inside a name never pulls another slot's value in; it is removed like
    // the body's own unfilled markers.
    QString text;
    for (const Piece& piece : pieces_) {
        text += piece.literal;
        if (piece.slot.isEmpty())
            continue;
        if (std::optional<QVariant> given = piece.named ? data(piece.slot) : std::nullopt)
            text += slot_text(piece.slot, std::move(*given));
        else if (piece.automatic)
            text += *piece.automatic;
    }
    if (has_blank_pair(text))
        text.replace(blank_run(), QStringLiteral(" "));
    return text.trimmed();
}

namespace {

int parts_of(qsizetype code_points, bool persian)
{
    const qsizetype single = persian ? 70 : 160;
    const qsizetype size = persian ? 67 : 153;
    if (code_points <= single)
        return 1;
    return int((code_points + size - 1) / size);
}

// The length in bytes of the well-formed UTF-8 sequence at `p` (at most `left`
// bytes), 0 when it is not one (QString reads such bytes as replacement characters).
int sequence_length(const unsigned char* p, qsizetype left)
{
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong form
        else if (lead == 0xED)
            high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

// `parts` of a text given as its UTF-8 bytes, counted on the bytes: SQL sums it
// over a month of the send log, where making a text of every row would cost
// more than the count.
int parts_of_utf8(QByteArrayView utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype size = utf8.size();
    qsizetype n = 0;
    bool persian = false;
    // QString drops a byte order mark at the start.
    const qsizetype first = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (qsizetype at = first; at < size; ++n) {
        const int length = sequence_length(p + at, size - at);
        if (length == 0)
            return parts(QString::fromUtf8(utf8));
        // U+0600 to U+06FF are the two-byte sequences led by 0xD8 to 0xDB.
        persian = persian || (length == 2 && p[at] >= 0xD8 && p[at] <= 0xDB);
        at += length;
    }
    return parts_of(n, persian);
}

}  // namespace

int parts(const QString& text)
{
    const bool persian = std::any_of(text.cbegin(), text.cend(), [](QChar ch) {
        return ch.unicode() >= 0x0600 && ch.unicode() <= 0x06FF;
    });
    return parts_of(code_points(text), persian);
}

QString _norm(const QVariant& mobile)
{
    return app::core::sms_gateway::normalize_mobile(mobile).value_or(QString());
}

QSet<QString> blocked(Context& ctx)
{
    return parse_blocked(base::text_of(ctx.db.get_setting(BLOCK_KEY, QString())));
}

bool is_blocked(Context& ctx, const QVariant& mobile)
{
    const QString normal = _norm(mobile);
    return !normal.isEmpty() && blocked(ctx).contains(normal);
}

QSet<QString> under_review(Context& ctx)
{
    QSet<QString> numbers;
    const db::Rows rows = ctx.db.fetchall(
        QStringLiteral("SELECT DISTINCT mobile FROM sms_inbox WHERE status = 'review' AND kind = 'stop'"));
    for (const db::Row& row : rows) {
        const QString normal = _norm(row.value(QStringLiteral("mobile")));
        if (!normal.isEmpty())
            numbers.insert(normal);
    }
    return numbers;
}

bool is_under_review(Context& ctx, const QVariant& mobile)
{
    const QString normal = _norm(mobile);
    return !normal.isEmpty() && under_review(ctx).contains(normal);
}

bool block(Context& ctx, const QVariant& mobile, const QString& reason, db::Connection* conn)
{
    ctx.require_write(QStringLiteral("sms.edit"));
    const QString normal = _norm(mobile);
    if (normal.isEmpty())
        return false;
    return ctx.db.write(conn, [&](db::Connection& c) {
        const db::Params key{{QStringLiteral("k"), BLOCK_KEY}};
        const std::optional<db::Row> stored =
            c.fetchone(QStringLiteral("SELECT value FROM settings WHERE key = :k"), key);
        QSet<QString> numbers = parse_blocked(stored ? base::text_of(stored->value(QStringLiteral("value"))) : QString());
        if (numbers.contains(normal))
            return false;
        numbers.insert(normal);
        db::Params params = key;
        params.insert(QStringLiteral("v"), join_sorted(numbers));
        c.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (:k, :v) "
                                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                  params);
        ctx.audit(QStringLiteral("sms_blocked"), QStringLiteral("sms"), {},
                  QVariantMap{{QStringLiteral("mobile"), normal}, {QStringLiteral("reason"), reason}}, &c);
        ctx.notify(QStringLiteral("sms"), &c);
        return true;
    });
}

bool is_stop_request(const QVariant& text)
{
    const QString words = reply_words(text);
    if (words.isEmpty())
        return false;
    return stop_pattern().match(words).hasMatch();
}

StopRequest stop_request(const QVariant& text)
{
    const QString words = reply_words(text);
    if (words.isEmpty() || !stop_pattern().match(words).hasMatch())
        return StopRequest::None;
    // A stop word a negation follows asks that nothing stops.
    if (negated_stop().match(words).hasMatch())
        return StopRequest::Unsure;
    // What the reply says besides its stop phrases and its greetings decides.
    static const QRegularExpression punctuation(QStringLiteral("[\\x{060C}\\x{061B}\\x{061F}\\x{06D4}]"), kUnicode);
    QString rest = words;
    rest.replace(stop_pattern(), QStringLiteral(" "));
    rest.replace(greeting_phrases(), QStringLiteral(" "));
    rest.replace(punctuation, QStringLiteral(" "));
    // A bank number beside a stop word may be the point of the reply.
    if (std::count_if(rest.cbegin(), rest.cend(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; }) >= 8)
        return StopRequest::Unsure;
    // The words a request to stop is wrapped in: greetings, thanks and please,
    // the messages, the sending, the person and the number, as a phone types
    // them (often without the half-space, which the cleaning turns into a
    // space). A reply made of them (and at most one other word, a name or a
    // signature) asks to stop.
    static const QSet<QString> wrapping{
        // greetings
        QStringLiteral("سلام"), QStringLiteral("علیکم"), QStringLiteral("درود"), QStringLiteral("با"),
        QStringLiteral("عرض"), QStringLiteral("ادب"), QStringLiteral("احترام"), QStringLiteral("hello"),
        QStringLiteral("hi"), QStringLiteral("dear"), QStringLiteral("sir"), QStringLiteral("آقا"),
        QStringLiteral("آقای"), QStringLiteral("خانم"), QStringLiteral("جناب"),
        // please and thanks
        QStringLiteral("لطفا"), QStringLiteral("لطفاً"), QStringLiteral("خواهشا"), QStringLiteral("خواهشاً"),
        QStringLiteral("خواهش"), QStringLiteral("میکنم"), QStringLiteral("می"), QStringLiteral("کنم"),  // text-as-typed
        QStringLiteral("ممنون"), QStringLiteral("ممنونم"), QStringLiteral("میشم"), QStringLiteral("شم"),  // text-as-typed
        QStringLiteral("مرسی"), QStringLiteral("سپاس"), QStringLiteral("سپاسگزارم"), QStringLiteral("متشکرم"),
        QStringLiteral("تشکر"), QStringLiteral("مچکرم"), QStringLiteral("قربان"), QStringLiteral("please"),
        QStringLiteral("pls"), QStringLiteral("plz"), QStringLiteral("thanks"), QStringLiteral("thank"),
        QStringLiteral("you"), QStringLiteral("میشه"), QStringLiteral("میشود"), QStringLiteral("لطف"),  // text-as-typed
        // the verb around the stop word
        QStringLiteral("کنید"), QStringLiteral("کنین"), QStringLiteral("کن"), QStringLiteral("بکنید"),
        QStringLiteral("بکنین"), QStringLiteral("بکن"), QStringLiteral("نکنید"), QStringLiteral("نکنین"),
        QStringLiteral("نکن"), QStringLiteral("بشه"), QStringLiteral("شود"),
        // the messages and their sending
        QStringLiteral("پیامک"), QStringLiteral("پیامکی"), QStringLiteral("پیامکها"), QStringLiteral("پیام"),  // text-as-typed
        QStringLiteral("پیامی"), QStringLiteral("پیامها"), QStringLiteral("ها"), QStringLiteral("های"),  // text-as-typed
        QStringLiteral("اس"), QStringLiteral("ام"),
        QStringLiteral("تبلیغ"), QStringLiteral("تبلیغات"), QStringLiteral("تبلیغاتی"), QStringLiteral("ارسال"),
        QStringLiteral("ندید"), QStringLiteral("ندین"), QStringLiteral("نده"), QStringLiteral("نزنید"),
        QStringLiteral("نزنین"), QStringLiteral("نزن"), QStringLiteral("sms"), QStringLiteral("message"),
        QStringLiteral("messages"), QStringLiteral("text"), QStringLiteral("texts"), QStringLiteral("send"),
        QStringLiteral("sending"), QStringLiteral("any"), QStringLiteral("more"), QStringLiteral("anymore"),
        // the person, the number, the list
        QStringLiteral("دیگه"), QStringLiteral("دیگر"), QStringLiteral("اصلا"), QStringLiteral("اصلاً"),
        QStringLiteral("هم"), QStringLiteral("من"), QStringLiteral("منو"), QStringLiteral("مرا"),
        QStringLiteral("ما"), QStringLiteral("مارو"), QStringLiteral("را"), QStringLiteral("رو"),
        QStringLiteral("برای"), QStringLiteral("برام"), QStringLiteral("واسه"), QStringLiteral("واسم"),
        QStringLiteral("بهم"), QStringLiteral("به"), QStringLiteral("از"), QStringLiteral("این"),
        QStringLiteral("شماره"), QStringLiteral("شمارم"), QStringLiteral("شمارمو"), QStringLiteral("لیست"),
        QStringLiteral("فهرست"), QStringLiteral("خط"), QStringLiteral("و"), QStringLiteral("me"),
        QStringLiteral("my"), QStringLiteral("us"), QStringLiteral("number"), QStringLiteral("from"),
        QStringLiteral("list"), QStringLiteral("the"), QStringLiteral("to"), QStringLiteral("this"),
    };
    // Words that give a reply a subject of its own (a load, a card, something
    // that happened): a person reads it.
    static const QSet<QString> subject{
        QStringLiteral("بار"),  QStringLiteral("بارم"),   QStringLiteral("بارها"),  QStringLiteral("بارگیری"),
        QStringLiteral("کارت"), QStringLiteral("کارتم"),  QStringLiteral("شبا"),    QStringLiteral("حساب"),
        QStringLiteral("کرایه"), QStringLiteral("پول"),   QStringLiteral("واریز"),  QStringLiteral("قبلی"),
        QStringLiteral("جدید"), QStringLiteral("شد"),     QStringLiteral("شده"),    QStringLiteral("شدم"),
        QStringLiteral("شدن"),  QStringLiteral("چرا"),    QStringLiteral("امروز"),  QStringLiteral("فردا"),
        QStringLiteral("کی"),   QStringLiteral("چی"),     QStringLiteral("چه"),     QStringLiteral("هنوز"),
    };
    int others = 0;
    for (const QString& word : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (subject.contains(word))
            return StopRequest::Unsure;
        others += wrapping.contains(word) ? 0 : 1;
    }
    return others <= 1 ? StopRequest::Clear : StopRequest::Unsure;
}

qint64 used_today(Context& ctx)
{
    // A message whose outcome is not known may be at the panel: it counts.
    // Two sums, so that the sent rows are summed from the index alone and
    // only the day's failed rows are read.
    return ctx.db
        .scalar(QStringLiteral("SELECT (SELECT COALESCE(SUM(parts), 0) FROM sms_log WHERE date = :d AND status = 'sent') + "
                               "(SELECT COALESCE(SUM(parts), 0) FROM sms_log WHERE date = :d AND status = 'failed' AND "
                               "substr(error, 1, length(:m)) = :m)"),
                {{QStringLiteral("d"), app::core::jalali::today()}, {QStringLiteral("m"), UNKNOWN_MARK}})
        .toLongLong();
}

void check_can_send(Context& ctx, qint64 parts_needed, bool test)
{
    if (!test) {
        const int hour = app::core::clock::now().time().hour();
        if (hour >= QUIET_FROM || hour < QUIET_TO)
            throw ServiceError(QStringLiteral("ارسال پیامک بین ساعت ") + QString::number(QUIET_FROM) +
                               QStringLiteral(" شب تا ") + QString::number(QUIET_TO) +
                               QStringLiteral(" صبح انجام نمی‌شود.\nاین محدودیت برای جلوگیری از شکایت گیرندگان "
                                              "است.\n\nبرای آزمایش تنظیمات پنل، دکمه «ارسال آزمایشی» در «پیامک ← "
                                              "تنظیمات» در هر ساعتی کار می‌کند."));
    }
    const qint64 used = used_today(ctx);
    if (used + parts_needed > DAILY_CAP)
        throw ServiceError(QStringLiteral("سقف ارسال روزانه ") + QString::number(DAILY_CAP) +
                           QStringLiteral(" قطعه است و امروز ") + QString::number(used) +
                           QStringLiteral(" قطعه فرستاده‌اید.\nبقیه را فردا بفرستید."));
}

std::pair<QList<QVariantMap>, QList<QVariantMap>> filter_recipients(Context& ctx, const QList<QVariantMap>& rows)
{
    const QSet<QString> numbers = blocked(ctx);
    std::pair<QList<QVariantMap>, QList<QVariantMap>> split;
    for (const QVariantMap& row : rows) {
        const QString normal = _norm(row.value(QStringLiteral("mobile")));
        if (!normal.isEmpty() && numbers.contains(normal))
            split.second.append(row);
        else
            split.first.append(row);
    }
    return split;
}

void register_sql_functions()
{
    db::register_sql_text_function(QStringLiteral("sms_parts"), [](QByteArrayView utf8) -> qint64 {
        return parts_of_utf8(utf8);
    });
}

}  // namespace app::services::sms_policy
