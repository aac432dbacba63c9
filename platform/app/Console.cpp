#include "platform/app/Console.h"
#include "platform/internal/Overrides.h"

#include <cstdio>

void console_mode::Enter(std::function<int32(const alert_info&)> answer) {
    if (!answer)
        answer = [](const alert_info& box) {
            fprintf(stderr, "%s\n", box.text.c_str());
            return 0;
        };
    layer::overrides().answerBox = std::move(answer);
}
