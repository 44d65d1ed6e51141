// Copying a file over a destination that is replaced whole.
#pragma once

#include <QString>

namespace platform {

// Copies the file over the destination, which is replaced whole (or left as
// it was when anything fails); what names the file in the reasons given
// (see AtomicFile). False with the reason.
bool CopyFileReplacing(const QString& source, const QString& destination, const QString& what,
                       QString* error);

}  // namespace platform
