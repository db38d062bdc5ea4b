/*
 * Holds the state of one song and turns it into and out of a JSON object. Save writes the loop
 * points as fractions of the song's length and Load multiplies them back, so Load needs the source
 * rate and the frame count before it can read the loop. The numbers Load stores itself pass
 * through the Read helpers, which bring them into a range the fields can hold. Reset gives the
 * empty state, both for the constructor and for a Load that refuses its data.
 */
#include "model/Song.h"

#include "model/ProjectFiles.h"

#include <cmath>
#include <limits>

namespace QuellanMasteringDesktop
{
namespace
{
// The undo manager drops its oldest transactions once the units exceed the first number, but keeps
// at least the second number of transactions however large they are.
constexpr int scUndoUnits = 30000;
constexpr int scUndoTransactions = 30;

// Numbers from a file may be anything JSON holds; none of them may reach a
// conversion whose result is undefined (a huge or non-finite double cast to
// an integer) or a count that cannot be negative. Text is read as a number,
// as the framework's conversion does.
double ReadNonNegative(const juce::var& value)
{
    const double number = static_cast<double>(value);
    return std::isfinite(number) && number > 0.0 ? number : 0.0;
}

juce::int64 ReadCount(const juce::var& value, juce::int64 maximum)
{
    if (value.isInt() || value.isInt64())
        return juce::jlimit<juce::int64>(0, maximum, static_cast<juce::int64>(value));
    const double number = ReadNonNegative(value);
    // The comparison must come before the cast. The largest int64 rounds up to 2^63 as a double,
    // which no longer fits, so a value such as 1e19 has to return maximum without being cast.
    return number >= static_cast<double>(maximum) ? maximum : static_cast<juce::int64>(number);
}

// Like ReadCount but with a lower bound of the caller's choice. A non-finite number becomes 0
// whatever the bounds are, so the range passed in should contain 0.
juce::int64 ReadSigned(const juce::var& value, juce::int64 minimum, juce::int64 maximum)
{
    if (value.isInt() || value.isInt64())
        return juce::jlimit(minimum, maximum, static_cast<juce::int64>(value));
    const double number = static_cast<double>(value);
    if (!std::isfinite(number))
        return 0;
    if (number <= static_cast<double>(minimum))
        return minimum;
    if (number >= static_cast<double>(maximum))
        return maximum;
    // Only values strictly between the bounds get here, so the cast is defined. It cuts towards
    // zero: -1.5 becomes -1.
    return static_cast<juce::int64>(number);
}

// A rate below 1 Hz is not a sample rate: it would make the length in
// seconds overflow.
double ReadRate(const juce::var& value)
{
    const double rate = ReadNonNegative(value);
    return rate >= 1.0 ? rate : 0.0;
}

// Keeps a loop point inside the song: 1.5 becomes 1.0, the end, and -0.2 becomes 0.0.
double ReadFraction(const juce::var& value)
{
    const double number = static_cast<double>(value);
    return std::isfinite(number) ? juce::jlimit(0.0, 1.0, number) : 0.0;
}
} // namespace

const juce::String Song::scDefaultTitle;

Song::Song()
    : title(scDefaultTitle), looped(false), loopBegin(0.0), loopEnd(0.0), automationMode(AutomationModeOff)
{
    // The order matters: the automations take the undo manager, and Reset uses both.
    undoManager = new UndoManager(scUndoUnits, scUndoTransactions);
    automations = new Automations(undoManager);
    Reset();
}

Song::~Song() = default;

double Song::GetLengthInSeconds() const
{
    // For example, 5292000 frames at 44100 Hz give 120 seconds.
    return sourceSampleRate > 0.0 ? static_cast<double>(length) / sourceSampleRate : 0.0;
}

void Song::Reset()
{
    // A default-built Uuid is a new random one, so the song gets another identity with each reset,
    // also after a refused Load.
    songId = juce::Uuid();
    sourceSampleRate = 0.0;
    sourceBitDepth = 0;
    sourceBitRate = 0;
    length = 0;
    sampleRate = 0.0;
    title = scDefaultTitle;
    looped = false;
    loopBegin = 0.0;
    loopEnd = 0.0;
    lastSettings = Preset();
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    automations->GetInputDriveModel().Clear();
    automations->GetPushModel().Clear();
    automationMode = static_cast<int>(AutomationModeOff);
    // This comes last so that nothing the steps above may have recorded can be undone.
    if (undoManager != nullptr)
        undoManager->clearUndoHistory();
}

juce::Result Song::Save(juce::var& data) const
{
    auto* object = new juce::DynamicObject();
    // The var owns the object from here on, so the early return below leaks nothing. After that
    // return, data still holds the object, without its automation mode and curves.
    data = juce::var(object);
    const double seconds = GetLengthInSeconds();
    // A loop point at 30 seconds in a song of 120 is stored as 0.25. A song without a length
    // stores 0 rather than dividing by zero.
    const auto fraction = [seconds](const juce::Value& position) {
        return seconds > 0.0 ? static_cast<double>(position.getValue()) / seconds : 0.0;
    };

    object->setProperty("version", scFileVersion);
    object->setProperty("title", title.getValue());
    object->setProperty("file", file);
    object->setProperty("looped", looped.getValue());
    object->setProperty("originalsamplerate", sourceSampleRate);
    object->setProperty("originalbitdepth", sourceBitDepth);
    object->setProperty("originalbitrate", sourceBitRate);
    object->setProperty("originaldurationframes", length);
    object->setProperty("samplerate", sampleRate);
    object->setProperty("originalextension", sourceExtension);
    object->setProperty("loopbegin", fraction(loopBegin));
    object->setProperty("loopend", fraction(loopEnd));
    juce::var settings;
    lastSettings.Save(settings);
    object->setProperty("lastsettings", settings);
    object->setProperty("lastpresettitle", lastPresetTitle);

    juce::var curves{juce::Array<juce::var>()};
    const auto result = automations->Save(curves, static_cast<float>(seconds));
    if (result.failed())
        return result;
    // The file holds the mode one lower than memory does: 1 is written as 0, and Load adds the 1
    // again. Widening to 64 bits first keeps the subtraction from overflowing at the smallest int.
    object->setProperty("automationmode", static_cast<juce::int64>(static_cast<int>(automationMode.getValue())) - 1);
    object->setProperty("automations", curves);
    return juce::Result::ok();
}

juce::Result Song::Load(const juce::var& data)
{
    const auto read = [&data](const char* key, const juce::var& fallback = {}) {
        return data.getProperty(key, fallback);
    };

    // The audio copy's name must stay inside the project folder.
    const auto fileName = read("file").toString();
    // Both checks run before any field is assigned. A missing version reads as -1 and is refused,
    // while an empty file name is accepted.
    if (ReadSigned(read("version", -1), std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
            != scFileVersion
        || (fileName.isNotEmpty() && !ProjectFiles::IsSongHash(fileName)))
    {
        Reset();
        return juce::Result::fail("Unknown file format");
    }

    title = read("title", scDefaultTitle);
    file = fileName;
    looped = read("looped", false);
    sourceSampleRate = ReadRate(read("originalsamplerate"));
    sourceBitDepth = static_cast<int>(ReadCount(read("originalbitdepth"), std::numeric_limits<int>::max()));
    sourceBitRate = static_cast<int>(ReadCount(read("originalbitrate"), std::numeric_limits<int>::max()));
    length = ReadCount(read("originaldurationframes"), std::numeric_limits<juce::int64>::max());
    sampleRate = ReadRate(read("samplerate"));
    sourceExtension = read("originalextension").toString();

    // Valid only now that sourceSampleRate and length are set. With 120 seconds, a stored 0.25
    // becomes 30; with no rate, seconds is 0 and both loop points become 0.
    const double seconds = GetLengthInSeconds();
    loopBegin = ReadFraction(read("loopbegin")) * seconds;
    loopEnd = ReadFraction(read("loopend")) * seconds;

    lastSettings.Load(read("lastsettings"));
    lastPresetTitle = read("lastpresettitle").toString();

    // Any mode but 1 to 4 plays like Off; only the addition must not overflow.
    automationMode = static_cast<int>(
        ReadSigned(read("automationmode"), std::numeric_limits<int>::min(), std::numeric_limits<int>::max() - 1) + 1);

    automations->Load(read("automations"), static_cast<float>(seconds));
    if (sourceSampleRate > 0.0)
    {
        automations->GetInputDriveModel().SetDuration(static_cast<float>(seconds));
        automations->GetPushModel().SetDuration(static_cast<float>(seconds));
    }
    return juce::Result::ok();
}
} // namespace QuellanMasteringDesktop
