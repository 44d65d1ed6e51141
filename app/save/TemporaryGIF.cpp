// Reserving and dropping the temporary GIF names of shares.
#include "app/save/TemporaryGIF.h"

#include "platform/Dates.h"
#include "platform/Workspace.h"

#include <QFile>
#include <QFileInfo>

QString TemporaryGIFPath(const QDateTime& now) {
    const QString base = platform::TemporaryDirectory() +
                         platform::StringFromDate(now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (int n = 1; n <= 9999; ++n) {
        const QString path =
            n == 1 ? base + QStringLiteral(".gif") : base + QStringLiteral(" %1.gif").arg(n);
        QFile file(path);
        // Created here and now, so no other share (of this program or another)
        // can have it; never through a link someone left there.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return path;
        }
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink()) break;  // the folder takes no file
    }
    return QString();
}

void RemoveReservation(const QString& path) {
    if (path.isEmpty()) return;
    const QFileInfo file(path);
    if (file.isFile() && !file.isSymLink() && file.size() == 0) QFile::remove(path);
}
