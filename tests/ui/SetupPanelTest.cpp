// The setup window: its layout and texts, the device, channel and buffer
// choices on a device manager, the settings it reads and writes, and the
// tooltips, in a real window.
#include "DialogTestSupport.h"

#include "engine/AudioAppComponent.h"
#include "ui/app/Application.h"
#include "ui/skin/GUIResolution.h"
#include "ui/app/StaticData.h"
#include "ui/dialogs/SetupPanel.h"
#include "ui/lookandfeel/DialogLookAndFeel.h"

#include "support/ui/JackServer.h"
#include "support/ui/ScopedConfigHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace QuellanMasteringDesktop;
using QuellanTest::Pump;
using QuellanTest::PumpUntil;

namespace
{
// A device type whose devices the test describes: output names, buffer
// sizes, and whether the device runs (a rate of 0 means it does not).
struct FakeDeviceSpec
{
    // Gives the channel names too: 4 outputs are named "Out 1" to "Out 4".
    int outputs;
    // Includes sizes the panel must leave out, such as 100 and 4096.
    juce::Array<int> bufferSizes;
    bool runs;
};

// The map sorts by name, so the devices come as "Desk Four", "Desk Six", "Silent Box". That order
// gives the ids 1 to 3 in the device box and makes "Desk Four" the default at index 0.
const std::map<juce::String, FakeDeviceSpec>& FakeDevices()
{
    static const std::map<juce::String, FakeDeviceSpec> sDevices{
        {"Desk Four", {4, {64, 100, 256}, true}},
        {"Desk Six", {6, {32, 256, 4096}, true}},
        {"Silent Box", {2, {256}, false}},
    };
    return sDevices;
}

class FakeDevice : public juce::AudioIODevice
{
public:
    // at() throws for an unknown name, so createDevice looks the name up before it builds a
    // device.
    explicit FakeDevice(const juce::String& name) : juce::AudioIODevice(name, "Fake"), mSpec(FakeDevices().at(name)) {}

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 1; i <= mSpec.outputs; ++i)
            names.add("Out " + juce::String(i));
        return names;
    }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return mSpec.bufferSizes; }
    int getDefaultBufferSize() override { return 256; }
    // Opening succeeds whatever is asked: an empty string means no error. The output bits and
    // buffer size are kept so that a test can read back what the device was really opened with;
    // inputs and sample rate are ignored.
    juce::String open(const juce::BigInteger&, const juce::BigInteger& outputs, double, int bufferSize) override
    {
        mOutputs = outputs;
        mBufferSize = bufferSize;
        mOpen = true;
        return {};
    }
    void close() override { mOpen = false; }
    bool isOpen() override { return mOpen; }
    // The callback is dropped, so no audio block is ever requested and the tests do not depend on
    // audio timing.
    void start(juce::AudioIODeviceCallback*) override { mPlaying = true; }
    void stop() override { mPlaying = false; }
    bool isPlaying() override { return mPlaying; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return mBufferSize; }
    // A silent device still offers 44100 in its list of rates and opens without an error. Its
    // current rate of 0 is the sign that it does not run.
    double getCurrentSampleRate() override { return mSpec.runs ? 44100.0 : 0.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return mOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    FakeDeviceSpec mSpec;
    juce::BigInteger mOutputs;
    int mBufferSize = 256;
    bool mOpen = false;
    bool mPlaying = false;
};

class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    FakeDeviceType() : juce::AudioIODeviceType("Fake") {}
    void scanForDevices() override {}
    // One list: inputs and outputs are the same devices.
    juce::StringArray getDeviceNames(bool) const override
    {
        juce::StringArray names;
        for (const auto& [name, spec] : FakeDevices())
            names.add(name);
        return names;
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    // Follows the device type's contract that -1 stands for no device; an unknown name gives -1 as
    // well, from indexOf.
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr ? -1 : getDeviceNames(asInput).indexOf(device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    // The caller owns the new device. An empty or unknown output name gives null, and the input
    // name plays no part because both directions are the same device.
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String&) override
    {
        return FakeDevices().count(outputName) != 0 ? new FakeDevice(outputName) : nullptr;
    }
};

struct TestMapping : AudioChannelsMappingSource
{
    // Counting the calls lets a test check that one channel choice leads to exactly one update.
    void UpdateOutputChannelsMapping() override { ++updates; }
    int updates = 0;
};

// A device manager on the fake type with "Desk Four" open on outputs 0 and 1.
struct FakeDeviceFixture : ::testing::Test
{
    FakeDeviceFixture()
    {
        // The default look and feel is global to the process, so it is set before a test builds
        // its panel and reset in the destructor for the tests that follow.
        juce::LookAndFeel::setDefaultLookAndFeel(&DialogLookAndFeel::GetInstance());
        deviceManager.addAudioDeviceType(std::make_unique<FakeDeviceType>());
        // Switching to the type opens its default device, index 0. The true marks it as chosen by
        // the user, which is what makes the manager produce a device state that can be stored
        // later.
        deviceManager.setCurrentAudioDeviceType("Fake", true);
        // The manager sends its change message asynchronously; this delivers it before a test adds
        // its own panel.
        Pump(20);
    }
    ~FakeDeviceFixture() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    // Reads the manager's setup and not the device, so it tells what was asked for. Tests that
    // need what was opened ask the device itself.
    juce::BigInteger ActiveOutputs() { return deviceManager.getAudioDeviceSetup().outputChannels; }
    juce::String DeviceName()
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        return device != nullptr ? device->getName() : juce::String();
    }
    // The synchronous notification runs the panel's handler before this returns, so its direct
    // effects can be checked on the next statement.
    static void Choose(juce::ComboBox& box, int id) { box.setSelectedId(id, juce::sendNotificationSync); }
    // Goes from the text to the item's id, since ids need not follow the positions: in the buffer
    // size box they are the sizes. A missing text fails the test instead of silently choosing
    // nothing.
    static void ChooseText(juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText(i) == text)
                return Choose(box, box.getItemId(i));
        ADD_FAILURE() << "no item " << text;
    }
    // Writes each item as "text=id", so one comparison covers the texts, the ids and their order.
    static juce::StringArray Items(juce::ComboBox& box)
    {
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add(box.getItemText(i) + "=" + juce::String(box.getItemId(i)));
        return items;
    }

    juce::AudioDeviceManager deviceManager;
    TestMapping mapping;
    QuellanTest::TestSettings settings;
};

// Binary with the highest output first and no leading zeros: outputs 0 and 2 give "101", output 2
// alone gives "100".
juce::String Bits(const juce::BigInteger& bits)
{
    return bits.toString(2);
}
} // namespace

namespace juce
{
// googletest finds these by argument-dependent lookup, so they have to stand in the namespace of
// the types they print.
inline void PrintTo(const String& s, std::ostream* os) { *os << '"' << s << '"'; }
inline void PrintTo(const StringArray& s, std::ostream* os) { *os << "{" << s.joinIntoString(", ") << "}"; }
} // namespace juce

using SetupPanelWindowTest = FakeDeviceFixture;
using SetupPanelDevices = FakeDeviceFixture;

TEST_F(SetupPanelWindowTest, LayoutTextsAndFontsFollowTheTables)
{
    SetupPanelWindow window(deviceManager, settings.properties, &mapping);
    auto* panel = window.GetPanel();
    ASSERT_NE(panel, nullptr);

    EXPECT_EQ(window.getName(), "Setup");
    EXPECT_TRUE(window.isOnDesktop());
    EXPECT_FALSE(window.isUsingNativeTitleBar());
    EXPECT_EQ(window.getTitleBarHeight(), 26);
    // The flags are compared as a whole, so an extra one, such as a resizable border, fails as
    // well.
    EXPECT_EQ(window.getDesktopWindowStyleFlags(),
              juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
    EXPECT_EQ(window.getBackgroundColour(), DialogLookAndFeel::gcDialogBackgroundColor);
    EXPECT_EQ(&window.getLookAndFeel(), &DialogLookAndFeel::GetInstance());
    EXPECT_EQ(&panel->getLookAndFeel(), &DialogLookAndFeel::GetInstance());
    EXPECT_EQ(window.getContentComponent(), panel);
    EXPECT_EQ(panel->getBounds().getWidth(), 410);
    EXPECT_EQ(panel->getBounds().getHeight(), 275);
    EXPECT_EQ(window.getWidth(), 410 + window.getBorderThickness().getLeftAndRight());
    // The window's own title bar of 26 lies above the content, so the height is 275 + 26 plus the
    // borders.
    EXPECT_EQ(window.getHeight(), 275 + 26 + window.getBorderThickness().getTopAndBottom());

    // Children in their order, with their text, bounds and font height
    // (0 where the child has no font of its own to check).
    struct Row
    {
        const char* text;
        juce::Rectangle<int> bounds;
        float fontHeight;
    };
    // This is child order, not screen order: the GUI size row comes after HD Engine and DDM,
    // although its y of 140 puts it between the buffer size at 110 and HD Engine at 170.
    const Row rows[] = {
        {"Output device:", {20, 20, 120, 20}, 16.0f}, {"", {120, 20, 270, 20}, 0.0f},
        {"Left channel:", {20, 50, 120, 20}, 15.0f},  {"", {120, 50, 270, 20}, 0.0f},
        {"Right channel:", {20, 80, 120, 20}, 15.0f}, {"", {120, 80, 270, 20}, 0.0f},
        {"Buffer size:", {20, 110, 120, 20}, 16.0f},  {"", {120, 110, 270, 20}, 0.0f},
        {"HD Engine:", {20, 170, 120, 20}, 16.0f},    {"", {117, 170, 20, 20}, 0.0f},
        {"DDM:", {20, 200, 120, 20}, 16.0f},          {"", {117, 200, 20, 20}, 0.0f},
        {"GUI size:", {20, 140, 120, 20}, 16.0f},     {"", {120, 140, 270, 20}, 0.0f},
        {"Ok", {290, 240, 100, 21}, 0.0f},
    };
    // An assertion, because the loop below indexes both the children and the table up to 14.
    ASSERT_EQ(panel->getNumChildComponents(), 15);
    for (int i = 0; i < 15; ++i)
    {
        SCOPED_TRACE(i);
        auto* child = panel->getChildComponent(i);
        EXPECT_TRUE(child->isVisible());
        EXPECT_EQ(child->getBounds(), rows[i].bounds);
        // Combo boxes and switches are neither labels nor text buttons, so they are checked for
        // visibility and bounds alone and their table text is not read.
        if (auto* label = dynamic_cast<juce::Label*>(child))
        {
            EXPECT_EQ(label->getText(), rows[i].text);
            EXPECT_FLOAT_EQ(label->getFont().getHeight(), rows[i].fontHeight);
            // The font is asked from the look and feel, because that decides which typeface is
            // drawn whatever font the label itself holds.
            EXPECT_EQ(DialogLookAndFeel::GetInstance().getLabelFont(*label).getTypefacePtr()->getStyle(), "Light");
        }
        else if (auto* button = dynamic_cast<juce::TextButton*>(child))
        {
            EXPECT_EQ(button->getButtonText(), rows[i].text);
        }
    }
    // Ties the accessors to the positions in the table. The labels 8 and 10, used for the tooltips
    // below, are the ones just before the two switches.
    EXPECT_EQ(panel->getChildComponent(1), &panel->GetOutputDeviceBox());
    EXPECT_EQ(panel->getChildComponent(9), &panel->GetHDEngineSwitch());
    EXPECT_EQ(panel->getChildComponent(11), &panel->GetDDMSwitch());
    EXPECT_EQ(panel->getChildComponent(13), &panel->GetGUISizeBox());
    EXPECT_TRUE(panel->GetOkButton().isConnectedOnLeft());
    EXPECT_TRUE(panel->GetOkButton().isConnectedOnRight());
    EXPECT_EQ(panel->GetHDEngineSwitch().getButtonText(), "");
    EXPECT_EQ(Items(panel->GetGUISizeBox()), (juce::StringArray{"Standard=1", "Small=2"}));
    // The list must be the application's own combo box class and not a plain juce::ComboBox.
    EXPECT_NE(dynamic_cast<QuellanMasteringDesktop::ComboBox*>(&panel->GetBufferSizeBox()), nullptr);

    // Tooltips: two lines each; the DDM one with the registered sign and a
    // tab after "iTunes".
    const juce::String hd(StaticTexts::gcTooltipHDEngine);
    EXPECT_EQ(hd.upToFirstOccurrenceOf("\n", false, false),
              "Enable this to have the DSP running at 2x oversampling (88.2/96 kHz depending on the source file's "
              "native sample rate or host session's sample rate).");
    EXPECT_EQ(dynamic_cast<juce::Label*>(panel->getChildComponent(8))->getTooltip(), hd);
    EXPECT_EQ(panel->GetHDEngineSwitch().getTooltip(), hd);
    const auto ddm = panel->GetDDMSwitch().getTooltip();
    EXPECT_EQ(dynamic_cast<juce::Label*>(panel->getChildComponent(10))->getTooltip(), ddm);
    // The sign is given as its two UTF-8 bytes, so the literal has to go through fromUTF8. Read as
    // plain characters, they would become two wrong ones.
    EXPECT_EQ(ddm.fromFirstOccurrenceOf("\n", false, false),
              juce::String::fromUTF8("This will produce files that are 100% technically compatible with Apple's "
                                     "\"Mastered for iTunes \xc2\xae\t\" specs."));
    EXPECT_TRUE(ddm.startsWith("Enable Digital Distribution Mastering to create masters that are completely clear "
                               "from distortion when played from Digital Distribution or Streaming services that "
                               "use compressed formats.\n"));
}

TEST_F(SetupPanelWindowTest, FirstOpeningDefaultsAndStoredChoicesAreShown)
{
    {
        // The inner scope destroys the first window before the stored values change, so the second
        // one shows what it reads and nothing left over.
        SetupPanelWindow window(deviceManager, settings.properties, &mapping);
        EXPECT_FALSE(window.GetPanel()->GetHDEngineSwitch().getToggleState());
        EXPECT_FALSE(window.GetPanel()->GetDDMSwitch().getToggleState());
        // With no "lowResolution" stored, the box falls to "Small"; a stored false gives
        // "Standard" below.
        EXPECT_EQ(window.GetPanel()->GetGUISizeBox().getText(), "Small");
    }
    settings.User().setValue("highQuality", true);
    settings.User().setValue("masteredForiTunes", true);
    settings.User().setValue("lowResolution", false);
    SetupPanelWindow window(deviceManager, settings.properties, &mapping);
    EXPECT_TRUE(window.GetPanel()->GetHDEngineSwitch().getToggleState());
    EXPECT_TRUE(window.GetPanel()->GetDDMSwitch().getToggleState());
    EXPECT_EQ(window.GetPanel()->GetGUISizeBox().getText(), "Standard");
}

namespace
{
struct ClosedListener : SetupPanelWindow::Listener
{
    ClosedListener(std::vector<int>* c, int i) : calls(c), id(i) {}
    void SetupPanelWindowClosed() override { calls->push_back(id); }
    // Both listeners push into the same vector, so it records the order of the calls as well as
    // their number.
    std::vector<int>* calls;
    int id;
};
} // namespace

// Choices in the window are real clicks and key presses of the X server.
TEST_F(SetupPanelWindowTest, OkStoresTheChoicesClosesAndResizesTheMainWindow)
{
    if (!QuellanTest::HasDisplay())
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb)";
    // Declared before the application, so it is destroyed after it and covers the application's
    // whole life.
    QuellanTest::ScopedConfigHome home;
    Application app; // the main window's content takes the command manager and the settings from it
    // True selects the small size, where the main window is 880 wide. Starting there makes the
    // change to 1024 by 768 after Ok visible.
    GUIResolution::GetInstance().SetResolution(true);
    // Named apart from the application, whose start-up test looks for its title.
    Application::MainWindow mainWindow("Setup test main window");
    ASSERT_EQ(mainWindow.getWidth(), 880);

    settings.User().setValue("leftOutputChannel", 7); // replaced by the mapping's own
    SetupPanelWindow window(deviceManager, settings.properties, &mapping);
    std::vector<int> calls;
    ClosedListener first(&calls, 1);
    ClosedListener second(&calls, 2);
    // The null and the repeated listener are there on purpose: the null must be ignored and the
    // repeat must not lead to a second call. Listeners are called from the last added to the
    // first, hence {2, 1} below.
    window.AddListener(&first);
    window.AddListener(nullptr);
    window.AddListener(&first);
    window.AddListener(&second);
    QuellanTest::ScopedPointerLock pointer;
    QuellanTest::ShowAtBottomLeft(window);
    // Makes the window modal, so that the check after Ok shows that closing it ends the modal
    // state too.
    window.enterModalState(true);
    // A click of the X server needs a window that is really on the screen, so nothing is clicked
    // before the peer exists.
    ASSERT_TRUE(PumpUntil([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    Pump(200);

    auto* panel = window.GetPanel();
    // xdotool clicks wherever the pointer is, so it is moved first. The command can return before
    // the event has been handled here, which is why each click is followed by a PumpUntil on its
    // effect.
    auto click = [](juce::Component& c) {
        QuellanTest::MovePointerTo(QuellanTest::ScreenCentreOf(c));
        EXPECT_EQ(std::system("xdotool click 1"), 0);
    };

    // The two switches, clicked.
    click(panel->GetHDEngineSwitch());
    ASSERT_TRUE(PumpUntil([&] { return panel->GetHDEngineSwitch().getToggleState(); }));
    click(panel->GetDDMSwitch());
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDDMSwitch().getToggleState(); }));

    // The GUI size popup: every item followed by a separator, "Standard"
    // picked with the keys.
    click(panel->GetGUISizeBox());
    ASSERT_TRUE(PumpUntil([&] { return panel->GetGUISizeBox().isPopupActive(); }));
    Pump(300);
    // The popup hangs below the window, so the picture is taken 60 pixels taller than the window.
    EXPECT_TRUE(QuellanTest::SaveScreen("setup-dialog-popup.png",
                                        window.getScreenBounds().withHeight(window.getHeight() + 60)));
    // The popup starts at the current item, "Small", the second of two. One step up reaches
    // "Standard", whose id is 1.
    EXPECT_TRUE(QuellanTest::PressKeyInPopup(juce::KeyPress::upKey));
    EXPECT_TRUE(QuellanTest::PressKeyInPopup(juce::KeyPress::returnKey));
    ASSERT_TRUE(PumpUntil([&] { return panel->GetGUISizeBox().getSelectedId() == 1; }));
    // Nothing is stored or applied before Ok.
    EXPECT_FALSE(settings.User().containsKey("highQuality"));
    EXPECT_EQ(mainWindow.getWidth(), 880);
    EXPECT_TRUE(calls.empty());

    QuellanTest::SaveScreenshot(window, "setup-dialog.png");

    click(panel->GetOkButton());
    ASSERT_TRUE(PumpUntil([&] { return !calls.empty(); }));
    // One call for each listener, the later one first.
    EXPECT_EQ(calls, (std::vector<int>{2, 1}));
    EXPECT_FALSE(window.isOnDesktop());
    EXPECT_FALSE(window.isCurrentlyModal());
    EXPECT_EQ(mainWindow.getWidth(), 1024);
    EXPECT_EQ(mainWindow.getHeight(), 768);
    // The main window's size and the resolution setting must change together, so both are checked.
    EXPECT_EQ(GUIResolution::GetInstance().GetResolution(), GUIResolution::scStandard);

    auto stored = [&](const char* key) { return settings.OnDisk(key); };
    // Booleans are stored as "0" and "1". "Standard" means not low resolution, hence "0".
    EXPECT_EQ(stored("lowResolution"), "0");
    EXPECT_EQ(stored("highQuality"), "1");
    EXPECT_EQ(stored("masteredForiTunes"), "1");
    // Channels are stored counting from 0: the mapping's left channel 0 has replaced the 7 written
    // before the window was made.
    EXPECT_EQ(stored("leftOutputChannel"), "0");
    EXPECT_EQ(stored("rightOutputChannel"), "1");
    // The device was chosen in this run, so its state is stored.
    EXPECT_TRUE(settings.User().getXmlValue("audioDeviceState") != nullptr);
    // The resolution lives in a singleton that outlasts this test, so it goes back to the small
    // size.
    GUIResolution::GetInstance().SetResolution(true);
}

TEST_F(SetupPanelWindowTest, TooltipAppearsAfterOneAndAHalfSeconds)
{
    if (!QuellanTest::HasDisplay())
        GTEST_SKIP() << "needs an X server (the test script starts Xvfb)";
    SetupPanelWindow window(deviceManager, settings.properties, &mapping);
    QuellanTest::ScopedPointerLock pointer;
    QuellanTest::ShowAtBottomLeft(window);
    ASSERT_TRUE(PumpUntil([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    Pump(200);

    auto& tips = window.GetTooltipWindow();
    // Child 8 is the "HD Engine:" label, which carries the same tooltip as its switch.
    auto* hdLabel = window.GetPanel()->getChildComponent(8);
    // Tooltips show only while this process has the focus; a window of a
    // test running beside this one may take it, and then the try is repeated.
    bool measured = false;
    for (int attempt = 0; attempt < 3 && !measured; ++attempt)
    {
        // Away from every tip long enough that the next one waits its full
        // delay (a tip right after another shows at once).
        QuellanTest::MovePointerTo(window.getScreenBounds().getTopLeft() + juce::Point<int>(300, 250));
        Pump(1000);
        window.toFront(true);
        ASSERT_TRUE(PumpUntil([] { return juce::Process::isForegroundProcess(); }));
        // A tip still up from an earlier try would make the next one look as if it had come at
        // once.
        ASSERT_FALSE(tips.isVisible());
        // Once false it stays false for this try, so a focus that was lost and came back still
        // voids the measurement.
        bool keptFocus = true;
        QuellanTest::MovePointerTo(QuellanTest::ScreenCentreOf(*hdLabel));
        const auto start = juce::Time::getMillisecondCounter();
        // The first wait ends at 1100 ms or as soon as a tip shows. A tip visible at that point
        // came too early, whatever the second wait finds.
        PumpUntil([&] {
            keptFocus = keptFocus && juce::Process::isForegroundProcess();
            // The counter is unsigned, so the difference stays right even if it wraps round
            // between the two readings.
            return tips.isVisible() || juce::Time::getMillisecondCounter() - start > 1100;
        });
        const bool early = tips.isVisible();
        const bool shown = PumpUntil([&] {
            keptFocus = keptFocus && juce::Process::isForegroundProcess();
            return tips.isVisible();
        }, 2000);
        // Stands before the expectations, so a try without the focus leads to another try and not
        // to a failure.
        if (!keptFocus)
        {
            std::cout << "focus lost on try " << attempt + 1 << ", trying again\n";
            continue;
        }
        measured = true;
        EXPECT_FALSE(early) << "shown before 1.1 s";
        ASSERT_TRUE(shown);
        const auto shownAfter = juce::Time::getMillisecondCounter() - start;
        // The clock starts just after the pointer has moved, so the delay of 1500 ms may measure
        // slightly short. The bounds allow 100 ms below it and 1100 ms above it for a busy
        // machine.
        EXPECT_GE(shownAfter, 1400u);
        EXPECT_LE(shownAfter, 2600u);
    }
    ASSERT_TRUE(measured) << "the focus was taken away on every try";
    EXPECT_EQ(tips.getTipFor(*hdLabel), juce::String(StaticTexts::gcTooltipHDEngine));
    Pump(100);
    // The tip is a window of its own and may reach beyond the setup window, so the picture covers
    // both.
    EXPECT_TRUE(QuellanTest::SaveScreen("setup-dialog-tooltip.png",
                                        window.getScreenBounds().getUnion(tips.getScreenBounds()).expanded(10)));
}

TEST_F(SetupPanelDevices, BoxesListTheDeviceAndItsPowerOfTwoBufferSizes)
{
    // Set before the panel is built, which shows the mapping it is given. Channels count from 0
    // and box ids from 1, so channel 1 is id 2, "Out 2".
    mapping.mLeftOutputChannel = 1;
    mapping.mRightOutputChannel = 3;
    SetupPanel panel(deviceManager, &mapping);
    EXPECT_EQ(Items(panel.GetOutputDeviceBox()), (juce::StringArray{"Desk Four=1", "Desk Six=2", "Silent Box=3"}));
    EXPECT_EQ(panel.GetOutputDeviceBox().getText(), "Desk Four");
    EXPECT_EQ(Items(panel.GetLeftChannelBox()), (juce::StringArray{"Out 1=1", "Out 2=2", "Out 3=3", "Out 4=4"}));
    EXPECT_EQ(panel.GetLeftChannelBox().getText(), "Out 2");
    EXPECT_EQ(panel.GetRightChannelBox().getText(), "Out 4");
    // 100 is no power of two.
    EXPECT_EQ(Items(panel.GetBufferSizeBox()), (juce::StringArray{"64=64", "256=256"}));
    // The ids in this box are the sizes themselves, so the selected id can be compared with the
    // device's buffer size directly.
    EXPECT_EQ(panel.GetBufferSizeBox().getSelectedId(), 256);

    // Buffer size acts at once; a current size that is not offered shows none.
    Choose(panel.GetBufferSizeBox(), 64);
    EXPECT_EQ(deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64);
    auto setup = deviceManager.getAudioDeviceSetup();
    // 100 is a size the device accepts but the box does not offer, so it has to be set on the
    // manager. The panel hears of it through the manager's asynchronous change message, hence the
    // wait; id 0 means that nothing is selected.
    setup.bufferSize = 100;
    deviceManager.setAudioDeviceSetup(setup, true);
    ASSERT_TRUE(PumpUntil([&] { return panel.GetBufferSizeBox().getSelectedId() == 0; }));
    EXPECT_EQ(panel.GetBufferSizeBox().getText(), "");

    // Only the powers of two from 16 to 2048.
    ChooseText(panel.GetOutputDeviceBox(), "Desk Six");
    // The new device's lists also arrive with the change message. Six channel items show that the
    // boxes have been filled again.
    ASSERT_TRUE(PumpUntil([&] { return panel.GetLeftChannelBox().getNumItems() == 6; }));
    // 32 and 256 remain of the device's three sizes; 4096 is a power of two but lies above 2048.
    EXPECT_EQ(Items(panel.GetBufferSizeBox()), (juce::StringArray{"32=32", "256=256"}));
}

TEST_F(SetupPanelDevices, ChannelChoicesMoveTheOutputBitsAndTheMapping)
{
    SetupPanel panel(deviceManager, &mapping);
    // The steps below build on this start, with left on output 0 and right on output 1.
    ASSERT_EQ(Bits(ActiveOutputs()), "11");

    struct Step
    {
        const char* what;
        bool left;
        int id;
        int expectedLeft, expectedRight;
        const char* bits; // highest output first
    };
    // Each step starts from the bits the one before left. Left moving from 0 to 2 turns "11" into
    // "110". Right joining it clears bit 1, giving "100". Left going back to 0 sets bit 0 but must
    // not clear bit 2, which the right still uses: "101". Right moving to 3 can then clear bit 2:
    // "1001".
    const Step steps[] = {
        {"left to output 3", true, 3, 2, 1, "110"},
        {"right onto the left's output: one output carries both", false, 3, 2, 2, "100"},
        {"left away again: the shared output stays for the right", true, 1, 0, 2, "101"},
        {"right to output 4", false, 4, 0, 3, "1001"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        const int updates = mapping.updates;
        Choose(step.left ? panel.GetLeftChannelBox() : panel.GetRightChannelBox(), step.id);
        EXPECT_EQ(mapping.mLeftOutputChannel, step.expectedLeft);
        EXPECT_EQ(mapping.mRightOutputChannel, step.expectedRight);
        EXPECT_EQ(Bits(ActiveOutputs()), step.bits);
        // With the default flag set, the manager would replace the chosen bits by the first
        // outputs of the device.
        EXPECT_FALSE(deviceManager.getAudioDeviceSetup().useDefaultOutputChannels);
        // One choice, one update, even where both sides end on the same output.
        EXPECT_EQ(mapping.updates, updates + 1);
        // Delivers the manager's change message, so the panel has refreshed its boxes before the
        // next choice.
        Pump(20);
    }

    // Another device keeps the chosen outputs and opens them.
    ChooseText(panel.GetOutputDeviceBox(), "Desk Six");
    // The device changes during the choice itself, so it can be checked at once; the boxes follow
    // with the change message and need the wait below.
    EXPECT_EQ(DeviceName(), "Desk Six");
    EXPECT_EQ(mapping.mLeftOutputChannel, 0);
    EXPECT_EQ(mapping.mRightOutputChannel, 3);
    // Read from the device and not from the setup, to show that it was opened on outputs 0 and 3
    // and not merely asked to be.
    EXPECT_EQ(Bits(deviceManager.getCurrentAudioDevice()->getActiveOutputChannels()), "1001");
    ASSERT_TRUE(PumpUntil([&] { return panel.GetLeftChannelBox().getNumItems() == 6; }));
    EXPECT_EQ(panel.GetLeftChannelBox().getText(), "Out 1");
    EXPECT_EQ(panel.GetRightChannelBox().getText(), "Out 4");
}

TEST_F(SetupPanelDevices, ADeviceThatDoesNotRunEmptiesTheBoxesAndNoChannelOfMinusOneIsStored)
{
    // Neither channel is one of the defaults 0 and 1, so a fallback to those would be noticed.
    // "Silent Box" has two outputs, so these channels do not exist on it either.
    mapping.mLeftOutputChannel = 2;
    mapping.mRightOutputChannel = 3;
    SetupPanel panel(deviceManager, &mapping);

    ChooseText(panel.GetOutputDeviceBox(), "Silent Box");
    EXPECT_EQ(deviceManager.getCurrentAudioDevice(), nullptr); // closed: it reports rate 0
    for (auto* box : {&panel.GetLeftChannelBox(), &panel.GetRightChannelBox(), &panel.GetBufferSizeBox()})
    {
        EXPECT_EQ(box->getText(), "");
        EXPECT_FALSE(box->isEnabled());
    }
    // The device box has to stay usable, since choosing another device is the way out of this
    // state.
    EXPECT_TRUE(panel.GetOutputDeviceBox().isEnabled());
    // Handles the pending change message while the boxes are empty, so that refresh gets a chance
    // to disturb the mapping too.
    Pump(50);

    // The channel boxes are empty now; the next device still gets the last
    // valid channels, never -1.
    ChooseText(panel.GetOutputDeviceBox(), "Desk Six");
    EXPECT_EQ(mapping.mLeftOutputChannel, 2);
    EXPECT_EQ(mapping.mRightOutputChannel, 3);
    EXPECT_EQ(Bits(deviceManager.getCurrentAudioDevice()->getActiveOutputChannels()), "1100");
    ASSERT_TRUE(PumpUntil([&] { return panel.GetLeftChannelBox().getNumItems() == 6; }));
    for (auto* box : {&panel.GetLeftChannelBox(), &panel.GetRightChannelBox(), &panel.GetBufferSizeBox()})
        EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(panel.GetLeftChannelBox().getText(), "Out 3");

    // An emptied box chosen again keeps its channel too.
    panel.GetLeftChannelBox().setText({}, juce::dontSendNotification);
    panel.comboBoxChanged(&panel.GetLeftChannelBox());
    EXPECT_EQ(mapping.mLeftOutputChannel, 2);

    // A fresh set of settings, so the value found can only come from this save. The default of -5
    // tells a missing key from a stored -1.
    QuellanTest::TestSettings stored;
    mapping.SaveChannelsMapping(stored.properties);
    EXPECT_EQ(stored.User().getIntValue("leftOutputChannel", -5), 2);
}

//==============================================================================
// The same rules on a real device list: a JACK server with its dummy
// backend and four playback ports.

TEST(SetupPanelJack, ChannelRulesOnARealDeviceList)
{
    if (juce::File("/usr/bin/jackd").existsAsFile() == false)
        GTEST_SKIP() << "jackd is not installed";
    // Declared first and so destroyed last: the device manager, a client of this server, is gone
    // before it stops.
    QuellanTest::JackServer server;
    ASSERT_TRUE(server.IsRunning());

    juce::AudioDeviceManager deviceManager;
    // The channel attribute is a binary number with the highest output first, so "11" asks for
    // outputs 0 and 1.
    const auto state = juce::parseXML(R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"
        audioInputDeviceName="" audioDeviceRate="44100.0" audioDeviceOutChans="11"/>)");
    // No inputs, two outputs, and true to fall back on a default device if the stated one fails.
    // Because of that fallback, the type is checked below as well.
    deviceManager.initialise(0, 2, state.get(), true);
    ASSERT_NE(deviceManager.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ(deviceManager.getCurrentAudioDeviceType(), "JACK");

    TestMapping mapping;
    SetupPanel panel(deviceManager, &mapping);
    EXPECT_TRUE(panel.GetOutputDeviceBox().getText().isNotEmpty());
    ASSERT_EQ(panel.GetLeftChannelBox().getNumItems(), 4);
    // Ids are channels plus 1, so 1 and 2 are the outputs 0 and 1 opened above.
    EXPECT_EQ(panel.GetLeftChannelBox().getSelectedId(), 1);
    EXPECT_EQ(panel.GetRightChannelBox().getSelectedId(), 2);
    // The server's one buffer size.
    EXPECT_EQ(panel.GetBufferSizeBox().getNumItems(), 1);
    EXPECT_EQ(panel.GetBufferSizeBox().getSelectedId(), 512);

    // Id 4 is output 3: the right's bit moves from 1 to 3, turning "11" into "1001". When the left
    // follows, its bit 0 is cleared and both share output 3, "1000".
    panel.GetRightChannelBox().setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(mapping.mRightOutputChannel, 3);
    EXPECT_EQ(deviceManager.getCurrentAudioDevice()->getActiveOutputChannels().toString(2), "1001");
    panel.GetLeftChannelBox().setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(mapping.mLeftOutputChannel, 3);
    EXPECT_EQ(deviceManager.getCurrentAudioDevice()->getActiveOutputChannels().toString(2), "1000");
    EXPECT_EQ(mapping.updates, 2);
    // The device is closed while the server, the panel and the mapping still exist.
    deviceManager.closeAudioDevice();
}
