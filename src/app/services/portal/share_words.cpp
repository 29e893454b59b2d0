// The sentences the sharing screens say of the accounts' reports.
#include "app/core/text.h"
#include "app/services/portal/portal.h"
#include "app/services/portal/share.h"

namespace app::services::share {

// Builds one of three messages, depending on which of the two lists end up filled. When both are
// empty, the first message comes out with no names after its colon.
QString no_ready_account_text(const QStringList& without, const QStringList& lost)
{
    const QString comma = QStringLiteral("، ");
    QStringList none;
    // `without` may also name accounts that are in `lost`; they are taken out here so that a user
    // is named under one reason only. With a and b in `without` and b in `lost`, a is said to have
    // no password and b to have an unreadable one.
    for (const QString& user : without)
        if (!lost.contains(user))
            none << user;
    if (lost.isEmpty())
        return QStringLiteral("هیچ‌کدام از حساب‌ها رمز ندارند: ") + none.join(comma);
    const QString again = QStringLiteral(" رمز هر کدام را دوباره بگذارید (مشتری در «نام کاربری و رمز»، مدیر در تب "
                                         "«اشتراک با مدیران»).");
    if (none.isEmpty())
        return QStringLiteral("رمز هیچ‌کدام از حساب‌ها روی این رایانه خوانده نمی‌شود: ") + lost.join(comma)
               + QLatin1Char('.') + again;
    return QStringLiteral("هیچ حسابی رمزی ندارد که روی این رایانه خوانده شود. رمز این حساب‌ها خوانده نمی‌شود: ")
           + lost.join(comma) + QStringLiteral("؛ و این حساب‌ها رمز ندارند: ") + none.join(comma) + QLatin1Char('.')
           + again;
}

// `sentence` must hold a %1, which takes the description of the page. The remark on kept reports
// is added after the sentence, so 3 accounts and 2 kept put "3" inside it and "2" behind it.
QString published_text(qint64 accounts, int kept, const QString& sentence)
{
    if (kept <= 0)
        return sentence.arg(accounts > 0 ? QStringLiteral("صفحه با %1 حساب").arg(accounts)
                                         : QStringLiteral("صفحه بدون هیچ حسابی"));
    // The reports of passwords that cannot be read here stay as they were
    // sealed: the page is not without them.
    if (accounts > 0)
        return sentence.arg(QStringLiteral("صفحه با %1 حساب").arg(accounts))
               + QStringLiteral(" گزارش قبلی %1 حساب دیگر همان‌طور روی هاست ماند.").arg(kept);
    return sentence.arg(QStringLiteral("صفحه"))
           + QStringLiteral(" گزارش هیچ حسابی تازه نشد و گزارش قبلی %1 حساب همان‌طور روی هاست ماند.").arg(kept);
}

QString removal_follows(Context& ctx, const QString& user, const QString& whose)
{
    // The removal takes nothing off the host. Unread, the package may be there.
    PackagePlaces places;
    // Starts from the cautious answer: if either read below throws, the user is warned that the
    // report may still open rather than told that the login has ended.
    places.saved = true;
    bool publishing = true;
    try {
        // Read before the places, so that a failure to find the packages does not lose the
        // publishing switch already read.
        publishing = portal::host_enabled(ctx);
        places = package_places(ctx, user);
    } catch (const std::exception&) {
    }
    const bool reached = places.saved || !places.reachable.isEmpty();
    if (!reached && places.out_of_reach.isEmpty())
        return QStringLiteral("بعد از آن %1 نمی‌تواند وارد شود.").arg(whose);
    QString said;
    if (reached && publishing)
        said = QStringLiteral("گزارش %1 روی هاست است و تا ارسال بعدی به هاست با همین نام کاربری و رمز باز می‌شود؛ "
                              "ارسال به هاست آن را برمی‌دارد.")
                   .arg(whose);
    else if (reached)
        said = QStringLiteral("گزارش %1 روی هاست است و با همین نام کاربری و رمز باز می‌شود. انتشار روی هاست خاموش است "
                              "و تا آن را در تب «اتصال و تنظیمات» روشن نکنید و «ارسال به هاست» را نزنید، این گزارش از "
                              "روی هاست برداشته نمی‌شود.")
                   .arg(whose);
    // Where the saved login does not reach, no publish takes it down.
    if (!places.out_of_reach.isEmpty()) {
        QStringList names;
        for (const QString& place : places.out_of_reach)
            names << QStringLiteral("«") + app::core::text::ltr(place) + QStringLiteral("»");
        // The three values go into one arg() call, so a percent sign in a name or a place is not
        // taken for a placeholder. The last one says "also" when the sentence about the reachable
        // host stands before it.
        said += (said.isEmpty() ? QString() : QStringLiteral(" "))
                + QStringLiteral("گزارش %1 در %2%3، جایی که این رایانه پیش‌تر سایت را گذاشت، و با همین نام کاربری "
                                 "و رمز باز می‌شود؛ با تنظیمات فعلی هاست به آن‌جا دسترسی نیست و «ارسال به هاست» آن را "
                                 "برنمی‌دارد. برای برداشتنش، آن را از پنل همان هاست پاک کنید.")
                      .arg(whose, names.join(QStringLiteral("، ")), reached ? QStringLiteral(" هم هست") : QStringLiteral(" است"));
    }
    return said;
}

}  // namespace app::services::share
