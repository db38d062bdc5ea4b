/*
 * Checks how one shared size setting is turned into a scale and image names, and how its listeners
 * hear of a change. Since the setting is a singleton, the fixture puts it back to the standard
 * size around each of its tests and takes its own listeners off again. Each listener writes its id
 * to a common list, so one comparison shows who was called, how often and in what order. An
 * optional callback lets a listener alter the registrations while the notification is under way.
 */
#include "ui/skin/GUIResolution.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using QuellanMasteringDesktop::GUIResolution;

namespace
{
struct RecordingListener : GUIResolution::Listener
{
    int id = 0;
    std::vector<int>* calls = nullptr;
    std::function<void()> onChange;

    void GUIResolutionChanged() override
    {
        // The id is recorded before the callback runs, so a listener that removes itself still
        // appears in the list. Make has to set the pointer before the listener is registered, as
        // it isn't checked here.
        calls->push_back(id);
        if (onChange)
            onChange();
    }
};

// Leaves the singleton in the standard size with no listeners of ours.
class GUIResolutionTest : public ::testing::Test
{
protected:
    void SetUp() override { GUIResolution::GetInstance().SetResolution(false); }
    void TearDown() override
    {
        // Listeners come off before the size is reset, so the reset can't call them or add to the
        // list.
        for (auto& l : listeners)
            GUIResolution::GetInstance().RemoveListener(&l);
        GUIResolution::GetInstance().SetResolution(false);
    }

    void Make(int count)
    {
        // Resizing may move the elements, and the singleton is given their addresses. Call this
        // only while none of them is registered.
        listeners.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            listeners[static_cast<size_t>(i)].id = i;
            listeners[static_cast<size_t>(i)].calls = &calls;
        }
    }

    std::vector<RecordingListener> listeners;
    std::vector<int> calls;
};
} // namespace

TEST_F(GUIResolutionTest, ResolutionAndScaleFollowTheSize)
{
    auto& gui = GUIResolution::GetInstance();
    gui.SetResolution(true);
    EXPECT_EQ(gui.GetResolution(), 1);
    // 880 / 1024 is 0.859375.
    EXPECT_FLOAT_EQ(gui.GetScale(), 880.0f / 1024.0f);
    gui.SetResolution(false);
    EXPECT_EQ(gui.GetResolution(), 0);
    EXPECT_FLOAT_EQ(gui.GetScale(), 1.0f);
}

TEST_F(GUIResolutionTest, ListenersAreCalledLastAddedFirstAndOnlyOnAChange)
{
    Make(3);
    auto& gui = GUIResolution::GetInstance();
    for (auto& l : listeners)
        gui.AddListener(&l);
    gui.AddListener(&listeners[1]); // a duplicate is ignored
    gui.AddListener(nullptr);

    gui.SetResolution(false); // unchanged
    EXPECT_TRUE(calls.empty());

    gui.SetResolution(true);
    // Had the second add of listener 1 counted, its id would appear twice. It also keeps its first
    // place in the order.
    EXPECT_EQ(calls, (std::vector<int>{2, 1, 0}));

    calls.clear();
    gui.SetResolution(true); // unchanged again
    EXPECT_TRUE(calls.empty());

    gui.RemoveListener(&listeners[1]);
    gui.RemoveListener(&listeners[1]); // absent: nothing
    gui.SetResolution(false);
    EXPECT_EQ(calls, (std::vector<int>{2, 0}));
}

// Removals during the walk of the listener itself or of listeners already
// called: everyone is reached once, and the walk ends when the list empties.
TEST_F(GUIResolutionTest, ListenersThatRemoveListenersDuringTheWalk)
{
    struct Case
    {
        const char* what;
        int remover;
        std::vector<int> removed;
        std::vector<int> expected;
    };
    // Ids are added as 0 to 3, so the walk runs 3, 2, 1, 0. When 1 removes itself and 3, the list
    // shrinks from four to two, yet 0 must still be reached and 2 must not be called again.
    const std::vector<Case> cases = {
        {"one removes itself", 2, {2}, {3, 2, 1, 0}},
        {"the last one removes itself", 3, {3}, {3, 2, 1, 0}},
        {"one removes itself and an already called one", 1, {1, 3}, {3, 2, 1, 0}},
        {"one removes an already called one", 1, {3}, {3, 2, 1, 0}},
        {"the first called removes everyone", 3, {0, 1, 2, 3}, {3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Must come before the vector is cleared, or the singleton would keep addresses of
        // destroyed listeners. It also restores the standard size, without which the switch below
        // would be no change and call nobody.
        TearDown();
        calls.clear();
        listeners.clear();
        Make(4);
        auto& gui = GUIResolution::GetInstance();
        for (auto& l : listeners)
            gui.AddListener(&l);
        // The ids to remove are copied into the callback, while the listeners are reached by
        // reference.
        listeners[static_cast<size_t>(c.remover)].onChange = [&, removed = c.removed] {
            for (int r : removed)
                gui.RemoveListener(&listeners[static_cast<size_t>(r)]);
        };
        gui.SetResolution(true);
        EXPECT_EQ(calls, c.expected);
    }
}

TEST(GUIResolutionNames, ResourceNamesFollowTheImageRule)
{
    EXPECT_EQ(GUIResolution::ResourceNameFor("BackgroundTop", 0), "BackgroundTop_png");
    EXPECT_EQ(GUIResolution::ResourceNameFor("BackgroundTop", 1), "BackgroundTop13Inch_png");
    // The suffix goes between the name and "_png", and a leading underscore is kept.
    EXPECT_EQ(GUIResolution::ResourceNameFor("_60HZFilm", 1), "_60HZFilm13Inch_png");
}
