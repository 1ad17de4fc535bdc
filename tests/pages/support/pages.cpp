/*
 * Pins the time zone for the whole test run and gives the tests local times and a sync of side a.
 */
#include "pages/support/pages.h"

#include <gtest/gtest.h>

namespace vm::test {

QTimeZone pagesZone() { return QTimeZone("Europe/Berlin"); }

Date local(const char* text) {
    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
    return instantOf(dt.date(), dt.time(), pagesZone());
}

void syncA(Couple& c) {
    spawn(c.stateA->runSync(SyncSource::ping));
    c.clock.runDue();
}

namespace {

class PinnedZone : public ::testing::Environment {
public:
    void SetUp() override { setCurrentTimeZone(pagesZone()); }
    void TearDown() override { setCurrentTimeZone(std::nullopt); }
};

// Registered while statics are set up, before the tests run; GoogleTest takes ownership of the
// environment and deletes it.
const auto* const pinned = ::testing::AddGlobalTestEnvironment(new PinnedZone);

} // namespace
} // namespace vm::test
