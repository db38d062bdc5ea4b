#include "support/ui/TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

// JUCE's message manager and singletons must exist for the whole run.
int main(int argc, char** argv)
{
    // A window test that sends input (CTest marks it with QUELLAN_INPUT_TEST)
    // runs on the input display CTest gave it, or else on one of its own,
    // never beside the tests that share DISPLAY.
    std::unique_ptr<QuellanTest::PrivateDisplay> ownDisplay;
    if (std::getenv("QUELLAN_INPUT_TEST") != nullptr)
    {
        const std::string display = QuellanTest::AllocatedInputDisplay();
        if (!display.empty())
            ::setenv("DISPLAY", display.c_str(), 1);
        else
            ownDisplay = std::make_unique<QuellanTest::PrivateDisplay>();
        ::unsetenv("QUELLAN_SHARED_DISPLAY");
    }
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
