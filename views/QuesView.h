// The question across the top of the battle screen, written out one character per pulse.
#pragma once
#include "game/Records.h"
#include "views/BaseView.h"

#include <vector>

class TQuesView : public TBaseView {
public:
    explicit TQuesView(BRect frame);
    ~TQuesView() override;

    // Redraws exactly the characters revealed so far, where the reveal put them.
    void Draw(BRect updateRect) override;
    // Reveals one character; when the text is complete asks the parent for choice 1.
    void Pulse() override;

    void Clear();
    // Stores the heading and the question; nothing is drawn until the pulses come.
    void SetQues(int32 quesNo, const BString& ques);
    // Lays out and draws the character at `at` from the pen, advances the pen and
    // returns the bytes taken.
    int32 DrawQues(float& x, float& y, const char* at);

    // Shows the final ranking in place of the question (rank, seat, score; the first row is
    // the winner the end line names, marked), until Clear or SetQues.
    void ShowRanking(const TRankRow rows[kPlayers]);
    // The ranking's texts and where they go: the heading, then for each row its rank, seat
    // and score (right-aligned at kRankScoreRight), and the winner's mark.
    static constexpr float kRankHeadX = 4;
    static constexpr float kRankX = 120;
    static constexpr float kRankSeatX = 170;
    static constexpr float kRankScoreRight = 300;
    static constexpr float kRankMarkX = 320;
    static constexpr float kRankNameGap = 10; // before a phone's nickname, after the mark

    const BString& Text() const { return text; }
    const std::vector<TRankRow>& Ranking() const { return ranking; }
    int32 ShownBytes() const { return shownBytes; }

private:
    BString text;
    int32 shownBytes = 0;
    int32 preparedBytes = 0; // the reveal's characters before this are prepared
    float penX = 4;
    float penY = 4; // top of the pen's line
    std::vector<TRankRow> ranking;

    void DrawRanking();
};
