// The settings window's battle length: the number of questions per battle, with the range
// the chosen question file allows beside it.
#pragma once
#include "views/SettingsGroup.h"

class TQuesFileSettingsGroup;

class TBattleSettingsGroup : public TSettingsGroup {
public:
    TBattleSettingsGroup(BRect frame, TQuesFileSettingsGroup* file);

    void Revert() override;
    // A whole number from 1 to 90 % of the chosen file's questions, or the start check's
    // box.
    bool Check() override;
    void Apply() override;
    float PreferredHeight() const override { return 54; }

    // Shows the range for a file of n questions.
    void ShowRange(int32 n);
    BTextControl* CountField() const { return countField; }
    const char* RangeText() const;

private:
    TQuesFileSettingsGroup* file;
    BTextControl* countField;
    BStringView* range;
};
