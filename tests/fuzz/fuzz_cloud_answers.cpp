// The client's reading of velmarin-cloud's answers: a record, a batch of results, a query page.
// Malformed parts fail with CloudError and nothing else.

#include "platform/cloud_database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

namespace {

void readRecord(const QJsonValue& value) {
    try {
        (void)vm::recordFromJson(value.toObject());
    } catch (const vm::CloudError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QJsonObject answer =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))).object();
    readRecord(answer[u"record"]);
    for (const QJsonValue& entry : answer[u"results"].toArray())
        readRecord(entry.toObject()[u"record"]);
    for (const QJsonValue& record : answer[u"records"].toArray())
        readRecord(record);
    return 0;
}
