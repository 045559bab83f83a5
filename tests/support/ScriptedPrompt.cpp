/*
 * Replaces the program's Prompt for the object's lifetime and answers from a first-in, first-out
 * queue. Construction installs it and destruction puts the former one back, so nested instances
 * must end in reverse order. Each show() logs its request before it uses up one answer.
 */
#include "ScriptedPrompt.h"

#include <QTest>

namespace lumaro::test {

ScriptedPrompt::ScriptedPrompt()
{
    m_previous = Prompt::install(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    Prompt::install(m_previous);
}

ScriptedPrompt& ScriptedPrompt::answer(Button button, const QString& expectText)
{
    m_queue.enqueue({Answer{button, {}}, expectText});
    return *this;
}

ScriptedPrompt& ScriptedPrompt::answerText(const QString& text, const QString& expectText)
{
    m_queue.enqueue({Answer{Button::Ok, text}, expectText});
    return *this;
}

Prompt::Answer ScriptedPrompt::show(const Request& request)
{
    m_shown << request;
    if (m_queue.isEmpty()) {
        const QByteArray what = ("unexpected prompt \"" + request.title + "\": " + request.text).toUtf8();
        QTest::qFail(what.constData(), __FILE__, __LINE__);
        return Answer{request.buttons.testFlag(Button::No) ? Button::No : Button::Cancel, {}};
    }
    const Scripted next = m_queue.dequeue();
    // qFail() records the failure and by default returns, so a prompt with the wrong text still
    // gets its scripted answer.
    if (!next.expectText.isEmpty() && !request.text.contains(next.expectText)) {
        const QByteArray what = ("prompt \"" + request.text + "\" does not contain \"" + next.expectText + "\"").toUtf8();
        QTest::qFail(what.constData(), __FILE__, __LINE__);
    }
    return next.answer;
}

void ScriptedPrompt::clear()
{
    m_queue.clear();
    m_shown.clear();
}

} // namespace lumaro::test
