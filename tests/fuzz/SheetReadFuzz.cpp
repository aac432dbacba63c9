// Sheets of any bytes: Read never takes a field that a question file's line cannot hold, says
// why whenever it refuses, and what it took comes back whole from the CSV it writes.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/testing/Testing.h"
#include "questions/CsvFile.h"
#include "questions/QAndAs.h"
#include "questions/StrFuncs.h"

namespace {

bool fits_a_line(const std::string& s) {
    return s.size() <= TCsvFile::kMaxField &&
           s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos &&
           first_invalid_utf8(s.data(), static_cast<long>(s.size())) < 0;
}

std::vector<std::string> fields_of(const TQAndAs& set) {
    std::vector<std::string> out{set.Title(), set.Author()};
    for (int32 i = 0; i < set.CountItems(); ++i) {
        const auto* qa = static_cast<const TQAndA*>(set.ItemAt(i));
        out.push_back(qa->ques.String());
        for (const BString& o : qa->options)
            out.push_back(o.String());
        out.push_back(std::to_string(qa->answer));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    testing_seams::SetAlertResponder([](const testing_seams::AlertRecord&) { return 0; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the delimiter and the character set; the rest is the sheet.
    if (size == 0)
        return 0;
    const char delimiter = data[0] & 1 ? '\t' : ',';
    const TSheetEncoding encoding = static_cast<TSheetEncoding>((data[0] >> 1) % 3);
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    TCsvFile sheet;
    sheet.SetDelimiter(delimiter);
    sheet.SetEncoding(encoding);
    TQAndAs set;
    bool ok = sheet.Read(bytes, &set);
    fuzz::require(ok == sheet.Problems().empty(), "Read refuses exactly when it says why");
    fuzz::require(!ok || set.CountItems() > 0, "a sheet read whole holds questions");
    for (const TSheetProblem& p : sheet.Problems())
        fuzz::require(p.row >= 0 && p.column >= 0 && !p.en.empty() && !p.ja.empty(),
                      "a problem has a place and a text in both languages");
    std::vector<std::string> fields = fields_of(set);
    for (size_t i = 0; i < fields.size(); ++i)
        fuzz::require(fits_a_line(fields[i]), "a field taken is one UTF-8 line of at most 1023");
    for (int32 i = 0; i < set.CountItems(); ++i) {
        int32 answer = static_cast<const TQAndA*>(set.ItemAt(i))->answer;
        fuzz::require(answer >= 1 && answer <= 4, "an answer taken is 1-4");
        fuzz::require(sheet.QuestionRow(i) > 0, "a question taken has its row");
    }
    if (!ok)
        return 0;

    // Written out and read back, the same fields.
    TCsvFile again;
    again.SetDelimiter(delimiter);
    TQAndAs back;
    fuzz::require(again.Read(TCsvFile::Format(set, delimiter), &back),
                  "a written sheet reads without a problem");
    fuzz::require(fields_of(back) == fields, "a written sheet gives the same fields back");
    fuzz::require(testing_seams::RecordedAlerts().empty(), "reading bytes shows no box");
    return 0;
}
