#include "views/FitCheck.h"

#include <cmath>
#include <sstream>

#include "views/Layout.h"
#include "views/OptionView.h"
#include "views/QuesView.h"

namespace {
// The widest heading of a default battle; the heading has a line of its own, so the number
// moves no character of the question.
constexpr int32 kHeadingNo = 30;
constexpr float kMargin = 4;
constexpr float kQuesPitch = 18;
constexpr float kFirstRow = 26;
} // namespace

TFitCheck::TFitCheck() {
    // A stand-in for the controller, with its font, as the views take it over when they
    // are attached.
    fWin = new BWindow(BRect(0, 0, 764, 308), "fit", B_TITLED_WINDOW, B_NOT_RESIZABLE);
    fParent = new BView(game_frame(), "controller", B_FOLLOW_NONE, B_WILL_DRAW);
    fParent->SetFont(be_plain_font);
    fParent->SetFontSize(point_size(fParent, 18));
    fWin->AddChild(fParent);
    fQues = new TQuesView(ques_frame());
    fOption = new TOptionView(option_frame());
    fParent->AddChild(fQues);
    fParent->AddChild(fOption);
}

TFitCheck::~TFitCheck() {
    fWin->Quit();
}

int TFitCheck::QuesLines(const BString& ques) {
    // A fill over the whole view drops what the last layout drew, so however many questions
    // are measured, the view holds one question's drawing.
    fQues->FillRect(fQues->Bounds(), B_SOLID_LOW);
    fQues->SetQues(kHeadingNo, ques);
    const BString& all = fQues->Text();
    float x = kMargin, y = kMargin;
    for (int32 done = 0; done < all.Length();)
        done += fQues->DrawQues(x, y, all.String() + done);
    return static_cast<int>(std::lround((y - kMargin) / kQuesPitch)) + 1;
}

float TFitCheck::ChoiceRoom() const {
    return fOption->Bounds().Width() - 2 * kMargin;
}

float TFitCheck::ChoiceWidth(const BString& choice) {
    return fOption->StringWidth(choice.String());
}

std::string TFitCheck::ChoiceMisfit(const BString& choice) {
    float room = ChoiceRoom();
    float w = ChoiceWidth(choice);
    std::ostringstream why;
    if (w > room)
        why << "is " << std::lround(std::ceil(w)) << " pixels wide, its row has "
            << std::lround(room);
    // The reveal measures one character at a time; it must not wrap either.
    fOption->FillRect(fOption->Bounds(), B_SOLID_LOW);
    float x = kMargin, y = kFirstRow;
    for (int32 done = 0; done < choice.Length();)
        done += fOption->DrawOption(x, y, choice.String() + done);
    if (y != kFirstRow && why.str().empty())
        why << "wraps when revealed";
    return why.str();
}
