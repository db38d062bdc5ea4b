// The user-interface tests open real windows: they run JUCE the way the
// application does. JUCE sets up Xlib's thread support and installs its own
// X error handlers only in a standalone application (one whose factory is
// set); without them the first harmless X error of a window with no window
// manager ends the process. The factory is never called here.
#include <juce_events/juce_events.h>

namespace
{
juce::JUCEApplicationBase* NoApplication() { return nullptr; }

const bool gStandalone = [] {
    juce::JUCEApplicationBase::createInstance = &NoApplication;
    return true;
}();
} // namespace
