// The diagnostic test GIF.
#include "app/gif/GIFDump.h"

#include "FileDecoder.h"
#include "MediaFormat.h"
#include "app/gif/GIFWriter.h"
#include "platform/AtomicFile.h"
#include "platform/Images.h"
#include "platform/SystemLog.h"

#include <wand/MagickWand.h>

#include <QFile>
#include <QImage>

#include <vector>

void WriteTestGIF(CFileDecoder& decoder, const QString& folder) {
    constexpr int kSide = 48;
    SVideoFormat format = PackedRGB24Format(kSide, kSide);
    // The decoder delivers 48 x 48 packed RGB, stretched to fit, into the buffer below.
    decoder.SetOutputFormat(&format, nullptr, AM_STRETCH);
    // The only seek; every read after it takes the next frame in order.
    decoder.Seek(10.0);

    GIFImageList list(kSide, kSide);
    MagickWand* wand = list.wand();
    if (wand == nullptr) return;
    // Failures here are only logged, and the GIF is still written.
    if (MagickSetOption(wand, "delay", "10") == MagickFalse)
        platform::SystemLog("SetOption %.0f 0", 10.0);
    if (MagickSetImageDispose(wand, PreviousDispose) == MagickFalse)
        platform::SystemLog("SetDispose Previous 0");
    // Clears any exception left by the two calls above.
    MagickClearException(wand);

    // A read that fails leaves the picture before it (black at first).
    std::vector<uint8_t> buffer(static_cast<size_t>(kSide) * kSide * 3, 0);
    for (int i = 0; i < 10000; ++i) {
        SFrameInfo frameInfo{};
        frameInfo.sVideo.enumColorFormat = -1;
        frameInfo.sAudio.enumSampleFormat = -1;
        decoder.ReadFrame(buffer.data(), nullptr, &frameInfo);
        platform::SystemLog(
            "%s", QFile::encodeName(folder + QStringLiteral("/%1.png").arg(i)).constData());
        // Only i = 0, 100, ..., 9900 are added, 100 frames in all.
        if (i % 100 != 0) continue;
        const QImage image = platform::ImageFromRGB24Buffer(buffer.data(), kSide, kSide);
        QString error;
        // A frame that cannot be added is logged and skipped, and the loop goes on.
        if (list.addPNG(EncodeGIFFramePNG(image, GIFEncoding::Palette), 10, 2, &error))
            platform::SystemLog("+ d %d n %d %d,OK", 10, 2, i);
        else
            platform::SystemLog("%s", error.toUtf8().constData());
    }
    const QString path = folder + QStringLiteral("/test.gif");
    platform::AtomicFile file(path, QStringLiteral("GIF"));
    QString error;
    // Stops at the first failing step of open, write or commit and logs that step's error.
    if (!file.open(&error) || !list.write(file.file(), &error) || !file.commit(&error)) {
        platform::SystemLog("%s", error.toUtf8().constData());
        return;
    }
    platform::SystemLog("w > %s", QFile::encodeName(path).constData());
}
