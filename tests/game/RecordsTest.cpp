// The records start with the defaults a first run relies on.
#include <gtest/gtest.h>

#include <cstring>

#include "game/Records.h"

TEST(Records, DefaultsOfAFirstRun) {
    TCustomSet set;
    EXPECT_STREQ(set.decideKey, "AaHh*:55");
    EXPECT_STREQ(set.upKey, "QqYy`@88");
    EXPECT_STREQ(set.downKey, "ZzNn_\\22");
    // The escaped backslash is one character, so the string holds 8: two keys for each of four
    // players.
    EXPECT_EQ(strlen(set.downKey), 8u);
    EXPECT_STREQ(set.qAndAFile, "Default.kqb");
    EXPECT_EQ(set.battleQueses, 30);

    TExitState exit;
    for (int i = 0; i < kPlayers; ++i) {
        EXPECT_TRUE(exit.manualPlayer[i]);
        EXPECT_EQ(exit.comLevel[i], 1);
    }
    EXPECT_EQ(exit.winFrame, BRect(10, 30, 100, 100));

    // A new player starts with the points and empty prize that the battle tests count from.
    TPlayerInfo p;
    EXPECT_TRUE(p.manualPlayer);
    EXPECT_EQ(p.score, 200);
    EXPECT_EQ(p.prize, przNone);
    EXPECT_EQ(p.restTurns, 0);
    EXPECT_EQ(p.prizeTurns, 0);
}

TEST(Records, PrizeNamesAndSceneNumbers) {
    const char* names[] = {"（なし）",     "ガードマン", "ストロー", "メガホン",
                           "パワーブーツ", "かんな",     "銀の鎖",   "金の鎖"};
    for (int i = 0; i < kPrizes; ++i)
        EXPECT_STREQ(PrizeName[i], names[i]);
    // Names sit in fixed fields of 32 bytes including the final zero. The longest, パワーブーツ, takes
    // 18 bytes in UTF-8 plus that zero.
    EXPECT_EQ(sizeof PrizeName[0], 32u);
    // The reveal rule "choice index at most scene - 4" needs these consecutive.
    EXPECT_EQ(scChoice1, 4);
    EXPECT_EQ(scAnswerTime, 8);
    EXPECT_EQ(scAbort, 14);
    EXPECT_EQ(kMsgChangeScene, 0x63736365u);
}
