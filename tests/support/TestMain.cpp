// Every test program runs with the seams on and one application object.
#include <gtest/gtest.h>

#include "platform/AppKit.h"
#include "platform/testing/Testing.h"

#include <cstring>

int main(int argc, char** argv) {
    // Listing the tests (CTest does it at build time, without a display) needs no window.
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--gtest_list_tests") == 0) {
            testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    testing::InitGoogleTest(&argc, argv);
    testing_seams::EnableTestMode();
    // Boxes are recorded and answered with their first button unless a test says otherwise.
    testing_seams::SetAlertResponder([](const testing_seams::AlertRecord&) { return 0; });
    // Qt's own texts in the game's language, as the game has them.
    BApplication::SetLanguage("ja");
    auto* app = new BApplication("application/x-vnd.TOBARU-KWIZORA-test");
    int result = RUN_ALL_TESTS();
    delete app;
    return result;
}
