/*
 * Edits the number of questions per battle and holds it to what the chosen question file allows.
 * Revert loads the stored count into the field, Check judges the typed text and Apply stores it.
 * The range label follows the file group through a callback, and label and Check both take their
 * upper limit from max_battle_queses. Apply converts the text without testing it, so Check has to
 * pass first.
 */
#include "views/BattleSettingsGroup.h"

#include <cerrno>
#include <cstdlib>

#include "app/DeskTools.h"
#include "app/Identity.h"
#include "game/Records.h"
#include "views/QuesFileSettingsGroup.h"
#include "views/SettingsWin.h"

TBattleSettingsGroup::TBattleSettingsGroup(BRect frame, TQuesFileSettingsGroup* file)
    : TSettingsGroup(frame, "BattleGroup"), file(file) {
    SetViewColor(make_color(216, 216, 216));
    auto* box = new BBox(BRect(0, 0, kSettingsGroupWidth - 1, PreferredHeight() - 1), "BattleBox");
    box->SetLabel("対戦");
    countField =
        new BTextControl(BRect(10, 22, 170, 41), "BattleQueses", "1回の出題数：", "", nullptr);
    countField->SetDivider(100);
    box->AddChild(countField);
    range = new BStringView(BRect(178, 24, kSettingsGroupWidth - 11, 39), "BattleRange", "");
    box->AddChild(range);
    AddChild(box);
    // The callback captures this, so the group must still exist whenever the file group calls it.
    file->SetCountChanged([this](int32 n) { ShowRange(n); });
}

void TBattleSettingsGroup::Revert() {
    BString n;
    n << gxCustomSet.battleQueses;
    countField->SetText(n.String());
    ShowRange(file->ChosenCount());
}

void TBattleSettingsGroup::ShowRange(int32 n) {
    int32 m = max_battle_queses(n);
    BString text;
    if (m < 1)
        text << "問（このファイルでは対戦できません）";
    else
        text << "問（このファイルでは 1～" << m << " 問）";
    range->SetText(text.String());
}

const char* TBattleSettingsGroup::RangeText() const {
    return range->Text();
}

bool TBattleSettingsGroup::Check() {
    int32 m = max_battle_queses(file->ChosenCount());
    // A file that cannot be played has had its box; any count is kept for the next one.
    const char* text = countField->Text();
    char* end = nullptr;
    errno = 0;
    long n = strtol(text, &end, 10);
    // Text without a number leaves end at its start, and a value too large for long sets errno.
    bool number = end != text && errno == 0;
    // Trailing spaces are accepted but other trailing text is not: "10 " passes and "10x" fails.
    while (number && *end == ' ')
        ++end;
    number = number && *end == 0;
    if (number && n >= 1 && (m < 1 || n <= m))
        return true;
    BString why("出題数は1から");
    why << (m < 1 ? 1 : m) << "の間にして下さい。";
    show_msg(alert_caption(), why.String(), nullptr, B_WARNING_ALERT);
    return false;
}

void TBattleSettingsGroup::Apply() {
    gxCustomSet.battleQueses = static_cast<int32>(strtol(countField->Text(), nullptr, 10));
}
