/*
 * Replaces files in one step or not at all, checks song hashes and renames files out of the way.
 * WriteScrambled and CopyAtomically differ only in the callback they hand to WriteAtomically,
 * which handles the temporary file, the flush, the size check and the final move. A callback
 * returns false to give up the write.
 */
#include "model/ProjectFiles.h"

#include "model/Crypt.h"

namespace QuellanMasteringDesktop
{
namespace ProjectFiles
{
namespace
{
// Writes through the callback into a temporary sibling of the target and
// moves it into place once the bytes are safely on the disk.
template <typename WriteFunction>
bool WriteAtomically(const juce::File& target, WriteFunction&& write)
{
    if (target == juce::File() || target.isDirectory())
        return false;
    // Its destructor deletes the temporary file, which cleans up after each early return below.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    juce::int64 written = 0;
    {
        juce::FileOutputStream stream(temporary.getFile());
        if (!stream.openedOk())
            return false;
        if (!write(stream))
            return false;
        // flush() also syncs the file to the disk.
        stream.flush();
        if (stream.getStatus().failed())
            return false;
        // Read before the block closes the stream; the size of the closed file must then match it.
        written = stream.getPosition();
    }
    if (temporary.getFile().getSize() != written)
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

bool IsSongHash(const juce::String& text)
{
    if (text.length() != scSongHashLength)
        return false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Dots and path separators fail here as well, so an accepted text cannot lead out of a
        // folder.
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

bool WriteScrambled(const juce::File& target, const juce::var& value)
{
    return WriteAtomically(target, [&value](juce::FileOutputStream& stream) {
        Crypt::Encode(&stream, value);
        return stream.getStatus().wasOk();
    });
}

bool CopyAtomically(const juce::File& source, const juce::File& target)
{
    juce::FileInputStream input(source);
    if (!input.openedOk())
        return false;
    const auto size = input.getTotalLength();
    return WriteAtomically(target, [&input, size](juce::FileOutputStream& stream) {
        // -1 copies up to the end of the input. Comparing the count with the size turns a source
        // that breaks off early into a failure.
        return stream.writeFromInputStream(input, -1) == size && stream.getStatus().wasOk();
    });
}

juce::File MoveAside(const juce::File& file, const juce::String& tag)
{
    const auto stamp = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S");
    // presets.qdrd becomes "presets-unreadable-", the time and ".qdrd"; a second file within the
    // same second gets a number added.
    const auto aside = file.getSiblingFile(file.getFileNameWithoutExtension() + "-" + tag + "-" + stamp
                                           + file.getFileExtension())
                           .getNonexistentSibling(false);
    return file.moveFileTo(aside) ? aside : juce::File();
}
} // namespace ProjectFiles
} // namespace QuellanMasteringDesktop
