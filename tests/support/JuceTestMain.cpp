#include "support/ui/TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

// JUCE's message manager and singletons must exist for the whole run.
int main(int argc, char** argv)
{
    // A window test that sends input (CTest marks it with QUELLAN_INPUT_TEST)
    // runs on the test script's input display, or else on one of its own,
    // never beside the tests that share DISPLAY.
    std::unique_ptr<QuellanTest::PrivateDisplay> ownDisplay;
    if (std::getenv("QUELLAN_INPUT_TEST") != nullptr)
    {
        if (const char* display = std::getenv("QUELLAN_INPUT_DISPLAY"))
            ::setenv("DISPLAY", display, 1);
        else
            ownDisplay = std::make_unique<QuellanTest::PrivateDisplay>();
        ::unsetenv("QUELLAN_SHARED_DISPLAY");
    }
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
