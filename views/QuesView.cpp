/*
 * Shows either a question being written out or the final ranking, and a ranking that is not empty
 * takes precedence in Draw. SetQues stores the text and puts the pen at the margin. Each Pulse
 * then draws one more character from the pen and moves shownBytes on, until the last one asks the
 * parent for the first choice. Draw repeats the same steps from the start, so a redraw lands on
 * the same places as the reveal.
 */
#include "views/QuesView.h"

#include <string>

#include "platform/net/PhoneServer.h"

#include "game/Records.h"
#include "game/SoundCues.h"
#include "views/Layout.h"

namespace {
constexpr float kLinePitch = 18;
} // namespace

TQuesView::TQuesView(BRect frame) : TBaseView(frame, "QuesView") {
    Clear();
}

TQuesView::~TQuesView() = default;

void TQuesView::Clear() {
    ranking.clear();
    text = "";
    shownBytes = 0;
    preparedBytes = 0;
    Invalidate();
}

void TQuesView::SetQues(int32 quesNo, const BString& ques) {
    ranking.clear();
    // For question 3 the text begins "第 3 問", then a line feed and a full-width space that indents
    // the question.
    text = "第 ";
    text << quesNo << " 問\n　" << ques;
    shownBytes = 0;
    preparedBytes = 0;
    penX = kTextMargin;
    penY = kTextMargin;
}

int32 TQuesView::DrawQues(float& x, float& y, const char* at) {
    if (*at == '\n') {
        x = kTextMargin;
        y += kLinePitch;
        return 1;
    }
    return DrawWrappedChar(x, y, at, kLinePitch);
}

void TQuesView::ShowRanking(const TRankRow rows[kPlayers]) {
    ranking.assign(rows, rows + kPlayers);
    // With the text empty, Pulse returns at once and no scene is requested while the ranking is
    // up.
    text = "";
    shownBytes = 0;
    preparedBytes = 0;
    Invalidate();
}

void TQuesView::DrawRanking() {
    const rgb_color winnerCol = {255, 255, 128, 255};
    SetHighColor(BattleViewFGCol);
    DrawString("最終順位", BPoint(kRankHeadX, kTextMargin + fontHeight.ascent));
    // The first row is the winner, so a shared first place shows as the second row having the same
    // rank.
    bool tie = ranking.size() > 1 && ranking[1].rank == ranking[0].rank;
    for (size_t k = 0; k < ranking.size(); ++k) {
        const TRankRow& r = ranking[k];
        // Row 0 shares the heading's line, and row 2 lies 36 pixels below it.
        float base = kTextMargin + kLinePitch * static_cast<float>(k) + fontHeight.ascent;
        SetHighColor(k == 0 ? winnerCol : BattleViewFGCol);
        BString rank, seat, score;
        rank << r.rank << "位";
        seat << r.player + 1 << "Ｐ";
        score << r.score << "点";
        DrawString(rank.String(), BPoint(kRankX, base));
        DrawString(seat.String(), BPoint(kRankSeatX, base));
        DrawString(score.String(), BPoint(kRankScoreRight - StringWidth(score.String()), base));
        float nameX = kRankMarkX;
        if (k == 0) {
            const char* mark = tie ? "勝ち！（同点は番号の小さい席）" : "勝ち！";
            DrawString(mark, BPoint(kRankMarkX, base));
            nameX += StringWidth(mark) + kRankNameGap;
        }
        // A seat played from a phone shows its nickname (the layer cuts it to fit).
        std::string name = layer::phone_nickname(r.player);
        if (!name.empty()) {
            SetHighColor(BattleViewFGCol);
            DrawString(("（" + name + "）").c_str(), BPoint(nameX, base));
        }
    }
    SetHighColor(BattleViewFGCol);
}

void TQuesView::Draw(BRect) {
    DrawFrame();
    if (!ranking.empty()) {
        DrawRanking();
        return;
    }
    float x = kTextMargin, y = kTextMargin;
    // Counts bytes, not characters: a kanji such as 第 takes three in UTF-8, a line feed one.
    for (int32 done = 0; done < shownBytes;)
        done += DrawQues(x, y, text.String() + done);
}

void TQuesView::Pulse() {
    // A pulse that comes before the controller has handled the last request finds nothing.
    if (shownBytes >= text.Length())
        return;
    shownBytes += DrawQues(penX, penY, text.String() + shownBytes);
    // Once the reveal has caught up with the prepared part, the next stretch is prepared from the
    // pen's present place, using the same layout step.
    if (shownBytes >= preparedBytes)
        preparedBytes =
            PrepareAhead(penX, penY, text, shownBytes,
                         [this](float& x, float& y, const char* at) { return DrawQues(x, y, at); });
    play_cue(sndReveal);
    // Sent by the pulse that reveals the last character; later pulses stop at the test above, so
    // one text asks once.
    if (shownBytes >= text.Length())
        post_scene_request(Parent(), scChoice1);
}
