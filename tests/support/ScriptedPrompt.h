#pragma once

#include "core/Prompt.h"

#include <QList>
#include <QQueue>

namespace lumaro::test {

// A Prompt for tests: answers come from a queue, everything shown is logged.
// A prompt with no queued answer fails the running test at once (and answers
// Cancel/No so the code under test unwinds) instead of waiting for a user.
class ScriptedPrompt : public Prompt
{
public:
    ScriptedPrompt();
    ~ScriptedPrompt() override;

    // Queue an answer; when `expectText` is given the prompt's text must contain it.
    ScriptedPrompt& answer(Button button, const QString& expectText = {});
    ScriptedPrompt& answerText(const QString& text, const QString& expectText = {});
    ScriptedPrompt& ok(const QString& expectText = {}) { return answer(Button::Ok, expectText); }
    ScriptedPrompt& yes(const QString& expectText = {}) { return answer(Button::Yes, expectText); }
    ScriptedPrompt& no(const QString& expectText = {}) { return answer(Button::No, expectText); }
    ScriptedPrompt& file(const QString& path) { return answerText(path); }

    Answer show(const Request& request) override;

    const QList<Request>& shown() const { return m_shown; }
    Request last() const { return m_shown.isEmpty() ? Request{} : m_shown.last(); }
    int pending() const { return int(m_queue.size()); }
    void clear();

private:
    struct Scripted
    {
        Answer answer;
        QString expectText;
    };
    QQueue<Scripted> m_queue;
    QList<Request> m_shown;
    Prompt* m_previous = nullptr;
};

} // namespace lumaro::test
