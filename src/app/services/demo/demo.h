#pragma once
// The demo company: a complete company of fictitious drivers, bills, receipts,
// cash sheets, expenses, payroll, partners and payouts, written through the
// ordinary services as the demo administrator, so that it passes the same
// checks, permissions and audit as typed data.
//
// The company is built in "<final path>.building", which the company list never
// shows, and takes its final name only once complete; a build that fails or is
// stopped removes that file with its "-wal" and "-shm".

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <random>
#include <set>
#include <stdexcept>

namespace app::services::demo {

inline const QString DEMO_USERNAME = QStringLiteral("demo");
inline const QString DEMO_FULL_NAME = QStringLiteral("کاربر نمایشی");
// The demo company's name, as the company list shows it.
inline const QString DEMO_COMPANY_NAME = QStringLiteral("شرکت حمل و نقل نمونه آریا بار");
// The suffix of the file a company is built in.
inline const QString BUILDING_SUFFIX = QStringLiteral(".building");

// The build's one generator. Integers and reals are mapped from the raw 64-bit
// draws here, not by the standard distributions, whose output differs between
// libraries: the same seed gives the same company everywhere.
class Random {
public:
    explicit Random(quint64 seed) : engine_(seed) {}
    // A whole number from a to b, both included (a <= b).
    qint64 integer(qint64 a, qint64 b);
    // A real number in [0, 1).
    double real();
    // A real number spread evenly between a and b.
    double uniform(double a, double b) { return a + (b - a) * real(); }
    // True with chance p.
    bool chance(double p) { return real() < p; }
    template <typename T>
    const T& one_of(const QList<T>& entries)
    {
        return entries.at(qsizetype(integer(0, entries.size() - 1)));
    }
    quint64 raw() { return engine_(); }

private:
    std::mt19937_64 engine_;
};

// A number from a to b that `taken` does not hold yet, added to it: a repeat is
// drawn again, so the draws after it follow on in their order.
qint64 draw_new(Random& random, qint64 a, qint64 b, std::set<qint64>& taken);

// The takings one day's cash sheet shows. `collected` = commission + older
// debts received − the day's new debts − (discount + variance); the card share
// and the card-to-card share are cut down to whole 10,000 rials and cash takes
// the rest. A day too small for its drawn discount and variance keeps neither:
// its takings would come out negative.
struct SheetFigures {
    qint64 discount = 0;
    qint64 variance = 0;
    qint64 collected = 0;
    qint64 card = 0;
    qint64 card_to_card = 0;
    qint64 cash = 0;
};
SheetFigures sheet_figures(qint64 commission, qint64 received, qint64 new_debts_total, qint64 discount,
                           qint64 variance, double card_share, double card_to_card_share);

// Raised by `build` when `Hooks::cancelled` answered true.
class Stopped : public std::runtime_error {
public:
    Stopped() : std::runtime_error("demo company build stopped") {}
};

struct Hooks {
    // After each calendar day of the period: day `i` of `total`.
    std::function<void(int i, int total)> progress;
    // Asked before every day and stage; true ends the build with `Stopped`.
    std::function<bool()> cancelled;
    // Called as each stage from 3 (the company) to 14 (the end) begins; what it
    // raises ends the build like any failure (tests).
    std::function<void(int stage)> before_stage;
};

// Builds the demo company covering `months` Jalali months up to today (the
// current one included) from `seed`, and answers the path of the company file:
// `path`, or a new company path when empty. `path` must not exist yet. The
// administrator `demo` has the password `config::demo_password()`, marked to
// be changed at its first login. Any failure removes the file and reaches the
// caller unchanged.
QString build(const QString& path = {}, int months = 4, quint64 seed = 7, const Hooks& hooks = {});

}  // namespace app::services::demo
