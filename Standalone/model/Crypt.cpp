#include "model/Crypt.h"

namespace
{
constexpr bool IsHexDigits(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

constexpr char scMarker[] = QUELLAN_SCRAMBLE_MARKER;
constexpr char scMask[] = QUELLAN_SCRAMBLE_MASK;
static_assert(sizeof(scMarker) - 1 == 32 && IsHexDigits(scMarker, 32),
              "QUELLAN_SCRAMBLE_MARKER must be 32 hexadecimal digits");
static_assert(sizeof(scMask) - 1 == 32 && IsHexDigits(scMask, 32),
              "QUELLAN_SCRAMBLE_MASK must be 32 hexadecimal digits");

int HexValue(const std::string& text, size_t at)
{
    if (at + 4 > text.size())
        return -1;
    int value = 0;
    for (size_t i = at; i < at + 4; ++i)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(text[i]));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The framework's JSON writer escapes a character beyond the 16-bit range as
// a UTF-16 surrogate pair, but its parser decodes each half on its own and
// so corrupts it (an emoji in a song title). Such pairs are turned back into
// the UTF-8 character before parsing.
void CombineSurrogateEscapes(std::string& text)
{
    if (text.find("\\u") == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (!inString)
        {
            inString = c == '"';
            out += c;
            ++i;
            continue;
        }
        if (c == '"')
        {
            inString = false;
            out += c;
            ++i;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size())
        {
            out += c;
            ++i;
            continue;
        }
        if (text[i + 1] == 'u')
        {
            const int high = HexValue(text, i + 2);
            if (high >= 0xD800 && high <= 0xDBFF && i + 7 < text.size() && text[i + 6] == '\\'
                && text[i + 7] == 'u')
            {
                const int low = HexValue(text, i + 8);
                if (low >= 0xDC00 && low <= 0xDFFF)
                {
                    const auto code = static_cast<juce::juce_wchar>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
                    char utf8[4];
                    juce::CharPointer_UTF8 writer(utf8);
                    writer.write(code);
                    out.append(utf8, 4);
                    i += 12;
                    continue;
                }
            }
        }
        // Any other escape is kept as it stands, both characters at once.
        out.append(text, i, 2);
        i += 2;
    }
    text.swap(out);
}
} // namespace

DataCrypt::DataCrypt()
    : mMask(QuellanMasteringDesktop::Crypt::scCryptMask.begin(), QuellanMasteringDesktop::Crypt::scCryptMask.end())
{
}

DataCrypt::~DataCrypt() = default;

void DataCrypt::Apply(std::string& bytes)
{
    if (mMask.empty())
        return;
    for (auto& byte : bytes)
    {
        byte = static_cast<char>(static_cast<std::uint8_t>(byte) ^ mMask[mPosition % mMask.size()]);
        ++mPosition;
    }
}

namespace QuellanMasteringDesktop
{
const std::string Crypt::scHeader(scMarker, sizeof(scMarker) - 1);
const std::string Crypt::scCryptMask(scMask, sizeof(scMask) - 1);

void Crypt::Encode(juce::OutputStream* stream, const juce::var& value)
{
    if (stream == nullptr)
        return;
    std::string text = juce::JSON::toString(value, false).toStdString();
    Encode(text);
    stream->write(text.data(), text.size());
}

void Crypt::Encode(std::string& text)
{
    DataCrypt scrambler;
    scrambler.Apply(text);
    text.insert(0, scHeader);
}

juce::var Crypt::Decode(juce::InputStream* stream)
{
    if (stream == nullptr)
        return {};
    const auto remaining = stream->getNumBytesRemaining();
    if (remaining > scMaxDecodedBytes)
        return {};

    // Read at most one byte past the cap: a stream of unknown length that
    // goes on is refused without being held in memory.
    juce::MemoryBlock block;
    stream->readIntoMemoryBlock(block, static_cast<ssize_t>(scMaxDecodedBytes + 1));
    if (static_cast<std::int64_t>(block.getSize()) > scMaxDecodedBytes)
        return {};

    // Scrambled bytes may be 0x00: every step below keeps explicit lengths.
    std::string text(static_cast<const char*>(block.getData()), block.getSize());
    Decode(text);
    CombineSurrogateEscapes(text);

    juce::var parsed;
    if (juce::JSON::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), parsed).failed())
        return {};
    return parsed;
}

void Crypt::Decode(std::string& text)
{
    if (text.size() < scHeader.size() || text.compare(0, scHeader.size(), scHeader) != 0)
        return;
    text.erase(0, scHeader.size());
    DataCrypt unscrambler;
    unscrambler.Apply(text);
}
} // namespace QuellanMasteringDesktop
