/*
 * Turns a database failure into the Persian sentence for the user, choosing by the exception's
 * type first and by its SQLite result code second; the failure's own English text is never put
 * into the sentence.
 */
#include "app/core/db/db.h"

#include <sqlite3.h>

namespace app::core::db {

QString newer_file_message()
{
    return QStringLiteral("این شرکت با نسخه جدیدتر برنامه ذخیره شده است؛ برنامه را به‌روز کنید.");
}

QString user_message(const DatabaseError& failure)
{
    // Tested before the code because NewerFileError passes no SQLite code to its base: its code()
    // is 0, which would end in the default sentence.
    if (dynamic_cast<const NewerFileError*>(&failure))
        return newer_file_message();
    // The low byte of an extended code is its primary code, so one case covers the whole family:
    // 2067 (SQLITE_CONSTRAINT_UNIQUE) & 0xff is 19, SQLITE_CONSTRAINT. Code 0, a failure that is
    // not SQLite's, takes the default.
    switch (failure.code() & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("فضای دیسک پر است و اطلاعات ذخیره نشد. کمی فضا آزاد کنید و دوباره تلاش کنید.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("این شرکت فقط خواندنی باز است یا پوشه اطلاعات اجازه نوشتن نمی‌دهد؛ تغییری ذخیره نشد. "
                              "دسترسی پوشه را بررسی کنید یا شرکت را دوباره باز کنید.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("فایل اطلاعات شرکت باز نشد. مطمئن شوید پوشه اطلاعات در دسترس است (درایو وصل است) "
                              "و دوباره تلاش کنید.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("فایل اطلاعات این شرکت آسیب دیده است. آن را از آخرین پشتیبان بازگردانی کنید "
                              "و با پشتیبانی تماس بگیرید.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("این شرکت در پنجره یا رایانه دیگری در حال ذخیره است. چند لحظه صبر کنید و دوباره تلاش کنید.");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("این اطلاعات با اطلاعات ثبت‌شده قبلی سازگار نیست (تکراری است یا به رکورد دیگری وابسته است) "
                              "و ذخیره نشد.");
    case SQLITE_IOERR:
        return QStringLiteral("خواندن یا نوشتن فایل اطلاعات شرکت ناموفق بود. درایو و فضای دیسک را بررسی کنید "
                              "و دوباره تلاش کنید.");
    default:
        return QStringLiteral("کار با اطلاعات شرکت ناموفق بود. دوباره تلاش کنید؛ اگر تکرار شد با پشتیبانی تماس بگیرید.");
    }
}

}  // namespace app::core::db
