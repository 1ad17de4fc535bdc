#pragma once

// Shared pieces of the mailbox tests: a private diagnostics log, ids and tokens, and a handle on
// a real velmarin-cloud per suite (on 127.0.0.1, a free port, test faults on).

#include "mailbox/cloud_store.h"
#include "store/diagnostics.h"
#include "cloud_process/cloud_process.h"
#include "support/run_task.h"
#include "testing/platform/virtual_clock.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace vm::test {

QString newOwnerId();   // an uppercase UUID
QString newCode();      // six symbols of the invite alphabet
QString newToken();     // 32 random bytes, unpadded base64url

// A log of its own (no file outside a temporary folder, nothing on stderr).
class TestLog {
public:
    TestLog();
    Diagnostics& diagnostics() { return *diagnostics_; }
    // The texts of the lines written so far (without time and side).
    QStringList texts() const;

private:
    QTemporaryDir folder_;
    std::unique_ptr<Diagnostics> diagnostics_;
};

// A service with test faults on, started by a suite's SetUpTestSuite (it dies with the object).
std::unique_ptr<CloudProcess> startService(QStringList extraArgs = {});

// POST /v1/test/faults with the given body.
void armFault(const QString& httpBase, const QJsonObject& fault);

// A free TCP port on 127.0.0.1 that nothing listens on.
quint16 deadPort();

} // namespace vm::test
