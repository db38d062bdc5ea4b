/*
 * Defines the shared menu colours, export name defaults, file type lists and tooltip texts. The
 * header's extern declarations give these const objects external linkage, so it must stay included
 * here.
 */
#include "StaticData.h"

namespace QuellanMasteringDesktop
{
// The leading byte is alpha: 0xfe is almost opaque, 0xaa (170 of 255) about two thirds.
const juce::Colour scMenuBackgroundColour{0xfe252422};
const juce::Colour scMenuHighlightedBackgroundColour{0xaaf0e5c9};

const char* const gcExportDefaultFileSuffix = "Master";
const char* const gcExportDefaultProjectSuffix = "NewProject";
const char* const gcImportAudioAllowedExtensions =
    "*.mp2;*.amr;*.ac3;*.qt;*.adts;*.mp3;*.m4r;*.wav;*.3gp;*.mpa;*.sd2;*.mpeg;*.m4a;*.mp4;*.mov;*.snd;*.aifc;*.caf;"
    "*.m4b;*.3g2;*.mp1;*.aac;*.aiff;*.aif;*.au;*.ogg;*.flac";
// These are bare extensions, unlike the wildcard patterns above, so the two lists are not
// interchangeable.
const char* const gcUncompressedFormatsExtensions = "aif;wav;aiff;flac";

namespace StaticTexts
{
const char* const gcTooltipHDEngine =
    "Enable this to have the DSP running at 2x oversampling (88.2/96 kHz depending on the source file's native "
    "sample rate or host session's sample rate).\n"
    "This ensures that the processing is at the best level for a superior audio quality of the whole mastering "
    "chain.";
const char* const gcTooltipDDM =
    "Enable Digital Distribution Mastering to create masters that are completely clear from distortion when played "
    "from Digital Distribution or Streaming services that use compressed formats.\n"
    "This will produce files that are 100% technically compatible with Apple's \"Mastered for iTunes\" specs.";
} // namespace StaticTexts
} // namespace QuellanMasteringDesktop
