/*
 * Builds a CloudStore over a new CloudDatabase at the given address, with the account token read
 * from the store once, when the mailbox is made.
 */
#include "testing/mailbox/cloud_mailbox.h"

#include "platform/cloud_database.h"
#include "store/local_store.h"

#include <QUrl>

namespace vm::test {

std::unique_ptr<CloudStore> cloudMailbox(const QString& httpBase, const LocalStore& store, Diagnostics* log) {
    CloudDatabase::Options db;
    db.baseUrl = QUrl(httpBase);
    db.token = CloudDatabase::tokenText(store.accountToken());
    return std::make_unique<CloudStore>(std::make_shared<CloudDatabase>(db), 60, log);
}

} // namespace vm::test
