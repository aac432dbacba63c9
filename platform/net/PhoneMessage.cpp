/*
 * Reads one message from a phone in two separate steps. parse_phone_message checks the raw bytes
 * and sorts them into a press, a nickname or a bad message, while clean_nickname later turns the
 * raw nickname into text fit to show. A message starts out as bad and gets its kind last, so an
 * early return may leave other fields half filled; test kind before reading them. The nickname's
 * UTF-8 is checked while parsing, so the cleaning step can decode it without meeting broken
 * sequences.
 */
#include "platform/net/PhoneMessage.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include "platform/interface/Font.h"

namespace layer {

namespace {
bool valid_utf8(const char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int more;
        uint32 cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its continuation bytes must all be left: with more = 2 and two bytes
        // remaining, 2 <= 2 fails the text before s[i + 2] is read.
        if (n - i <= static_cast<size_t>(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}
} // namespace

phone_message parse_phone_message(const char* data, size_t size) {
    phone_message m;
    if (!data || size < 2 || data[1] != ' ')
        return m;
    if (data[0] == 'P') {
        // "P s b n": one seat digit, one button letter, 1-9 digits.
        if (size > kPhoneMessageMax || size < 7 || data[3] != ' ' || data[5] != ' ')
            return m;
        if (data[2] < '1' || data[2] > '4')
            return m;
        switch (data[4]) {
        case 'u':
            m.button = phone_button::up;
            break;
        case 'c':
            m.button = phone_button::decide;
            break;
        case 'd':
            m.button = phone_button::down;
            break;
        default:
            return m;
        }
        size_t digits = size - 6;
        // Nine digits reach at most 999,999,999, which fits a uint32, so the sum below cannot
        // overflow. "P 2 u 17" has size 8, so two digits, and seq goes 1, then 17.
        if (digits > 9)
            return m;
        uint32 seq = 0;
        for (size_t i = 6; i < size; ++i) {
            if (data[i] < '0' || data[i] > '9')
                return m;
            seq = seq * 10 + static_cast<uint32>(data[i] - '0');
        }
        m.seat = data[2] - '0';
        m.sequence = seq;
        m.kind = phone_message::press;
        return m;
    }
    if (data[0] == 'N') {
        // "N " with nothing after it passes as an empty nickname.
        if (size > kPhoneNicknameMessageMax || !valid_utf8(data + 2, size - 2))
            return m;
        m.text.assign(data + 2, size - 2);
        m.kind = phone_message::nickname;
        return m;
    }
    return m;
}

namespace {
// Characters that would hide, reorder or break what the window shows.
bool dropped(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    // Direction marks, embeddings, overrides and isolates.
    if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069))
        return true;
    // Line and paragraph separators, the byte order mark, interlinear annotation.
    if (c == 0x2028 || c == 0x2029 || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
        return true;
    return false;
}
} // namespace

std::string clean_nickname(const std::string& raw, const BFont& font, float maxWidth) {
    QString in = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    QString kept;
    // Also stays true across dropped characters, so a space on either side of one still folds to a
    // single space. Tabs and newlines are control characters, dropped before the space test: "a",
    // tab, "b" becomes "ab".
    bool space = true; // no leading space
    for (char32_t c : in.toUcs4()) {
        if (dropped(c))
            continue;
        QChar::Category cat = QChar::category(c);
        // Other format characters are invisible too, except the joiners that emoji and
        // some scripts need inside a cluster.
        if (cat == QChar::Other_Format && c != 0x200C && c != 0x200D)
            continue;
        if (cat == QChar::Other_Surrogate || cat == QChar::Other_NotAssigned ||
            cat == QChar::Other_PrivateUse)
            continue;
        if (QChar::isSpace(c)) {
            if (space)
                continue;
            space = true;
            kept += QLatin1Char(' ');
            continue;
        }
        space = false;
        kept += QString::fromUcs4(&c, 1);
    }
    while (kept.endsWith(QLatin1Char(' ')))
        kept.chop(1);

    // Whole clusters: at most the count, then as many as fit the width.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, kept);
    // Offsets in UTF-16 units where each kept cluster ends, so a cut at one of them cannot split a
    // cluster.
    std::vector<qsizetype> ends;
    while (finder.toNextBoundary() > 0 && static_cast<int32>(ends.size()) < kPhoneNicknameClusters)
        ends.push_back(finder.position());
    qsizetype cut = ends.empty() ? 0 : ends.back();
    QString out = kept.left(cut);
    // Ends with an empty name if even the first cluster is too wide.
    while (!ends.empty()) {
        QByteArray bytes = out.toUtf8();
        if (font.StringWidth(bytes.constData()) <= maxWidth)
            break;
        ends.pop_back();
        out = kept.left(ends.empty() ? 0 : ends.back());
    }
    // The cut can expose a space inside the name: "abcdefg hij" is cut after eight clusters to
    // "abcdefg " and ends as "abcdefg".
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    QByteArray bytes = out.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace layer
