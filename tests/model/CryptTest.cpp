// The scrambled storage of the project, song and presets files: exact bytes,
// round trips through real files, plain JSON, and damaged or oversized input.
#include <model/Crypt.h>

#include <support/TempFolder.h>

#include <gtest/gtest.h>

#include <memory>

using namespace QuellanMasteringDesktop;

namespace
{
juce::File FileIn(const QuellanTest::TempFolder& folder, const char* name)
{
    return juce::File(juce::String((folder.path / name).string()));
}

void WriteVar(const juce::File& file, const juce::var& value)
{
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    // JUCE opens an existing file with the position at its end. Without the rewind and truncate, a
    // second write would append, or leave the tail of a longer earlier file.
    out.setPosition(0);
    out.truncate();
    Crypt::Encode(&out, value);
}

juce::var ReadVar(const juce::File& file)
{
    juce::FileInputStream in(file);
    EXPECT_TRUE(in.openedOk());
    // Decoding finishes before the stream leaves scope, so the file is closed again when the
    // caller gets the value.
    return Crypt::Decode(&in);
}

juce::var WithTitle(const juce::String& title)
{
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference to the object at once and so manages its lifetime. The raw
    // pointer is used only while the var is alive.
    juce::var value(object);
    object->setProperty("type", "quellanproject");
    object->setProperty("title", title);
    object->setProperty("songs", juce::Array<juce::var>{1, 2.5, "x"});
    return value;
}

// A stream of unknown length that never ends, counting what is taken from it.
class EndlessStream : public juce::InputStream
{
public:
    // A negative length is how a JUCE stream says that its size is unknown, so a reader has to
    // limit itself by counting.
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return false; }
    int read(void* dest, int n) override
    {
        // Fills the whole request with spaces, which JSON allows before a value, and never reports
        // a short read that would end the loop.
        std::memset(dest, ' ', static_cast<size_t>(n));
        bytesRead += n;
        return n;
    }
    juce::int64 getPosition() override { return bytesRead; }
    bool setPosition(juce::int64) override { return false; }

    juce::int64 bytesRead = 0;
};
} // namespace

TEST(Crypt, MarkerAndMaskHaveTheirFixedForm)
{
    for (const std::string* s : {&Crypt::scHeader, &Crypt::scCryptMask})
    {
        // Other tests cut the marker off at 32 and index the mask modulo 32, so both lengths are
        // part of the file format.
        ASSERT_EQ(s->size(), 32u);
        EXPECT_EQ(s->find_first_not_of("0123456789abcdefABCDEF"), std::string::npos) << *s;
    }
}

TEST(Crypt, ScrambledBytesAreMarkerThenTextXorRepeatingMask)
{
    // Long enough to wrap the mask, and made of the mask's own characters so
    // that the scrambled bytes are 0x00.
    const std::string text = Crypt::scCryptMask + Crypt::scCryptMask.substr(0, 7);
    // The text is 32 + 7 = 39 characters, so its last seven meet the start of the mask a second
    // time. The result is 32 + 39 = 71 bytes.
    std::string scrambled = text;
    Crypt::Encode(scrambled);

    ASSERT_EQ(scrambled.size(), 32 + text.size());
    EXPECT_EQ(scrambled.substr(0, 32), Crypt::scHeader);
    size_t zeroes = 0;
    for (size_t k = 0; k < text.size(); ++k)
    {
        // The mask position counts from the start of the text, not of the file, so the marker
        // doesn't shift it.
        const auto expected = static_cast<char>(text[k] ^ Crypt::scCryptMask[k % 32]);
        EXPECT_EQ(scrambled[32 + k], expected) << "byte " << k;
        zeroes += scrambled[32 + k] == 0;
    }
    EXPECT_EQ(zeroes, text.size());

    // The string form works in place: it removes the marker and applies the same XOR again, which
    // has to get past the zero bytes without treating them as an end.
    Crypt::Decode(scrambled);
    EXPECT_EQ(scrambled, text);
}

TEST(Crypt, FileRoundTripKeepsUtf8TitlesAndZeroBytes)
{
    QuellanTest::TempFolder folder;
    const juce::String titles[] = {
        juce::String::fromUTF8("Ch\xC3\xA2teau \xE2\x80\x94 na\xC3\xAFve \xF0\x9F\x8E\xB8"),
        juce::String(Crypt::scCryptMask.c_str()), // XORs to 0x00 bytes
        {},
    };
    for (const auto& title : titles)
    {
        // The same name is used for each title, so a shorter text written after a longer one also
        // checks that the old file is cut off.
        const auto file = FileIn(folder, "contents.qdrc");
        const juce::var value = WithTitle(title);
        WriteVar(file, value);

        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        const std::string expectedText = juce::JSON::toString(value, false).toStdString();
        ASSERT_EQ(bytes.getSize(), 32 + expectedText.size()) << "no length field, no terminator";

        const juce::var back = ReadVar(file);
        EXPECT_EQ(back["title"].toString(), title);
        // Comparing the full text covers the number and string entries in the songs list as well
        // as the title.
        EXPECT_EQ(juce::JSON::toString(back), juce::JSON::toString(value));
    }
}

TEST(Crypt, EscapedSurrogatePairsDecodeToOneCharacter)
{
    // Other escapes, including an escaped backslash before "u", stay as they are.
    const char* json = R"({"t": "a\ud83c\udfb8b", "e": "\\ud83c\n\"", "lone": "\ud83c!"})";
    // In the raw literal the backslashes reach the JSON parser as they are, so the escapes are
    // decoded by the code under test and not by the C++ compiler.
    const std::string text = json;
    juce::MemoryInputStream in(text.data(), text.size(), false);
    const juce::var value = Crypt::Decode(&in);
    // The two escapes form one character of four UTF-8 bytes. The literal is split before the
    // final b because b is a hex digit and would otherwise be read as part of the last escape.
    EXPECT_EQ(value["t"].toString(), juce::String::fromUTF8("a\xF0\x9F\x8E\xB8" "b"));
    EXPECT_EQ(value["e"].toString(), "\\ud83c\n\"");
    // The unpaired half still counts as one character, followed by the exclamation mark, so
    // nothing after it is lost.
    EXPECT_EQ(value["lone"].toString().length(), 2);
}

TEST(Crypt, PlainJsonIsReadUnchanged)
{
    QuellanTest::TempFolder folder;
    const auto file = FileIn(folder, "presets.qdrd");
    // Raw UTF-8 as another editor would leave it.
    ASSERT_TRUE(file.replaceWithText(juce::String::fromUTF8("{\"name\": \"B\xC3\xA4r\", \"n\": [1, 2]}")));
    const juce::var value = ReadVar(file);
    EXPECT_EQ(value["name"].toString(), juce::String::fromUTF8("B\xC3\xA4r"));
    EXPECT_EQ(static_cast<int>(value["n"][1]), 2);
}

TEST(Crypt, ShortEmptyAndBrokenInputs)
{
    QuellanTest::TempFolder folder;
    // The array and object are left open, so unscrambling succeeds and the failure has to come
    // from the JSON parser.
    std::string brokenScrambled = "{\"a\": [1, 2";
    Crypt::Encode(brokenScrambled);
    std::string otherMarker = "{\"a\": 1}";
    Crypt::Encode(otherMarker);
    // Changes one marker character to a different hex digit. The length and the character set
    // still fit, so only an exact comparison can tell the marker apart.
    otherMarker[0] = otherMarker[0] == '0' ? '1' : '0';

    struct Case
    {
        const char* what;
        std::string bytes;
        bool isVoid;
    };
    const Case cases[] = {
        {"under 32 bytes is plain JSON", "[7]", false},
        {"empty file", "", true},
        {"marker alone", Crypt::scHeader, true},
        {"marker then broken JSON", brokenScrambled, true},
        {"another marker is not unscrambled", otherMarker, true},
        {"plain text that is not JSON", "not json at all, not at all here", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = FileIn(folder, "song.song");
        {
            // All cases share one file name, so the old file goes first; otherwise the new bytes
            // would be appended to it.
            file.deleteFile();
            juce::FileOutputStream out(file);
            ASSERT_TRUE(out.openedOk());
            // Written with an explicit size, because scrambled text may contain zero bytes. The
            // enclosing block then closes the stream, so the size check and the reader see
            // everything.
            out.write(c.bytes.data(), c.bytes.size());
        }
        ASSERT_EQ(file.getSize(), static_cast<juce::int64>(c.bytes.size()));
        const juce::var value = ReadVar(file);
        EXPECT_EQ(value.isVoid(), c.isVoid) << juce::JSON::toString(value);
    }
}

TEST(Crypt, NullStreamsAndOversizedInput)
{
    // Encoding to a null stream has to return without doing anything; reaching the next line is
    // the check.
    Crypt::Encode(nullptr, juce::var(1));
    EXPECT_TRUE(Crypt::Decode(nullptr).isVoid());

    // A stream that goes on forever is refused after the cap, not read whole.
    EndlessStream endless;
    EXPECT_TRUE(Crypt::Decode(&endless).isVoid());
    // Allows one byte past the cap, enough to notice that the input is too long, plus 65536 bytes
    // of slack for reading in blocks.
    EXPECT_LE(endless.bytesRead, Crypt::scMaxDecodedBytes + 1 + 65536);

    // A stream that states a length over the cap is refused before reading.
    juce::MemoryBlock big(static_cast<size_t>(Crypt::scMaxDecodedBytes + 1), true);
    // The block starts with a valid array, so a void result has to come from the size check and
    // not from text that can't be parsed.
    std::memcpy(big.getData(), "[1]", 3);
    // The stream refers to the block without copying it, so the block has to stay alive and
    // unchanged while it is read.
    juce::MemoryInputStream in(big, false);
    EXPECT_TRUE(Crypt::Decode(&in).isVoid());
    // A position still at zero shows that the stated length alone led to the refusal.
    EXPECT_EQ(in.getPosition(), 0);
}
