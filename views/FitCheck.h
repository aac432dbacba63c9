// Whether a question and its choices fit the battle screen: laid out by the question and
// option views' own reveal steps in the game font, in a window that is never shown. The
// default set's test and kwizora-convert --check both measure through it.
#pragma once
#include <string>

#include "platform/InterfaceKit.h"

class TQuesView;
class TOptionView;

class TFitCheck {
public:
    // The lines of the question view.
    static constexpr int kQuesLines = 4;

    // Needs the application object (the layer's fonts); makes a hidden window.
    TFitCheck();
    ~TFitCheck();
    TFitCheck(const TFitCheck&) = delete;
    TFitCheck& operator=(const TFitCheck&) = delete;

    // The lines the reveal takes for the heading and the question, from the view's top-left
    // margin.
    int QuesLines(const BString& ques);
    // Empty when the choice fits its row inside the margins, else why not (in English).
    std::string ChoiceMisfit(const BString& choice);
    // The room of a choice's row, and the choice's width, in pixels.
    float ChoiceRoom() const;
    float ChoiceWidth(const BString& choice);

    BView* Controller() const { return fParent; }
    TQuesView* QuesView() const { return fQues; }
    TOptionView* OptionView() const { return fOption; }

private:
    BWindow* fWin;
    BView* fParent;
    TQuesView* fQues;
    TOptionView* fOption;
};
