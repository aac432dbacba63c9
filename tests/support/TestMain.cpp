// Every test program runs with the seams on and one application object.
#include <gtest/gtest.h>

#include "platform/AppKit.h"
#include "platform/testing/Testing.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing_seams::EnableTestMode();
    // Boxes are recorded and answered with their first button unless a test says otherwise.
    testing_seams::SetAlertResponder([](const testing_seams::AlertRecord&) { return 0; });
    auto* app = new BApplication("application/x-vnd.TOBARU-KWIZORA-test");
    int result = RUN_ALL_TESTS();
    delete app;
    return result;
}
