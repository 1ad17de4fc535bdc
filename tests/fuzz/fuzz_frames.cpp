// Text frames from the live room ("here n", "ring") and from the push channel (JSON).

#include "mailbox/live_bell.h"
#include "platform/cloud_push.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (vm::LiveBell::hereCount(text) && !text.startsWith(QStringLiteral("here ")))
        std::abort();
    const vm::CloudPushChannel::Frame frame = vm::CloudPushChannel::parseFrame(text);
    if (frame.kind != vm::CloudPushChannel::Frame::Kind::push && !frame.subscriptionId.isEmpty())
        std::abort();
    return 0;
}
