// The temporary GIF of a share: a new name in the temporary folder after the
// date and time, reserved by creating the file empty, and dropped again when
// no GIF reached it.
#pragma once

#include <QDateTime>
#include <QString>

// The temporary folder, "yyyy-MM-dd HH:mm:ss" and ".gif", with " 2", " 3" ...
// before ".gif" when that name is taken. The name is reserved by creating an
// empty file under it; empty when no file can be created there.
QString TemporaryGIFPath(const QDateTime& now);
// Removes a reserved name that is still an empty regular file.
void RemoveReservation(const QString& path);
