// The shipped content: the default question set as built beside the executable, whether
// every question fits the battle screen in the game font, and the help page.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/InterfaceKit.h"
#include "platform/testing/Testing.h"
#include "questions/QAndAs.h"
#include "questions/StrFuncs.h"
#include "tests/support/TestUtil.h"
#include "views/FitCheck.h"
#include "views/OptionView.h"
#include "views/QuesView.h"

using namespace testing_seams;

namespace {

const char kBuiltSet[] = KW_BINARY_DIR "/app/Default.kqb";
const char kHelpPage[] = KW_SOURCE_DIR "/data/KWIZORA.htm";

std::string trimmed(const BString& s) {
    std::string t = s.String();
    size_t b = t.find_first_not_of(" \t\r\n");
    size_t e = t.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
}

// A question as a person finds it in a failure message: its number in the file and text.
std::string named(int32 index, const TQAndA* qa) {
    return "question " + std::to_string(index + 1) + " \"" + qa->ques.String() + "\"";
}

class DefaultSet : public ::testing::Test {
protected:
    void SetUp() override {
        RecordedAlerts().clear();
        ASSERT_TRUE(tu::exists(kBuiltSet)) << kBuiltSet << " was not built";
        ASSERT_TRUE(set.Load(kBuiltSet)) << "cannot load " << kBuiltSet;
        EXPECT_TRUE(RecordedAlerts().empty()) << "loading showed: " << RecordedAlerts()[0].text;
        EXPECT_EQ(set.Format(), fmtBin1);
    }
    const TQAndA* at(int32 i) const { return static_cast<const TQAndA*>(set.ItemAt(i)); }

    TQAndAs set;
};

TEST_F(DefaultSet, HasTitleAuthorAndEnoughSoundQuestions) {
    EXPECT_STRNE(set.Title(), "");
    EXPECT_STREQ(set.Author(), "TOBARU");
    int32 n = set.CountItems();
    EXPECT_GE(n, 240);

    std::set<std::string> seen;
    for (int32 i = 0; i < n; ++i) {
        const TQAndA* qa = at(i);
        std::string who = named(i, qa);
        EXPECT_NE(trimmed(qa->ques), "") << who;
        EXPECT_TRUE(seen.insert(trimmed(qa->ques)).second) << who << " is there twice";
        EXPECT_GE(qa->answer, 1) << who;
        EXPECT_LE(qa->answer, 4) << who;
        std::set<std::string> choices;
        for (const BString& o : qa->options) {
            EXPECT_NE(trimmed(o), "") << who << ": an empty choice";
            choices.insert(trimmed(o));
        }
        EXPECT_EQ(choices.size(), 4u) << who << ": two choices are the same";
    }
}

TEST_F(DefaultSet, CorrectAnswersAreSpreadOverTheFourPositions) {
    int32 n = set.CountItems();
    ASSERT_GT(n, 0);
    int count[5] = {};
    for (int32 i = 0; i < n; ++i)
        if (at(i)->answer >= 1 && at(i)->answer <= 4)
            ++count[at(i)->answer];
    for (int k = 1; k <= 4; ++k) {
        double share = 100.0 * count[k] / n;
        EXPECT_GE(share, 20.0) << "position " << k << ": " << count[k] << " of " << n;
        EXPECT_LE(share, 30.0) << "position " << k << ": " << count[k] << " of " << n;
    }
}

// The number in a choice such as "42.195km" or "約200本", and what follows it; false when the
// choice is not a number with a unit.
bool number_in(const std::string& choice, double* value, std::string* unit) {
    std::string s = choice;
    const std::string about = "約";
    if (s.compare(0, about.size(), about) == 0)
        s.erase(0, about.size());
    size_t end = 0;
    while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || (end > 0 && s[end] == '.')))
        ++end;
    if (end == 0)
        return false;
    *value = std::stod(s.substr(0, end));
    *unit = s.substr(end);
    return unit->find_first_of("0123456789") == std::string::npos;
}

// Where all four choices are numbers of one unit they go up in order, so that the right one
// never stands out as the one out of order.
TEST_F(DefaultSet, NumberChoicesAreInOrder) {
    int numeric = 0;
    for (int32 i = 0; i < set.CountItems(); ++i) {
        const TQAndA* qa = at(i);
        double v[4];
        std::string unit[4];
        bool all = true;
        for (int k = 0; k < 4 && all; ++k)
            all = number_in(trimmed(qa->options[k]), &v[k], &unit[k]) && unit[k] == unit[0];
        if (!all)
            continue;
        ++numeric;
        for (int k = 1; k < 4; ++k)
            EXPECT_LT(v[k - 1], v[k]) << named(i, qa) << ": choice " << k + 1 << " \""
                                      << qa->options[k].String() << "\" is out of order";
    }
    // The set asks many counts and years; a reader that found none would prove nothing.
    EXPECT_GT(numeric, 30);
}

TEST(FitCheck, UsesTheGameFontAndCatchesWhatIsTooLong) {
    TFitCheck s;
    BFont pf, qf, of;
    s.Controller()->GetFont(&pf);
    s.QuesView()->GetFont(&qf);
    s.OptionView()->GetFont(&of);
    EXPECT_EQ(qf.Size(), pf.Size());
    EXPECT_EQ(of.Size(), pf.Size());
    font_height h;
    qf.GetHeight(&h);
    EXPECT_NEAR(h.ascent + h.descent, 18, 0.01);

    EXPECT_EQ(s.QuesLines("短い"), 2);
    std::string longQues;
    for (int i = 0; i < 200; ++i)
        longQues += "あ";
    EXPECT_GT(s.QuesLines(longQues.c_str()), TFitCheck::kQuesLines);

    EXPECT_EQ(s.ChoiceMisfit("北海道"), "");
    EXPECT_NE(s.ChoiceMisfit("とてもとても長すぎる選択肢の文字列です"), "");
}

TEST_F(DefaultSet, EveryQuestionFitsTheBattleScreen) {
    TFitCheck s;
    std::vector<std::string> misfits;
    for (int32 i = 0; i < set.CountItems(); ++i) {
        const TQAndA* qa = at(i);
        int lines = s.QuesLines(qa->ques);
        if (lines > TFitCheck::kQuesLines)
            misfits.push_back(named(i, qa) + " takes " + std::to_string(lines) + " lines");
        for (int k = 0; k < 4; ++k) {
            std::string why = s.ChoiceMisfit(qa->options[k]);
            if (!why.empty())
                misfits.push_back(named(i, qa) + " choice " + std::to_string(k + 1) + " \"" +
                                  qa->options[k].String() + "\" " + why);
        }
    }
    std::string all;
    for (const std::string& m : misfits)
        all += "\n  " + m;
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " do not fit:" << all;
}

// ---------------------------------------------------------------- the help page

// Standard output and error of a shell command, and its exit status.
std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *status = pclose(p);
    return out;
}

// The values of one attribute throughout the page, as written between double quotes.
std::vector<std::string> attribute_values(const std::string& page, const std::string& attr) {
    std::vector<std::string> out;
    std::string key = " " + attr + "=\"";
    for (size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
        size_t b = at + key.size();
        size_t e = page.find('"', b);
        if (e == std::string::npos)
            break;
        out.push_back(page.substr(b, e - b));
    }
    return out;
}

TEST(HelpPage, IsWellFormedHtml) {
    ASSERT_TRUE(tu::exists(kHelpPage));
    int status = 0;
    std::string out = run(std::string("xmllint --html --noout '") + kHelpPage + "'", &status);
    EXPECT_EQ(status, 0) << "xmllint failed (is libxml2-utils installed?):\n" << out;
    EXPECT_EQ(out, "") << "xmllint found:\n" << out;
}

TEST(HelpPage, IsSelfContainedJapaneseUtf8WithWhatUsersLookFor) {
    std::string page = tu::read_file(kHelpPage);
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(first_invalid_utf8(page.data(), static_cast<long>(page.size())), -1) << "not UTF-8";
    EXPECT_NE(page.compare(0, 3, "\xEF\xBB\xBF"), 0) << "a byte-order mark";
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<html lang=\"ja\">"), std::string::npos);
    EXPECT_NE(page.find("TOBARU/KWIZORA.ini"), std::string::npos);
    EXPECT_NE(page.find("kwizora-convert"), std::string::npos);
    EXPECT_NE(page.find("Template.csv"), std::string::npos);

    // Nothing is fetched from elsewhere (its pictures are inside it), and every link leads
    // to a place on the page.
    for (const std::string& src : attribute_values(page, "src"))
        EXPECT_EQ(src.rfind("data:image/png;base64,", 0), 0u) << "fetched: " << src.substr(0, 60);
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);
    std::vector<std::string> ids = attribute_values(page, "id");
    std::set<std::string> places(ids.begin(), ids.end());
    for (const std::string& href : attribute_values(page, "href")) {
        ASSERT_FALSE(href.empty());
        EXPECT_EQ(href[0], '#') << "a link out of the page: " << href;
        EXPECT_TRUE(places.count(href.substr(1))) << "no place named " << href;
    }
}

} // namespace
