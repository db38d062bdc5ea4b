// The automation-mode button: a picture of the current state that opens a
// menu of every state's picture just above itself, in a real window.
#include "ui/skin/SkinImages.h"
#include "support/ui/ModalWindows.h"
#include "support/ui/Screenshots.h"
#include "support/ui/WindowDriver.h"
#include "ui/bars/MultipleStatesButton.h"

#include <gtest/gtest.h>

#include <functional>

using namespace QuellanMasteringDesktop;

namespace
{
// The order fixes the ids: entry i is the picture of state i + 1, so id 3 is "AutomationTouch" and
// sits at mStates[2]. The tests below rely on both numbers.
const char* const kModeImages[] = {"AutomationOff", "AutomationRead", "AutomationTouch", "AutomationWrite"};

// The four modes, placed above, at the bottom bar's size, in a window low on the screen.
struct ModeButtonWindow : juce::Component
{
    ModeButtonWindow()
    {
        // Ids start at 1 because AddState refuses 0 and below. It also refuses a null image, so a
        // picture that failed to load shows up here.
        for (int id = 1; id <= 4; ++id)
            EXPECT_TRUE(button.AddState(id, QuellanMasteringDesktop::SkinImages::Load(kModeImages[id - 1])));
        button.mPopupPlacement = MultipleStatesButton::scPlacementAbove;
        button.GetValue() = 1;
        setSize(160, 56);
        button.setBounds(20, 10, 116, 36);
        addAndMakeVisible(button);
        // Screen y grows downwards, so a top edge at 700 leaves the menu room above the button.
        QuellanTest::ShowAt(*this, 300, 700);
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    // The cast is there because GetValue() hands out a reference that callers write through, while
    // this accessor is const.
    int Mode() const { return static_cast<int>(const_cast<MultipleStatesButton&>(button).GetValue().getValue()); }

    MultipleStatesButton button;
};

// Searches depth first, testing the root before its children, and gives null when no button has
// the id. A StateButton may have no item, so that is checked before its id is read.
StateButton* FindStateButton(juce::Component& root, int id)
{
    if (auto* b = dynamic_cast<StateButton*>(&root); b != nullptr && b->getItem() != nullptr && b->getItem()->itemID == id)
        return b;
    for (auto* child : root.getChildren())
        if (auto* found = FindStateButton(*child, id))
            return found;
    return nullptr;
}

// Opens the menu with a click and lets the step act on it while it is up.
juce::Rectangle<int> OpenMenu(ModeButtonWindow& w, std::function<void(juce::Component& menu)> step)
{
    // Stays empty if the menu never comes up, which the tests check with isEmpty().
    juce::Rectangle<int> menuBounds;
    // The script has to exist before the click, because it acts on the menu while that is up. Its
    // step can run more than once; the bounds are taken on the first run, before the step has
    // touched the menu.
    QuellanTest::ModalScript script({[&menuBounds, step](juce::Component& menu, bool retry) {
        if (!retry)
            menuBounds = menu.getScreenBounds();
        step(menu);
    }});
    QuellanTest::Click(w.button.GetCurrentStateButton(), {-1, -1}, 1500);
    // The value tells its listeners asynchronously, so the button's picture is up to date only
    // after some pumping.
    QuellanTest::Pump(200);
    return menuBounds;
}
} // namespace

TEST(MultipleStatesButton, AddStateRefusesANonPositiveIdOrANullImage)
{
    MultipleStatesButton button;
    const auto image = QuellanMasteringDesktop::SkinImages::Load("AutomationRead");
    ASSERT_TRUE(image.isValid());
    EXPECT_FALSE(button.AddState(0, image));
    EXPECT_FALSE(button.AddState(-3, image));
    EXPECT_FALSE(button.AddState(2, juce::Image()));
    EXPECT_TRUE(button.mStates.empty()) << "nothing refused is kept";
    EXPECT_TRUE(button.AddState(2, image));
    EXPECT_TRUE(button.AddState(2, QuellanMasteringDesktop::SkinImages::Load("AutomationOff"))) << "a repeated id is kept";
    EXPECT_EQ(button.mStates.size(), 2u);

    // The first state with the value's id is the one shown.
    button.setSize(116, 36);
    button.GetValue() = 2;
    QuellanTest::Pump(50); // the value tells its listeners asynchronously
    // Comparing juce::Image objects asks whether they share the same pixel data, so this tells the
    // first picture from the second one added under id 2.
    EXPECT_TRUE(button.GetCurrentStateButton().getNormalImage() == image);
}

TEST(MultipleStatesButton, TheMenuOpensJustAboveAndAPickWritesTheMode)
{
    if (!QuellanTest::HasXdotool())
        GTEST_SKIP() << "needs an X server and xdotool";
    ModeButtonWindow w;
    const auto buttonBounds = w.button.getScreenBounds();

    const auto menu = OpenMenu(w, [](juce::Component& m) {
        if (auto* touch = FindStateButton(m, 3))
            QuellanTest::ClickAt(touch->getScreenBounds().getCentre());
    });
    ASSERT_FALSE(menu.isEmpty()) << "the click opened the menu";
    EXPECT_LE(menu.getBottom(), buttonBounds.getY()) << "above the button, not over it";
    EXPECT_GE(menu.getBottom(), buttonBounds.getY() - 12) << "just above it";
    EXPECT_LE(std::abs(menu.getX() - buttonBounds.getX()), 8) << "over the button's own column";
    EXPECT_EQ(w.Mode(), 3) << "the pick is written";
    EXPECT_TRUE(w.button.GetCurrentStateButton().getNormalImage() == w.button.mStates[2].image) << "and shown";
}

TEST(MultipleStatesButton, EscapeKeepsTheMode)
{
    if (!QuellanTest::HasXdotool())
        GTEST_SKIP() << "needs an X server and xdotool";
    ModeButtonWindow w;
    // Differs from the 1 set by the window, so a menu that resets the mode would be noticed.
    w.button.GetValue() = 2;
    const auto menu = OpenMenu(w, [](juce::Component& m) {
        // The pointer rests on state 4 without a click. If Escape took the item under the pointer,
        // the mode would become 4 instead of staying 2.
        if (auto* write = FindStateButton(m, 4))
            QuellanTest::MovePointerTo(write->getScreenBounds().getCentre());
        QuellanTest::Xdotool("key Escape");
    });
    ASSERT_FALSE(menu.isEmpty()) << "the click opened the menu";
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << "Escape closed it";
    EXPECT_EQ(w.Mode(), 2) << "even with another state under the pointer";
    EXPECT_TRUE(w.button.GetCurrentStateButton().getNormalImage() == w.button.mStates[1].image);
}
