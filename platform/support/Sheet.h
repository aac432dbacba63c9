// Spreadsheet text for the question tools: delimited rows (CSV, TSV) split as RFC 4180 says,
// and text in another character set turned into UTF-8. Debian's libcsv and glibc's iconv
// do the work; only the layer sees them.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/support/SupportDefs.h"

namespace sheet {

// Rows numbered as a spreadsheet shows them: each record and each empty line is one, a CR LF
// pair ends one row. Rows without fields (empty lines) are not listed.
using Rows = std::vector<std::pair<int32, std::vector<std::string>>>;

struct SplitFault {
    enum Kind { none, strayQuote, unclosedQuote, noMemory } kind = none;
    int32 row = 0;    // where it was met, from 1
    int32 column = 0; // the field, from 1; 0 when the row as a whole
};

// Splits text into rows of fields: quoted fields may hold the delimiter, doubled quotes and
// line breaks; blanks are part of a field. The rows before a fault are kept.
SplitFault split(const std::string& text, char delimiter, Rows* rows);

enum class Converted { whole, badByte, unknownCharset };
// `in`, in the character set named as iconv names it, as UTF-8 appended to *out; at a byte
// that is no character there, what came before it.
Converted to_utf8(std::string_view in, const char* charset, std::string* out);

} // namespace sheet
