/*
 * Fills in the mailbox error's domain and fixed text; only the code varies.
 */
#include "mailbox/mailbox.h"

namespace vm {

MailboxError::MailboxError(Code code)
    : Error(QString::fromLatin1(domainName), code,
            QStringLiteral("a record of that name already exists")) {}

} // namespace vm
