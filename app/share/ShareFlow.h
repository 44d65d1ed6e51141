// Sharing a GIF: the description window, the write into a temporary GIF
// (through the save job), then either the offer to save a GIF of 5 MB or
// more elsewhere, or the post prepared for the sharing service of the
// pressed control, which goes out with the reply of its upload. Main thread
// only.
#pragma once

#include "app/QVRAppDelegateOutlets.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class GIFPreview;
class GIFSaveJob;
class QPlainTextEdit;
class QWidget;

// The description window and what a share shows its alerts and cover over:
// the delegate's outlets, referred to.
struct ShareWidgets {
    const QPointer<QWidget>& descWindow;
    const QPointer<QPlainTextEdit>& descTextView;
    AlertWidgets alerts;
};

class ShareFlow : public QObject {
    Q_OBJECT

public:
    // The widgets' outlets, save and preview outlive the flow.
    ShareFlow(const ShareWidgets& widgets, GIFSaveJob& save, GIFPreview& preview,
              QObject* parent = nullptr);

    void shareGIF(QObject* sender);
    void addDescAndSend();
    void cancelAddDesc();
    // The written temporary GIF: doSaveImageAs at 5,242,880 bytes or more,
    // else doShareImage.
    void shareWrittenGIF(const QString& path);
    void doSaveImageAs(const QString& path);
    void doShareImage(const QString& path);
    // The reply of the upload of a prepared post: a JSON object whose "id"
    // (a URL-safe token) names the uploaded GIF.
    void connectionDidReceiveData(const QByteArray& data);
    void connectionDidReceiveResponse(const QString& response);
    void connectionDidFailWithError(const QString& error);
    void connectionDidFinishLoading();

    // Whoever uploads a prepared post (the temporary GIF and the post text)
    // and later hands its reply to the connection handlers. Answers whether an
    // upload was started. Without one (this desktop has none), a prepared post
    // can never be sent and the cover is hidden at once.
    using PostUpload = std::function<bool(const QString& gifPath, const QString& postText)>;
    void setPostUpload(PostUpload upload) { m_postUpload = std::move(upload); }

    // The write to the path is a share's: its temporary name, reserved empty;
    // empty otherwise.
    QString reservationFor(const QString& path) const;

    static QString SharingServiceNameForTag(int64_t tag);
    static QString ShareLinkBaseKey() { return QStringLiteral("postvaneShareLinkBase"); }
    static QString DefaultShareLinkBase() { return QStringLiteral("http://www.postvane.com"); }

    int64_t postTag() const { return m_postTag; }
    void setPostTag(int64_t tag) { m_postTag = tag; }
    const QString& postGIFDesc() const { return m_postGIFDesc; }
    void setPostGIFDesc(const QString& desc) { m_postGIFDesc = desc; }
    const QImage& postGIFImage() const { return m_postGIFImage; }
    void setPostGIFImage(const QImage& image) { m_postGIFImage = image; }
    // The temporary GIF of the last share.
    const QString& sharePath() const { return m_sharePath; }

private:
    const ShareWidgets m_o;
    GIFSaveJob& m_save;
    GIFPreview& m_preview;
    int64_t m_postTag = -1;
    QString m_postGIFDesc;
    QImage m_postGIFImage;
    QString m_sharePath;
    PostUpload m_postUpload;
};
