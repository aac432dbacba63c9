// Question and choice texts that are not valid UTF-8, read from a question file as they
// stand: the reveal steps through exactly their bytes, asks for the next scene once, and
// never reads past their end.
#include "ViewFixture.h"

#include "questions/QAndAs.h"
#include "tests/support/TestUtil.h"
#include "views/OptionView.h"
#include "views/QuesView.h"

using namespace testing_seams;

namespace {

// Joins the logged texts in the order they were drawn, so a reveal spread over many pulses can be
// compared with the whole text as one string.
std::string drawn_bytes(BView* v) {
    std::string out;
    for (const DrawOp& op : vt::texts(v))
        out += op.text;
    return out;
}

TEST(RevealBadText, StepsThroughExactlyTheBytes) {
    struct Row {
        const char* what;
        std::string text;
    } rows[] = {
        {"lone continuation bytes", "\x80\x81\x82"},
        {"a lead byte at the end", "ab\xE3"},
        {"a character cut in the middle", "\xE3\x81x"},
        {"an overlong form", "\xC0\xAF"},
        {"a surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"bytes never used", "\xFE\xFF"},
        {"a lead byte and 40 continuation bytes", "\xF0" + std::string(40, '\x80')},
        {"valid text ending in a stray byte", "東京\x80"},
    };
    tu::TempDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // After the header, title and author come the question, the four choices (the row's text,
        // "A", the text again, a lone \xE3) and the answer 1. The bad bytes thus stand in the
        // question and in the first, third and last choice.
        std::string file =
            "KWQA$T1\nt\na\n" + r.text + "\n" + r.text + "\nA\n" + r.text + "\n\xE3\n1\n";
        tu::write_file(dir / "q.kqt", file);
        TQAndAs set;
        ASSERT_TRUE(set.Load((dir / "q.kqt").c_str()));
        const TQAndA* qa = static_cast<const TQAndA*>(set.ItemAt(0));
        ASSERT_EQ(qa->ques.Std(), r.text);

        vt::Screen s;
        auto* q = s.Add(new TQuesView(ques_frame()), true);
        q->SetQues(1, qa->ques);
        // What was drawn while the question was being set is dropped, so the log holds only what
        // the pulses reveal.
        ClearDrawLog(q);
        std::string text(q->Text().Std());
        // The bound keeps a reveal that never asks for a scene from hanging the test: a text of n
        // bytes gets at most n + 3 pulses, and the checks below then fail.
        for (size_t i = 0; i <= text.size() + 2 && s.ctl->scenes.empty(); ++i)
            s.Pulse();
        EXPECT_EQ(s.ctl->scenes, std::vector<int32>{scChoice1});
        EXPECT_EQ(q->ShownBytes(), q->Text().Length()) << "stopped exactly at the end";
        std::string noLineFeeds = text;
        // The line feed in the view's text moves to the next line and is not drawn. Exactly one is
        // taken out; erase would throw if there were none.
        noLineFeeds.erase(noLineFeeds.find('\n'), 1);
        EXPECT_EQ(drawn_bytes(q), noLineFeeds);
        s.Pulse(3);
        EXPECT_EQ(s.ctl->scenes.size(), 1u) << "nothing is left to reveal";
        EXPECT_EQ(drawn_bytes(q), noLineFeeds);

        // The question view stays on the screen with its pulses on, so a late request from it
        // would show up among those of the choices.
        s.ctl->scenes.clear();
        auto* o = s.Add(new TOptionView(option_frame()), true);
        o->SetOptions(qa->options);
        ClearDrawLog(o);
        std::string all;
        for (const BString& c : qa->options)
            all += c.Std();
        // Bounded like the loop above, with a few pulses to spare for the ends of the four
        // choices.
        for (size_t i = 0; i <= all.size() + 4 && s.ctl->scenes.size() < 4; ++i)
            s.Pulse();
        EXPECT_EQ(s.ctl->scenes,
                  (std::vector<int32>{scChoice2, scChoice3, scChoice4, scAnswerTime}));
        EXPECT_EQ(o->CurOption(), 4);
        EXPECT_EQ(drawn_bytes(o), all);
        s.Pulse(3);
        EXPECT_EQ(s.ctl->scenes.size(), 4u);
        EXPECT_EQ(drawn_bytes(o), all);
    }
}

} // namespace
