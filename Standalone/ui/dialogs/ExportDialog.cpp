/*
 * Takes an export from the choice of settings to its result. Saved settings fill the boxes, box
 * changes update the member fields, and from these come the folder, the base name and the target
 * files. Starting copies the fields into the engine; a timer then polls its progress until the
 * engine calls back with success or failure. mStage follows these steps and selects the layout. A
 * change of format, render type or destination must go through updateExportFilepath, which derives
 * the shown path and the folder to remember. The window at the end owns the dialog.
 */
#include "ExportDialog.h"

#include "engine/ExportFileNames.h"
#include "model/Project.h"
#include "ui/app/StaticData.h"
#include "ui/app/UserSettings.h"
#include "ui/lookandfeel/DialogLookAndFeel.h"

namespace QuellanMasteringDesktop
{
namespace
{
constexpr int kDialogWidth = 650;
constexpr int kDialogHeight = 230;
// Ids start at 1 because a combo box reports 0 when nothing is selected. mFormat holds one of
// these ids and also indexes mExtensions, so that table needs entries at 1 and 2.
constexpr int kFormatWav = 1;
constexpr int kFormatAiff = 2;
constexpr int kRenderCurrentSong = 1;
constexpr int kRenderAllSongs = 2;
constexpr int kProgressIntervalMs = 25;
// How long the success message stays up before the window closes by itself.
constexpr int kCloseDelayMs = 1000;
// Each rate is also its item's id in the box, so the selected id is the rate itself.
const int kSampleRates[] = {44100, 48000, 88200, 96000};

juce::File DesktopFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
}

bool IsOfferedRate(int rate)
{
    for (const int offered : kSampleRates)
        if (offered == rate)
            return true;
    return false;
}
} // namespace

// Expects at least one file; HandleExport asks only when it has found some.
juce::String ExportDialog::GetOverwriteQuestion(const juce::Array<juce::File>& existing)
{
    // The spaces widen the platform's message box so the name stays on one line.
    const juce::String padding = juce::String::repeatedString(" ", 72);
    const juce::String question = "\nDo you want to proceed?";
    if (existing.size() == 1)
        return "File " + existing.getFirst().getFileName() + " already exists, export will overwrite it." + padding
               + question;
    juce::String text = "These files already exist, export will overwrite them:" + padding + "\n";
    // Each name brings its own leading newline, so a blank line follows the heading, and the
    // newline added after the loop puts another before the question.
    for (const auto& file : existing)
        text << "\n" << file.getFileName();
    return text + "\n" + question;
}

ExportDialog::ExportDialog(Project* project, juce::ApplicationProperties& settings)
    : mProject(project), mSettings(settings)
{
    // The engine keeps a plain pointer to this dialog, which is why the destructor ends its thread
    // before the members go.
    mExportEngine.mListener = this;
    mExportEngine.mProject = mProject;

    // Must come before the boxes are filled, because their items and selections are taken from the
    // loaded fields.
    LoadState();

    // A destination that is no folder is taken for a chosen file, so a
    // machine without a Desktop folder falls back to the home folder.
    if (juce::File(mLastExportFolder).isDirectory())
        mDestination = mLastExportFolder;
    else if (DesktopFolder().isDirectory())
        mDestination = DesktopFolder().getFullPathName();
    else
        mDestination = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName();

    // mSongTitle doubles as the sign that there is something to export. It stays empty without a
    // project or a current song, and the controls are then disabled.
    if (mProject != nullptr)
        if (auto* song = mProject->GetSong(mProject->GetCurrentSongIndex()))
            mSongTitle = song->title.toString();

    const juce::Font rowFont(16.0f, juce::Font::plain);
    const std::pair<juce::Label*, const char*> rows[] = {
        {&mDestinationLabel, "Destination"}, {&mRenderTypeLabel, "Render Type"},
        {&mFormatLabel, "Format"},           {&mSampleRateLabel, "Project Sample Rate"},
        {&mBitDepthLabel, "Bit Depth"},      {&mDitheringLabel, "Dithering"}};
    for (const auto& [label, text] : rows)
    {
        label->setText(text, juce::dontSendNotification);
        label->setJustificationType(juce::Justification::centredRight);
        label->setFont(rowFont);
    }
    mPathLabel.setFont(rowFont);
    // Keeps the label from squeezing its text; updatePathLabel shortens the path instead.
    mPathLabel.setMinimumHorizontalScale(1.0f);
    mFailureLabel.setFont(rowFont);
    mFailureLabel.setJustificationType(juce::Justification::centred);

    mBrowseButton.setButtonText("Browse...");
    mExportButton.setButtonText("Export");
    mCancelButton.setButtonText("Cancel");

    mRenderTypeBox.addItem("CURRENT SONG", kRenderCurrentSong);
    mRenderTypeBox.addItem("PROCESS ALL SONGS IN PROJECT", kRenderAllSongs);
    mFormatBox.addItem("WAV", kFormatWav);
    mFormatBox.addItem("AIFF", kFormatAiff);
    for (const int rate : kSampleRates)
        mSampleRateBox.addItem(juce::String(rate), rate);
    mBitDepthBox.addItem("16 bit", 16);
    mBitDepthBox.addItem("24 bit", 24);
    // The same rule as in updateExportFilepath: AIFF is not offered with 32 bit.
    if (mFormat != kFormatAiff)
        mBitDepthBox.addItem("32 bit", 32);

    // The selections below come back to comboBoxChanged from the message
    // loop; the path and the bit depth rule are also applied at once below.
    mRenderTypeBox.setSelectedId(mRenderType, juce::sendNotificationAsync);
    mFormatBox.setSelectedId(mFormat, juce::sendNotificationAsync);
    mSampleRateBox.setSelectedId(mSampleRate, juce::sendNotificationAsync);
    mBitDepthBox.setSelectedId(mBitDepth, juce::sendNotificationAsync);

    // Attaching after the selections is fine, since their notices are delivered later. It must
    // happen before updateExportFilepath, whose immediate bit depth notice sets mBitDepth and the
    // dithering controls.
    for (auto* box : {&mRenderTypeBox, &mFormatBox, &mBitDepthBox, &mSampleRateBox})
        box->addListener(this);
    for (auto* button : std::initializer_list<juce::Button*>{&mBrowseButton, &mExportButton, &mCancelButton,
                                                             &mDitheringToggle})
        button->addListener(this);

    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &mRenderTypeLabel, &mRenderTypeBox, &mDestinationLabel, &mPathLabel, &mBrowseButton, &mFormatLabel,
             &mFormatBox, &mBitDepthLabel, &mBitDepthBox, &mSampleRateLabel, &mDitheringLabel, &mDitheringToggle,
             &mSampleRateBox, &mExportButton, &mCancelButton})
        addAndMakeVisible(child);
    // The progress bar and the failure text start hidden; an export or a failure shows them.
    addChildComponent(mProgressBar);
    addChildComponent(mFailureLabel);

    setLookAndFeel(&DialogLookAndFeel::GetInstance());
    // The size comes before the path, because updatePathLabel cuts the path to the label's width,
    // which resized sets.
    setSize(kDialogWidth, kDialogHeight);
    updateExportFilepath();

    // Without a song title only Cancel is left to use. The bit depth branch of comboBoxChanged
    // tests the title too, so its later notice does not enable dithering again.
    if (mSongTitle.isEmpty())
        for (juce::Component* child : std::initializer_list<juce::Component*>{
                 &mExportButton, &mRenderTypeBox, &mFormatBox, &mBitDepthBox, &mSampleRateBox, &mBrowseButton,
                 &mPathLabel, &mDitheringToggle})
            child->setEnabled(false);
}

ExportDialog::~ExportDialog()
{
    stopTimer();
    // The engine's thread gives up waiting for the message lock as soon as
    // it is told to exit, so stopping it here cannot deadlock, and it never
    // calls back into this half-destroyed dialog.
    StopExportThread();
    // Waits for the thread to end, for at most the engine's own time limit, while the dialog it
    // points to still exists.
    mExportEngine.stopThread(mExportEngine.mStopTimeoutMs);
    setLookAndFeel(nullptr);
}

void ExportDialog::LoadState()
{
    auto* settings = mSettings.getUserSettings();
    mLastExportFolder = settings->getValue(UserSettings::gcLastExportPath, DesktopFolder().getFullPathName());
    mFormat = settings->getIntValue(UserSettings::gcLastExportFormat, kFormatWav);
    // Not checked here: a depth the box does not offer, such as 20, selects nothing, and
    // updateExportFilepath then replaces it with 16.
    mBitDepth = settings->getIntValue(UserSettings::gcLastBitRes, 16);
    mSampleRate = settings->getIntValue(UserSettings::gcLastSamplerate, 44100);
    // A settings file edited by hand must not reach the engine with a format
    // or a rate it cannot write.
    if (mFormat != kFormatWav && mFormat != kFormatAiff)
        mFormat = kFormatWav;
    if (!IsOfferedRate(mSampleRate))
        mSampleRate = 44100;
    mDitheringToggle.setToggleState(settings->getBoolValue(UserSettings::gcLastDithering, false),
                                    juce::dontSendNotification);
}

// Runs on cancel, success and failure. Only the folder of the destination is kept, so a file name
// chosen by browsing is not carried over to the next dialog.
void ExportDialog::SaveState()
{
    auto* settings = mSettings.getUserSettings();
    settings->setValue(UserSettings::gcLastExportPath, mLastExportFolder);
    settings->setValue(UserSettings::gcLastExportFormat, mFormat);
    settings->setValue(UserSettings::gcLastBitRes, mBitDepth);
    settings->setValue(UserSettings::gcLastSamplerate, mSampleRate);
    settings->setValue(UserSettings::gcLastDithering, mDitheringToggle.getToggleState());
    settings->saveIfNeeded();
}

// Tells the two meanings of mDestination apart: an existing folder, in which names are made from
// titles, or a file whose name is used as given.
bool ExportDialog::DestinationIsFolder() const
{
    return juce::File(mDestination).isDirectory();
}

juce::String ExportDialog::ProjectBaseName() const
{
    const auto title = mProject != nullptr ? mProject->GetTitleValue().toString() : juce::String();
    return title.isNotEmpty() ? title : juce::String(gcExportDefaultProjectSuffix);
}

// Rebuilds what depends on format, render type and destination: first the bit depths on offer,
// then folder and base name, then the path shown. It may be called again at any time, as it starts
// from the fields and box selections each time.
void ExportDialog::updateExportFilepath()
{
    // Read before the box is cleared, which drops the selection.
    const int remembered = mBitDepthBox.getSelectedId();
    mBitDepthBox.clear(juce::dontSendNotification);
    mBitDepthBox.addItem("16 bit", 16);
    mBitDepthBox.addItem("24 bit", 24);
    if (mFormatBox.getText() != "AIFF")
        mBitDepthBox.addItem("32 bit", 32);
    // Going from WAV at 32 bit to AIFF leaves only 16 and 24, so 16 is chosen. The notice is
    // synchronous, so mBitDepth and the dithering controls are up to date when this call returns.
    mBitDepthBox.setSelectedId(mBitDepthBox.indexOfItemId(remembered) >= 0 ? remembered : 16,
                               juce::sendNotificationSync);

    const juce::File destination(mDestination);
    // In a folder, a song titled "Dawn" gets the base name "Dawn_" plus the default suffix, while
    // a run over all songs uses the project's title.
    if (destination.isDirectory())
    {
        mFolder = destination;
        if (mRenderType == kRenderAllSongs)
            mBaseName = ProjectBaseName();
        else
            mBaseName = mSongTitle.isNotEmpty() ? mSongTitle + "_" + gcExportDefaultFileSuffix
                                                : juce::String(gcExportDefaultFileSuffix);
    }
    else
    {
        mFolder = destination.getParentDirectory();
        // The extension is dropped because the format supplies it: "mix.wav" gives "mix",
        // whichever format is then selected.
        mBaseName = destination.getFileNameWithoutExtension();
    }

    // With all songs the path shown is the current song's own file.
    const auto targets = GetTargetFiles();
    const int current = mProject != nullptr ? mProject->GetCurrentSongIndex() : -1;
    // Indexing by song relies on one target per title, in the order GetTargetFiles adds them. With
    // no current song the index fails the test and the path is built from mSongTitle alone.
    if (mRenderType == kRenderAllSongs && juce::isPositiveAndBelow(current, targets.size()))
        mExportPath = targets[current].getFullPathName();
    else
        mExportPath = GetExportTargetFiles(OutputPath(), mRenderType == kRenderAllSongs, mExtensions[mFormat],
                                           juce::StringArray(mSongTitle))
                          .getFirst()
                          .getFullPathName();
    mLastExportFolder = juce::File(mExportPath).getParentDirectory().getFullPathName();
    updatePathLabel(mExportPath);
}

void ExportDialog::updatePathLabel(const juce::String& path)
{
    // The label draws inside its border: the tail must fit there, or the
    // label would cut it again at the end.
    const auto font = mPathLabel.getFont();
    const int available = mPathLabel.getWidth() - mPathLabel.getBorderSize().getLeftAndRight();
    // Tries the whole path, then drops one more character from the front each time, so the file
    // name survives longest: "/music/Dawn.wav" can end up as "...Dawn.wav". When not even the
    // shortest form fits, as in a label without width, the old text stays.
    for (int start = 0; start < path.length(); ++start)
    {
        const auto text = start == 0 ? path : "..." + path.substring(start);
        if (font.getStringWidthFloat(text) < static_cast<float>(available))
        {
            mPathLabel.setText(text, juce::dontSendNotification);
            return;
        }
    }
}

void ExportDialog::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &mBitDepthBox)
    {
        mBitDepth = mBitDepthBox.getSelectedId();
        // Dithering is offered up to 16 bit. Choosing 24 clears the tick, and going back to 16
        // enables the toggle again but leaves it unticked.
        const bool ditherable = mBitDepth <= 16;
        if (!ditherable)
            mDitheringToggle.setToggleState(false, juce::dontSendNotification);
        const bool enabled = mSongTitle.isNotEmpty() && ditherable;
        mDitheringToggle.setEnabled(enabled);
        mDitheringLabel.setEnabled(enabled);
    }
    else if (box == &mSampleRateBox)
    {
        mSampleRate = mSampleRateBox.getSelectedId();
    }
    else if (box == &mRenderTypeBox)
    {
        mRenderType = mRenderTypeBox.getSelectedId();
        updateExportFilepath();
    }
    else if (box == &mFormatBox)
    {
        // Set before the path is updated, since the extension is looked up by mFormat. The update
        // comes back into this method for the bit depth box; that branch does not update the path,
        // so the calls end there.
        mFormat = mFormatBox.getSelectedId();
        updateExportFilepath();
    }
}

// The dithering toggle needs no branch, because its state is read when an export starts and when
// settings are saved.
void ExportDialog::buttonClicked(juce::Button* button)
{
    if (button == &mExportButton)
        HandleExport();
    else if (button == &mBrowseButton)
        HandleBrowse();
    else if (button == &mCancelButton)
        HandleCancel();
}

juce::File ExportDialog::OutputPath() const
{
    return GetExportOutputPath(mFolder, mBaseName, mExtensions[mFormat]);
}

juce::Array<juce::File> ExportDialog::GetTargetFiles() const
{
    // Named from the path the engine is given, by the engine's own rule.
    juce::StringArray titles;
    // A single export passes just the current title. For all songs the titles follow project
    // order, and without a project the list stays empty.
    if (mRenderType != kRenderAllSongs)
        titles.add(mSongTitle);
    else if (mProject != nullptr)
        for (int i = 0; i < mProject->GetNumSongs(); ++i)
            titles.add(mProject->GetSong(i)->title.toString());
    return GetExportTargetFiles(OutputPath(), mRenderType == kRenderAllSongs, mExtensions[mFormat], titles);
}

void ExportDialog::HandleExport()
{
    // Every file the run would replace is named in one question. Nothing is
    // deleted here: the engine replaces a file only once its new one is done.
    juce::Array<juce::File> existing;
    for (const auto& file : GetTargetFiles())
        if (file.existsAsFile())
            existing.addIfNotAlreadyThere(file);
    if (existing.isEmpty())
    {
        StartExport();
        return;
    }

    // The question is answered after this method has returned, and the dialog may be gone by then.
    juce::Component::SafePointer<ExportDialog> safeThis(this);
    const auto title = existing.size() == 1 ? juce::String("Export File Exists") : juce::String("Export Files Exist");
    juce::NativeMessageBox::showOkCancelBox(juce::MessageBoxIconType::NoIcon, title, GetOverwriteQuestion(existing),
                                            this, juce::ModalCallbackFunction::create([safeThis](int result) {
                                                // A result of 0 means the user declined. The export
                                                // flag is tested again because a run may have begun
                                                // while the box was open.
                                                if (result != 0 && safeThis != nullptr && !safeThis->mExporting)
                                                    safeThis->StartExport();
                                            }));
}

// Hands the current choices to the engine and switches the dialog to its progress view, which
// happens only if the engine accepts the start.
void ExportDialog::StartExport()
{
    auto& engine = mExportEngine;
    engine.mOutputPath = OutputPath().getFullPathName();
    engine.mExtension = mExtensions[mFormat];
    engine.mBitsPerSample = mBitDepth;
    engine.mOutputSampleRate = mSampleRate;
    engine.mExportAll = mRenderType == kRenderAllSongs;
    engine.mDither = mDitheringToggle.getToggleState();
    // Not a choice in this dialog: it comes from the user settings and is off when nothing is
    // stored.
    engine.mInterSample = mSettings.getUserSettings()->getBoolValue(UserSettings::gcMasteredForiTunes, false);
    if (!engine.Start())
        return; // the previous run has not ended yet

    mExporting = true;
    mCancelled = false;
    // Set before ShowExportLayout, because resized and paint pick their layout by the stage.
    mStage = Stage::exporting;
    mProgress = 0.0;

    ShowExportLayout();
    SetStatus("Exporting ");
    startTimer(kProgressIntervalMs);
}

// Hides every child and brings back the three that a running export needs. The size does not
// change, so resized has to be called directly to place them.
void ExportDialog::ShowExportLayout()
{
    for (auto* child : getChildren())
        child->setVisible(false);
    mDestinationLabel.setVisible(true);
    mProgressBar.setVisible(true);
    mCancelButton.setVisible(true);
    resized();
    repaint();
}

// The destination row's label serves as the status line once an export starts, so its row font and
// alignment are replaced here.
void ExportDialog::SetStatus(const juce::String& text)
{
    mDestinationLabel.setFont(juce::Font(18.0f, juce::Font::plain));
    mDestinationLabel.setJustificationType(juce::Justification::centred);
    mDestinationLabel.setText(text, juce::dontSendNotification);
}

void ExportDialog::HandleBrowse()
{
    juce::File start;
    // For a folder the chooser opens with a suggested name, the project's for all songs or the
    // shown path for one; otherwise it opens on the file chosen before.
    if (DestinationIsFolder())
        start = mRenderType == kRenderAllSongs ? juce::File(mDestination).getChildFile(ProjectBaseName())
                                               : juce::File(mExportPath);
    else
        start = juce::File(mDestination);

    auto* window = getTopLevelComponent();
    // The window gives up its modal state while the chooser is open; the callback below takes it
    // back.
    window->exitModalState(0);

    // Held in a member because the chooser must outlive this call: launchAsync returns at once.
    mChooser = std::make_unique<juce::FileChooser>("Export Audio File", start, juce::String(), true);
    juce::Component::SafePointer<ExportDialog> safeThis(this);
    mChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [safeThis](const juce::FileChooser& chooser) {
                              if (safeThis == nullptr)
                                  return;
                              const auto file = chooser.getResult();
                              // An empty file means the chooser was cancelled, and the destination
                              // stays as it was.
                              if (file != juce::File())
                                  safeThis->DestinationChosen(file);
                              // Closing takes the window off the desktop, so a window closed in
                              // the meantime does not become modal again.
                              if (auto* top = safeThis->getTopLevelComponent(); top->isOnDesktop())
                                  top->enterModalState(true);
                          });
}

void ExportDialog::DestinationChosen(const juce::File& file)
{
    mDestination = file.getFullPathName();
    updateExportFilepath();
}

void ExportDialog::StopExportThread()
{
    mExportEngine.Cancel();
}

// Serves the same button under its three names, Cancel, Done and Close.
void ExportDialog::HandleCancel()
{
    if (mExporting)
        mCancelled = true;
    StopExportThread();
    SaveState();
    CloseWindow();
}

void ExportDialog::CloseWindow()
{
    // Pressing Done during the pause after a success would otherwise leave the timer to save and
    // close a second time.
    stopTimer();
    if (auto* window = dynamic_cast<juce::DocumentWindow*>(getParentComponent()))
        window->closeButtonPressed();
}

// One timer does two jobs: it polls the engine every 25 ms during a run and, after a success,
// fires once to close the window.
void ExportDialog::timerCallback()
{
    if (mExporting)
    {
        mProgress = mExportEngine.GetProgress();
        SetStatus("Exporting " + mExportEngine.GetCurrentFileName());
        return;
    }
    // The pause after a success is over.
    stopTimer();
    if (mStage == Stage::succeeded)
    {
        SaveState();
        CloseWindow();
    }
}

void ExportDialog::ExportEngineEnded()
{
    stopTimer();
    // A whole 1.0: the bar animates towards any value below it, and would
    // still be short of full when the window closes.
    mProgress = 1.0;
    mProgressBar.setTextToDisplay("Complete");
    SetStatus("Export completed");
    mCancelButton.setButtonText("Done");
    // Cleared before the timer restarts, so its next tick takes the closing branch instead of
    // polling the engine.
    mExporting = false;
    mStage = Stage::succeeded;
    startTimer(kCloseDelayMs);
}

void ExportDialog::ExportEngineFailed(juce::String reason)
{
    stopTimer();
    mExporting = false;
    if (mCancelled)
        return; // Cancel has saved and closed already
    // A failure the user did not ask for is said, with its reason; the
    // window waits for the user.
    mStage = Stage::failed;
    SaveState();
    SetStatus("Export failed");
    // The failure text has the same bounds as the progress bar, so the bar must go. The timer
    // stays stopped, and the window remains until the button is pressed.
    mProgressBar.setVisible(false);
    mFailureLabel.setText(reason, juce::dontSendNotification);
    mFailureLabel.setVisible(reason.isNotEmpty());
    mCancelButton.setButtonText("Close");
}

// Fills the strip behind the path, which only the choosing layout shows. It is 3 pixels short of
// the row at top and bottom: a 30 pixel row gives a 24 pixel strip, and a row under 6 pixels gives
// none.
void ExportDialog::paint(juce::Graphics& g)
{
    if (mStage != Stage::choosing)
        return;
    const auto r = mPathLabel.getBounds();
    g.setColour(DialogLookAndFeel::gcDialogControlsBackgroundColor);
    g.fillRect(r.getX(), r.getY() + 3, r.getWidth(), juce::jmax(0, r.getHeight() - 6));
}

void ExportDialog::resized()
{
    const int w = getWidth(), h = getHeight();
    if (mStage != Stage::choosing)
    {
        // The reason of a failure takes the progress bar's place.
        mDestinationLabel.setBounds(20, 40, w - 40, 20);
        mProgressBar.setBounds(20, h / 2 - 30, w - 40, 40);
        mFailureLabel.setBounds(20, h / 2 - 30, w - 40, 40);
        mCancelButton.setBounds(w - 100, h - 40, 80, 30);
        return;
    }

    // At 650 x 230: c = 162 for the label column, b = 180 / 6 = 30 per row, e = 487 - 25 = 462 for
    // the wide controls and f = 20 for control height. The guards keep e and f from going below
    // zero in a very small dialog.
    const int c = w / 4;
    const int b = (h - 50) / 6;
    const int e = 3 * w < 104 ? 0 : 3 * w / 4 - 25;
    const int f = b < 10 ? 0 : b - 10;
    juce::Label* rows[] = {&mDestinationLabel, &mRenderTypeLabel, &mFormatLabel,
                           &mSampleRateLabel,  &mBitDepthLabel,   &mDitheringLabel};
    // Row k starts at 10 + 30k. The controls sit 5 pixels lower and are 10 shorter, which centres
    // them: row 1 spans 40 to 70 and its box 45 to 65.
    for (int k = 0; k < 6; ++k)
        rows[k]->setBounds(0, 10 + k * b, c, b);
    mPathLabel.setBounds(c + 5, 10, e - 80, b);
    // Ends at c + e + 5, the right edge of the render type box: 559 + 70 = 629 and 167 + 462 =
    // 629. The path label stops 10 pixels before the button.
    mBrowseButton.setBounds(c + e - 65, 15, 70, f);
    mRenderTypeBox.setBounds(c + 5, b + 15, e, f);
    mFormatBox.setBounds(c + 5, 2 * b + 15, 100, f);
    mSampleRateBox.setBounds(c + 5, 3 * b + 15, 100, f);
    mBitDepthBox.setBounds(c + 5, 4 * b + 15, 100, f);
    mDitheringToggle.setBounds(c + 2, 5 * b + 15, 20, f);
    mExportButton.setBounds(w - 100, h - 35, 80, 21);
    mCancelButton.setBounds(w - 200, h - 35, 80, 21);
    // A new width needs a new cut of the path. During construction the path is still empty and is
    // set after the first layout.
    if (mExportPath.isNotEmpty())
        updatePathLabel(mExportPath);
}

//==============================================================================
ExportDialogWindow::ExportDialogWindow(Project* project, juce::ApplicationProperties& settings)
    : juce::DocumentWindow("Export", DialogLookAndFeel::gcDialogBackgroundColor, 0, true)
{
    setLookAndFeel(&DialogLookAndFeel::GetInstance());
    setUsingNativeTitleBar(false);
    setTitleBarHeight(26);
    setTitleBarTextCentred(true);
    mDialog = new ExportDialog(project, settings);
    // The window takes ownership of the dialog and, with true, sizes itself to fit it.
    setContentOwned(mDialog, true);
}

ExportDialogWindow::~ExportDialogWindow()
{
    // Deletes the dialog first, which ends the export thread while the window is still whole.
    clearContentComponent();
    setLookAndFeel(nullptr);
}

// Reached from the dialog's CloseWindow, as the title bar is built without buttons. The window is
// hidden by leaving the desktop and is not deleted here.
void ExportDialogWindow::closeButtonPressed()
{
    exitModalState(0);
    removeFromDesktop();
}

int ExportDialogWindow::getDesktopWindowStyleFlags() const
{
    // A temporary window gets no taskbar entry of its own.
    return juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow;
}
} // namespace QuellanMasteringDesktop
