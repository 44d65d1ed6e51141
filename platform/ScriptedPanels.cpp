// Scripted answers to the application's panels and alerts.
#include "platform/ScriptedPanels.h"

namespace platform {

namespace {

// These names appear in the problems recorded when asks and queued answers do not match.
const char* KindName(ScriptedPanelService::Kind kind) {
    switch (kind) {
    case ScriptedPanelService::Kind::OpenPanel:
        return "open panel";
    case ScriptedPanelService::Kind::SavePanel:
        return "save panel";
    case ScriptedPanelService::Kind::Alert:
        return "alert";
    case ScriptedPanelService::Kind::FontPanel:
        return "font panel";
    case ScriptedPanelService::Kind::ColorPanel:
        return "colour panel";
    case ScriptedPanelService::Kind::Cancel:
        return "cancel";
    }
    return "?";
}

}  // namespace

void ScriptedPanelService::answerOpenPanel(const QStringList& paths) {
    // Answers are consumed in the order queued. The fields are the kind, paths, button text,
    // button index (-1: none), font and colour.
    m_answers.push_back({Kind::OpenPanel, paths, {}, -1, {}, {}});
}
void ScriptedPanelService::answerSavePanel(const QString& path) {
    // A save answer is kept as a one-element path list.
    m_answers.push_back({Kind::SavePanel, QStringList{path}, {}, -1, {}, {}});
}
void ScriptedPanelService::answerAlert(const QString& buttonText) {
    m_answers.push_back({Kind::Alert, {}, buttonText, -1, {}, {}});
}
void ScriptedPanelService::answerAlert(int buttonIndex) {
    m_answers.push_back({Kind::Alert, {}, {}, buttonIndex, {}, {}});
}
void ScriptedPanelService::answerFontPanel(const QFont& font) {
    m_answers.push_back({Kind::FontPanel, {}, {}, -1, font, {}});
}
void ScriptedPanelService::answerColorPanel(const QColor& color) {
    m_answers.push_back({Kind::ColorPanel, {}, {}, -1, {}, color});
}
void ScriptedPanelService::answerCancel() {
    m_answers.push_back({Kind::Cancel, {}, {}, -1, {}, {}});
}

// A queued Cancel matches an ask of any kind. For a required ask (the modal panels), an empty
// queue or a mismatched answer is recorded as a problem; the mismatch is dropped and treated as a
// cancel. Example: with [alert "OK"] queued, an open panel ask records "open panel asked, but the
// next answer is for the alert" and is cancelled.
std::optional<ScriptedPanelService::Answer> ScriptedPanelService::take(Kind kind, bool required) {
    if (m_answers.empty()) {
        if (required)
            m_problems << QStringLiteral("%1 asked with no answer queued").arg(KindName(kind));
        return std::nullopt;
    }
    const Answer next = m_answers.front();
    if (next.kind == kind || next.kind == Kind::Cancel) {
        m_answers.pop_front();
        return next;
    }
    if (!required) return std::nullopt;  // a panel left open; the answer waits
    m_answers.pop_front();
    m_problems << QStringLiteral("%1 asked, but the next answer is for the %2")
                      .arg(KindName(kind), KindName(next.kind));
    return Answer{Kind::Cancel, {}, {}, -1, {}, {}};
}

std::optional<QStringList> ScriptedPanelService::openPanel(const OpenPanelRequest& request) {
    // Every ask is recorded before it is answered, even one that ends up without an answer.
    Request asked{Kind::OpenPanel, request, {}, {}, {}, {}, {}};
    m_requests.push_back(asked);
    const std::optional<Answer> answer = take(Kind::OpenPanel, true);
    if (!answer || answer->kind == Kind::Cancel) return std::nullopt;
    return answer->paths;
}

std::optional<QString> ScriptedPanelService::savePanel(const SavePanelRequest& request) {
    Request asked{Kind::SavePanel, {}, request, {}, {}, {}, {}};
    m_requests.push_back(asked);
    const std::optional<Answer> answer = take(Kind::SavePanel, true);
    if (!answer || answer->kind == Kind::Cancel) return std::nullopt;
    // value(0) gives an empty path for an empty list, which runSavePanel treats as a cancel.
    return answer->paths.value(0);
}

int ScriptedPanelService::alert(const AlertRequest& request) {
    Request asked{Kind::Alert, {}, {}, request, {}, {}, {}};
    m_requests.push_back(asked);
    const int last = static_cast<int>(request.buttons.size()) - 1;
    // Only an exact "Cancel" label counts here.
    const int cancel = static_cast<int>(request.buttons.indexOf(QStringLiteral("Cancel")));
    // Example: {"Save", "Cancel", "Don't Save"} is dismissed with 1, and {"OK"} with 0.
    const int dismissed = cancel >= 0 ? cancel : last;
    const std::optional<Answer> answer = take(Kind::Alert, true);
    if (!answer) return 0;  // unanswered: the default button, noted as a problem
    if (answer->kind == Kind::Cancel) return dismissed;
    // An index answer has to fall within the buttons. One past the end is recorded as a problem
    // and dismisses the alert.
    if (answer->buttonIndex >= 0) {
        if (answer->buttonIndex <= last) return answer->buttonIndex;
        m_problems << QStringLiteral("alert has no button %1").arg(answer->buttonIndex);
        return dismissed;
    }
    // Otherwise the answer names a button by its exact text.
    const int index = static_cast<int>(request.buttons.indexOf(answer->button));
    if (index >= 0) return index;
    m_problems << QStringLiteral("alert has no button \"%1\" (it has: %2)")
                      .arg(answer->button, request.buttons.join(QStringLiteral(", ")));
    return dismissed;
}

void ScriptedPanelService::orderFrontFontPanel(const QFont& font,
                                               std::function<void(const QFont&)> changeFont) {
    m_requests.push_back(Request{Kind::FontPanel, {}, {}, {}, font, {}, {}});
    m_changeFont = std::move(changeFont);
    // A queued font answer is applied at once, as if the user had picked it. Any other answer
    // stays queued, and a queued Cancel is consumed without effect.
    const std::optional<Answer> answer = take(Kind::FontPanel, false);
    if (answer && answer->kind == Kind::FontPanel) userChoosesFont(answer->font);
}

void ScriptedPanelService::setColorPanel(const QColor& color, const QString& title,
                                         std::function<void(const QColor&)> changeColor) {
    // Preparing the colour panel records no request; only showing it does, with the colour and
    // title stored here.
    m_colorPanelColor = color;
    m_colorPanelTitle = title;
    m_changeColor = std::move(changeColor);
}

void ScriptedPanelService::orderFrontColorPanel() {
    m_requests.push_back(
        Request{Kind::ColorPanel, {}, {}, {}, {}, m_colorPanelColor, m_colorPanelTitle});
    const std::optional<Answer> answer = take(Kind::ColorPanel, false);
    if (answer && answer->kind == Kind::ColorPanel) userChoosesColor(answer->color);
}

void ScriptedPanelService::userChoosesFont(const QFont& font) {
    if (m_changeFont) m_changeFont(font);
}

void ScriptedPanelService::userChoosesColor(const QColor& color) {
    // The stored colour follows the user's pick, so the next showing of the panel records it.
    m_colorPanelColor = color;
    if (m_changeColor) m_changeColor(color);
}

}  // namespace platform
