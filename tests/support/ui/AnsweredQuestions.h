#pragma once

// The command targets' questions answered by the test instead of a user at
// an alert window: each is recorded, and answered from a list in order.
#include "ui/commands/Questions.h"

#include <optional>
#include <vector>

namespace QuellanTest
{
class AnsweredQuestions : public QuellanMasteringDesktop::Questions
{
public:
    // An answer: OK or Cancel, and for a text question the text OK returns
    // (the initial text when none is given).
    struct Answer
    {
        bool ok = true;
        std::optional<juce::String> text;
    };
    static Answer Ok(std::optional<juce::String> text = std::nullopt) { return {true, std::move(text)}; }
    static Answer Cancel() { return {false, std::nullopt}; }

    enum class Kind
    {
        okCancel,
        text,
        message
    };
    struct Asked
    {
        Kind kind;
        juce::String title;
        juce::String message;
        juce::String initialText; // of a text question
        int maxLength = 0;        // of a text question
    };

    explicit AnsweredQuestions(std::vector<Answer> answers = {}) : mAnswers(std::move(answers)) {}

    // More answers after those not used yet.
    void Then(std::vector<Answer> answers) { mAnswers.insert(mAnswers.end(), answers.begin(), answers.end()); }

    bool AskOkCancel(const juce::String& title, const juce::String& message) override
    {
        asked.push_back({Kind::okCancel, title, message, {}, 0});
        return Next().ok;
    }
    std::optional<juce::String> AskForText(const juce::String& title, const juce::String& message,
                                           const juce::String& initialText, int maxLength) override
    {
        asked.push_back({Kind::text, title, message, initialText, maxLength});
        const auto answer = Next();
        if (!answer.ok)
            return std::nullopt;
        // As the alert's editor takes no more than maxLength characters.
        return answer.text.value_or(initialText).substring(0, maxLength);
    }
    void Tell(const juce::String& title, const juce::String& message) override
    {
        asked.push_back({Kind::message, title, message, {}, 0});
        Next();
    }

    // Questions asked with no answer left were cancelled (and a message
    // acknowledged): a loop that asks again ends.
    size_t Unanswered() const noexcept { return mUnanswered; }

    std::vector<Asked> asked;

private:
    Answer Next()
    {
        if (mNext < mAnswers.size())
            return mAnswers[mNext++];
        ++mUnanswered;
        return Cancel();
    }

    std::vector<Answer> mAnswers;
    size_t mNext = 0;
    size_t mUnanswered = 0;
};
} // namespace QuellanTest
