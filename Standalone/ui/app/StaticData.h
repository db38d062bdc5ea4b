#pragma once

#include <juce_graphics/juce_graphics.h>

namespace QuellanMasteringDesktop
{
// Namespace-level constants shared by several panels and dialogs. Constants
// that belong to one class live with it.
extern const juce::Colour scMenuBackgroundColour;
extern const juce::Colour scMenuHighlightedBackgroundColour;

extern const char* const gcExportDefaultFileSuffix;
extern const char* const gcExportDefaultProjectSuffix;
extern const char* const gcImportAudioAllowedExtensions;
extern const char* const gcUncompressedFormatsExtensions;

namespace StaticTexts
{
extern const char* const gcTooltipHDEngine;
extern const char* const gcTooltipDDM;
} // namespace StaticTexts
} // namespace QuellanMasteringDesktop
