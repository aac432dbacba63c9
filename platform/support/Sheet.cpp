/*
 * Lets libcsv cut text into fields and iconv change its character set. The parser calls back for
 * each field, which is gathered in a Splitter, and for each row end, which numbers the row and
 * moves its fields to the caller's list. The same counters then tell where a fault lies.
 */
#include "platform/support/Sheet.h"

#include <csv.h>
#include <iconv.h>

#include <cerrno>

namespace {
struct Splitter {
    std::vector<std::string> fields;
    int32 rowsDone = 0;
    bool afterCr = false;
    sheet::Rows* rows;

    static void field(void* data, size_t n, void* self) {
        auto* s = static_cast<Splitter*>(self);
        s->fields.emplace_back(static_cast<const char*>(data), n);
        s->afterCr = false;
    }
    static void end(int c, void* self) {
        auto* s = static_cast<Splitter*>(self);
        // CSV_REPALL_NL reports CR and LF as two row ends. An LF is skipped only straight after a
        // CR: "a\r\n\nb" puts a in row 1 and b in row 3.
        bool pairedLf = c == '\n' && s->afterCr && s->fields.empty();
        s->afterCr = c == '\r';
        if (pairedLf)
            return;
        ++s->rowsDone;
        if (!s->fields.empty())
            s->rows->emplace_back(s->rowsDone, std::move(s->fields));
        s->fields.clear();
    }
};

// Nothing counts as blank, or libcsv would trim spaces and tabs around fields.
int no_space(unsigned char) {
    return 0;
}
} // namespace

sheet::SplitFault sheet::split(const std::string& text, char delimiter, Rows* rows) {
    SplitFault fault;
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0) {
        fault.kind = SplitFault::noMemory;
        return fault;
    }
    csv_set_space_func(&parser, no_space);
    csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
    Splitter s;
    s.rows = rows;
    size_t done = csv_parse(&parser, text.data(), text.size(), Splitter::field, Splitter::end, &s);
    if (done < text.size()) {
        bool quote = csv_error(&parser) == CSV_EPARSE;
        // Neither the broken row nor its field has been counted yet: a,b"c on the first line gives
        // row 1, column 2.
        fault = {quote ? SplitFault::strayQuote : SplitFault::noMemory, s.rowsDone + 1,
                 quote ? static_cast<int32>(s.fields.size()) + 1 : 0};
    } else if (csv_fini(&parser, Splitter::field, Splitter::end, &s) != 0) {
        fault = {SplitFault::unclosedQuote, s.rowsDone + 1,
                 static_cast<int32>(s.fields.size()) + 1};
    }
    csv_free(&parser);
    return fault;
}

sheet::Converted sheet::to_utf8(std::string_view in, const char* charset, std::string* out) {
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return Converted::unknownCharset;
    char* inp = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char block[16384];
    Converted result = Converted::whole;
    while (inLeft > 0) {
        char* to = block;
        size_t toLeft = sizeof block;
        size_t r = iconv(cd, &inp, &inLeft, &to, &toLeft);
        out->append(block, static_cast<size_t>(to - block));
        // E2BIG only means the block is full, and the loop goes on from where iconv left inp. A
        // character cut off at the end of the input counts as a bad byte.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            result = Converted::badByte;
            break;
        }
    }
    iconv_close(cd);
    return result;
}
