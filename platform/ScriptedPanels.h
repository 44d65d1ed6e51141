// A panel service that answers from a script instead of a person: a test
// queues the answers (paths, a button, a font, a colour, or cancel) in the
// order the questions will come, runs the code under test, and then reads
// what was asked. Answers of the wrong kind and questions left without an
// answer are noted in problems().
#pragma once

#include "platform/Panels.h"

#include <deque>
#include <vector>

namespace platform {

class ScriptedPanelService : public PanelService {
public:
    enum class Kind { OpenPanel, SavePanel, Alert, FontPanel, ColorPanel, Cancel };

    struct Request {
        Kind kind;
        OpenPanelRequest open;    // OpenPanel
        SavePanelRequest save;    // SavePanel
        AlertRequest alert;       // Alert
        QFont font;               // FontPanel: the font it started at
        QColor color;             // ColorPanel: the colour it was shown with
        QString colorPanelTitle;  // ColorPanel
    };

    // Answers, used in the order queued.
    void answerOpenPanel(const QStringList& paths);
    void answerSavePanel(const QString& path);
    void answerAlert(const QString& buttonText);
    void answerAlert(int buttonIndex);
    void answerFontPanel(const QFont& font);
    void answerColorPanel(const QColor& color);
    // Cancels the next question: a panel gives nothing, an alert its "Cancel"
    // button (else its last one), the font and colour panels choose nothing.
    void answerCancel();
    size_t pendingAnswers() const { return m_answers.size(); }

    const std::vector<Request>& requests() const { return m_requests; }
    const QStringList& problems() const { return m_problems; }

    // The colour panel as last prepared.
    QColor colorPanelColor() const { return m_colorPanelColor; }
    QString colorPanelTitle() const { return m_colorPanelTitle; }
    // The user picking in a panel that stays open: sends the choice where the
    // panel was last told to send it.
    void userChoosesFont(const QFont& font);
    void userChoosesColor(const QColor& color);

    void orderFrontFontPanel(const QFont& font,
                             std::function<void(const QFont&)> changeFont) override;
    void setColorPanel(const QColor& color, const QString& title,
                       std::function<void(const QColor&)> changeColor) override;
    void orderFrontColorPanel() override;

protected:
    std::optional<QStringList> openPanel(const OpenPanelRequest& request) override;
    std::optional<QString> savePanel(const SavePanelRequest& request) override;
    int alert(const AlertRequest& request) override;

private:
    struct Answer {
        Kind kind;
        QStringList paths;
        QString button;
        int buttonIndex = -1;
        QFont font;
        QColor color;
    };
    // The next answer when it is of the kind (or a cancel); nothing otherwise.
    std::optional<Answer> take(Kind kind, bool required);

    std::deque<Answer> m_answers;
    std::vector<Request> m_requests;
    QStringList m_problems;
    QColor m_colorPanelColor;
    QString m_colorPanelTitle;
    std::function<void(const QFont&)> m_changeFont;
    std::function<void(const QColor&)> m_changeColor;
};

}  // namespace platform
