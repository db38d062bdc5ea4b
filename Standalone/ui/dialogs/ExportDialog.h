#pragma once

#include "engine/ExportEngine.h"
#include "ui/widgets/ComboBox.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace QuellanMasteringDesktop
{
class Project;

// Renders the current song, or every song of the project, into audio files:
// destination, format, bit depth, rate and dithering, remembered in the user
// settings; shows the export engine's progress and closes when it ends.
class ExportDialog : public juce::Component,
                     public juce::ComboBox::Listener,
                     public juce::Button::Listener,
                     public juce::Timer,
                     public ExportEngineListener
{
public:
    ExportDialog(Project* project, juce::ApplicationProperties& settings);
    ~ExportDialog() override;

    void LoadState();
    void SaveState();
    // The file of the current song from the destination, render type and
    // format; the bit depth box follows the format.
    void updateExportFilepath();
    // Shows the longest tail of the path that fits, "..." in front when cut.
    void updatePathLabel(const juce::String& path);

    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    void ExportEngineEnded() override;
    void ExportEngineFailed(juce::String reason) override;

    // What the Browse chooser returns: a chosen file becomes the destination.
    void DestinationChosen(const juce::File& file);

    // The question before files are replaced: one file by the fixed text,
    // several in one list.
    static juce::String GetOverwriteQuestion(const juce::Array<juce::File>& existing);

    // The files an export with the current choices would write.
    juce::Array<juce::File> GetTargetFiles() const;

    const juce::String& GetExportPath() const noexcept { return mExportPath; }
    bool IsExporting() const noexcept { return mExporting; }
    ExportEngine& GetExportEngine() noexcept { return mExportEngine; }

    juce::ComboBox& GetRenderTypeBox() noexcept { return mRenderTypeBox; }
    juce::ComboBox& GetFormatBox() noexcept { return mFormatBox; }
    juce::ComboBox& GetBitDepthBox() noexcept { return mBitDepthBox; }
    juce::ComboBox& GetSampleRateBox() noexcept { return mSampleRateBox; }
    juce::ToggleButton& GetDitheringToggle() noexcept { return mDitheringToggle; }
    juce::Label& GetDitheringLabel() noexcept { return mDitheringLabel; }
    juce::Label& GetStatusLine() noexcept { return mDestinationLabel; }
    juce::Label& GetPathLabel() noexcept { return mPathLabel; }
    juce::Label& GetFailureLabel() noexcept { return mFailureLabel; }
    juce::ProgressBar& GetProgressBar() noexcept { return mProgressBar; }
    juce::TextButton& GetBrowseButton() noexcept { return mBrowseButton; }
    juce::TextButton& GetExportButton() noexcept { return mExportButton; }
    juce::TextButton& GetCancelButton() noexcept { return mCancelButton; }

private:
    void HandleExport();
    void StartExport();
    void HandleBrowse();
    void HandleCancel();
    void StopExportThread();
    void CloseWindow();
    void ShowExportLayout();
    void SetStatus(const juce::String& text);
    bool DestinationIsFolder() const;
    juce::String ProjectBaseName() const;
    // The engine's output path: the current song's file, or the folder and
    // base name of every song's file.
    juce::File OutputPath() const;

    Project* mProject; // not owned
    juce::ApplicationProperties& mSettings;
    int mFormat = 1;
    ExportEngine mExportEngine;
    juce::StringArray mExtensions{"DummyFormat", ".wav", ".aiff"};
    int mRenderType = 1;
    juce::Label mRenderTypeLabel;
    DialogComboBox mRenderTypeBox;
    juce::Label mDestinationLabel; // the status line while exporting
    juce::Label mPathLabel;
    juce::TextButton mBrowseButton;
    juce::Label mFormatLabel;
    DialogComboBox mFormatBox;
    juce::Label mBitDepthLabel;
    DialogComboBox mBitDepthBox;
    juce::Label mSampleRateLabel;
    juce::Label mDitheringLabel;
    juce::ToggleButton mDitheringToggle;
    bool mExporting = false;
    juce::String mExportPath;
    juce::String mDestination;
    juce::File mFolder;     // of the export's files
    juce::String mBaseName; // no extension: the current song's file, or with all songs what follows each title
    juce::String mSongTitle;
    double mProgress = 0.0;
    juce::ProgressBar mProgressBar{mProgress};
    int mBitDepth = 16;
    DialogComboBox mSampleRateBox;
    int mSampleRate = 44100;
    juce::String mLastExportFolder;
    juce::TextButton mExportButton;
    juce::TextButton mCancelButton;

    // A failed export says why and waits for the user; one the user
    // cancelled has closed the window already.
    juce::Label mFailureLabel;
    bool mCancelled = false;
    enum class Stage
    {
        choosing,
        exporting,
        succeeded,
        failed
    };
    Stage mStage = Stage::choosing;
    std::unique_ptr<juce::FileChooser> mChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ExportDialog)
};

// The modal "Export" window around the dialog; it stays alive after it
// closes until the next export replaces it.
class ExportDialogWindow : public juce::DocumentWindow
{
public:
    ExportDialogWindow(Project* project, juce::ApplicationProperties& settings);
    ~ExportDialogWindow() override;

    void closeButtonPressed() override;
    int getDesktopWindowStyleFlags() const override;

    ExportDialog* GetDialog() const noexcept { return mDialog; }

private:
    ExportDialog* mDialog = nullptr; // owned as the content component

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ExportDialogWindow)
};
} // namespace QuellanMasteringDesktop
