#pragma once

// The cloud mailbox of one install on a real velmarin-cloud (a test's or a benchmark's own, on
// loopback), for the fixtures that go through the service rather than the in-memory cloud.

#include "mailbox/cloud_store.h"

#include <QString>

#include <memory>

namespace vm::test {

// A mailbox on the service at `httpBase` that speaks as `store`'s account; its busy and
// subscription lines go to `log`.
std::unique_ptr<CloudStore> cloudMailbox(const QString& httpBase, const LocalStore& store, Diagnostics* log);

} // namespace vm::test
