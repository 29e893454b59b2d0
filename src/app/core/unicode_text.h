#pragma once
// Reading typed text by Unicode code points: decimal digits of every script count
// with their value (a digit outside the Basic Multilingual Plane is one character,
// as it is for the user), and white space is Unicode's White_Space.

#include <QChar>
#include <QString>
#include <QStringView>

namespace app::core::unicode_text {

class Scanner {
public:
    explicit Scanner(QStringView s) : p_(s.data()), end_(s.data() + s.size()) {}

    bool at_end() const { return p_ == end_; }

    // The code point at the cursor and its length in UTF-16 units (at_end() must be false).
    char32_t peek(int& len) const
    {
        if (p_->isHighSurrogate() && p_ + 1 != end_ && p_[1].isLowSurrogate()) {
            len = 2;
            return QChar::surrogateToUcs4(p_[0], p_[1]);
        }
        len = 1;
        return p_->unicode();
    }

    void advance(int len) { p_ += len; }

    void skip_space()
    {
        while (p_ != end_) {
            int len = 0;
            if (!QChar::isSpace(peek(len)))
                return;
            p_ += len;
        }
    }

    // The value of a decimal digit of any script, consumed; -1 (nothing consumed) otherwise.
    int digit()
    {
        if (p_ == end_)
            return -1;
        const char16_t c = p_->unicode();
        if (c >= u'0' && c <= u'9') {
            ++p_;
            return c - u'0';
        }
        if (c < 0x80)
            return -1;
        int len = 0;
        const char32_t ucs = peek(len);
        if (!QChar::isDigit(ucs))
            return -1;
        p_ += len;
        return QChar::digitValue(ucs);
    }

    // Consumes `c` when it is at the cursor.
    bool take(char16_t c)
    {
        if (p_ == end_ || p_->unicode() != c)
            return false;
        ++p_;
        return true;
    }

private:
    const QChar* p_;
    const QChar* end_;
};

// The decimal digits of `s` of every script, in order, as Latin digits;
// everything else is dropped.
inline QString latin_digits(QStringView s)
{
    QString out;
    out.reserve(s.size());
    Scanner r(s);
    while (!r.at_end()) {
        const int d = r.digit();
        if (d >= 0) {
            out += QChar(u'0' + d);
        } else {
            int len = 0;
            r.peek(len);
            r.advance(len);
        }
    }
    return out;
}

}  // namespace app::core::unicode_text
