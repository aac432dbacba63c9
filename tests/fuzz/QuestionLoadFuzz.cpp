// Question files of any bytes, in either form: Load shows the box it must and no other, keeps
// every text within its line buffer, and what it read survives a save in the dedicated form
// and a second load unchanged.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Identity.h"
#include "fuzz_support.h"
#include "platform/testing/Testing.h"
#include "questions/QAndAs.h"

namespace {

std::string gDir;

const TQAndA* at(const TQAndAs& set, int32 i) {
    return static_cast<const TQAndA*>(set.ItemAt(i));
}

// The form the first line names: up to 1024 bytes before the first line feed, compared with
// the header and its NUL.
TQAndAFmt expected_form(const uint8_t* data, size_t size) {
    size_t n = 0;
    while (n < size && n < 1024 && data[n] != '\n')
        ++n;
    std::string line(reinterpret_cast<const char*>(data), n);
    line.push_back('\0');
    if (line.compare(0, 8, std::string("KWQA$T1", 8)) == 0)
        return fmtTxt1;
    if (line.compare(0, 8, std::string("KWQA$B1", 8)) == 0)
        return fmtBin1;
    return fmtUnknown;
}

bool fits_a_line(const BString& s) {
    return s.Length() <= 1023 && s.Std().find('\n') == std::string::npos &&
           s.Std().find('\0') == std::string::npos;
}

// What the dedicated form keeps of an answer: the first character of its decimal form.
int32 stored_answer(int32 answer) {
    if (answer < 0)
        return 0;
    std::string digits = std::to_string(answer);
    return digits[0] - '0';
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gDir = fuzz::make_temp_dir("kw-fuzz-qa");
    testing_seams::SetAlertResponder([](const testing_seams::AlertRecord&) { return 0; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = gDir + "/in.kqt";
    const std::string out = gDir + "/out.kqb";
    fuzz::write_bytes(path, data, size);
    auto& boxes = testing_seams::RecordedAlerts();
    boxes.clear();

    TQAndAs set;
    bool loaded = set.Load(path.c_str());
    fuzz::require(loaded == (set.CountItems() > 0), "Load's result is whether questions were read");
    TQAndAFmt form = expected_form(data, size);
    fuzz::require(set.Format() == form, "the first line names the form");
    if (form == fmtUnknown) {
        std::string text =
            std::string(alert_caption()) + "\n\n問題ファイルの形式が違います：\n" + path;
        fuzz::require(boxes.size() == 1 && boxes[0].text == text &&
                          boxes[0].type == B_WARNING_ALERT,
                      "an unknown form gets exactly the form warning");
        fuzz::require(!loaded, "an unknown form loads nothing");
        return 0;
    }
    fuzz::require(boxes.empty(), "a file of a known form is read without a box");
    fuzz::require(strlen(set.Title()) <= 1023 && strlen(set.Author()) <= 1023,
                  "title and author fit their buffers");
    for (int32 i = 0; i < set.CountItems(); ++i) {
        const TQAndA* q = at(set, i);
        fuzz::require(fits_a_line(q->ques), "a question text is one line of at most 1023 bytes");
        for (const BString& o : q->options)
            fuzz::require(fits_a_line(o), "an option is one line of at most 1023 bytes");
        if (form == fmtTxt1) {
            std::string_view t = q->ques.Std();
            fuzz::require(!t.empty() && t[0] != '/' && (t.size() < 2 || t[1] != '/'),
                          "the text form never takes a skipped line as a question");
        }
    }

    // What was read comes back whole from the dedicated form.
    unlink(out.c_str());
    fuzz::require(set.Save(out.c_str(), fmtBin1), "a set saves to a fresh file");
    fuzz::require(boxes.empty(), "a save to a fresh file asks nothing");
    TQAndAs back;
    fuzz::require(back.Load(out.c_str()) == loaded, "the saved file loads as the first did");
    fuzz::require(back.Format() == fmtBin1 && boxes.empty(),
                  "the saved file is in the dedicated form");
    fuzz::require(strcmp(back.Title(), set.Title()) == 0 &&
                      strcmp(back.Author(), set.Author()) == 0,
                  "title and author survive a save");
    fuzz::require(back.CountItems() == set.CountItems(), "every question survives a save");
    for (int32 i = 0; i < set.CountItems(); ++i) {
        const TQAndA* a = at(set, i);
        const TQAndA* b = at(back, i);
        fuzz::require(a->ques == b->ques, "a question text survives a save");
        for (int k = 0; k < 4; ++k)
            fuzz::require(a->options[k] == b->options[k], "an option survives a save");
        fuzz::require(b->answer == stored_answer(a->answer), "an answer keeps its first digit");
    }
    return 0;
}
