#include "app/PhoneSeats.h"

#include <cstddef>
#include <cstring>

#include "game/Records.h"

extern const char kPhonePage[];
extern const size_t kPhonePageSize;

TPhoneSet gxPhoneSet;

const rgb_color kSeatColours[4] = {
    {255, 128, 128, 255},
    {128, 176, 255, 255},
    {128, 224, 128, 255},
    {255, 208, 96, 255},
};

TPhoneSeats::TPhoneSeats(BWindow* gameWin)
    : fServer(gameWin, std::string(kPhonePage, kPhonePageSize)) {
    // Nicknames fit where the join window shows them: eight full-width letters.
    BFont font(*be_plain_font);
    font.SetSize(14);
    fServer.SetNicknameFit(font, font.StringWidth("ＷＷＷＷＷＷＷＷ"));
}

char TPhoneSeats::SeatKey(const char* keys, int32 seat) {
    // A key string holds two characters for each seat in turn; the game gives a character to
    // the seat of its first place in the string, so one that an earlier seat also has is not
    // this seat's.
    size_t n = strlen(keys);
    for (size_t at = 2 * static_cast<size_t>(seat);
         at < n && at < 2 * static_cast<size_t>(seat) + 2; ++at) {
        const char* first = strchr(keys, keys[at]);
        if (static_cast<int32>((first - keys) / 2) == seat)
            return keys[at];
    }
    return '\0';
}

status_t TPhoneSeats::Start(int32 port) {
    if (port < 1 || port > 65535)
        port = kPhonePortDefault;
    for (int i = 0; i < 4; ++i)
        fServer.SetSeat(i, SeatKey(gxCustomSet.upKey, i), SeatKey(gxCustomSet.decideKey, i),
                        SeatKey(gxCustomSet.downKey, i), kSeatColours[i]);
    return fServer.Start(static_cast<uint16>(port));
}

void TPhoneSeats::Stop() {
    fServer.Stop();
}

std::string TPhoneSeats::Host() {
    return layer::host_address(layer::local_interfaces());
}
