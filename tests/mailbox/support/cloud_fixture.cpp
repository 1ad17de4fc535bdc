/*
 * Builds the surroundings a mailbox test needs: random identities, a diagnostics log in a
 * temporary folder and a running service whose faults can be armed over HTTP. The service has to
 * be started first, because armFault posts to its HTTP base. A failed start or arming is reported
 * to GoogleTest instead of thrown, so the calling test carries on after it.
 */
#include "mailbox/support/cloud_fixture.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUuid>

#include <gtest/gtest.h>

namespace vm::test {

QString newOwnerId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString newCode() {
    // Thirty-two symbols: I, O, 0 and 1 are left out.
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString code;
    for (int i = 0; i < 6; ++i)
        code += alphabet[QRandomGenerator::global()->bounded(alphabet.size())];
    return code;
}

QString newToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    // Eight 32-bit words fill all 32 bytes, which start out uninitialised.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
    return CloudDatabase::tokenText(bytes);
}

TestLog::TestLog() {
    Diagnostics::Options options;
    options.logsFolder = folder_.path();
    options.systemLog = [](const QString&) {};
    diagnostics_ = std::make_unique<Diagnostics>(options);
}

QStringList TestLog::texts() const {
    QStringList texts;
    // Cuts at the first "] " only, so a later one inside the text stays.
    for (const QString& line : diagnostics_->lines())
        texts << line.mid(line.indexOf(QStringLiteral("] ")) + 2);
    return texts;
}

std::unique_ptr<CloudProcess> startService(QStringList extraArgs) {
    CloudProcess::Options options;
    options.extraArgs = QStringList{QStringLiteral("--test-faults")} + extraArgs;
    auto service = std::make_unique<CloudProcess>(options);
    if (!service->start())
        ADD_FAILURE() << service->errorText().toStdString();
    return service;
}

void armFault(const QString& httpBase, const QJsonObject& fault) {
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(httpBase + QStringLiteral("/v1/test/faults")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Declared after the manager, so the reply is deleted before it.
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(fault).toJson()));
    ASSERT_TRUE(pumpUntil([&] { return reply->isFinished(); }));
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << reply->readAll().toStdString();
}

quint16 deadPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort(); // closed again when `server` goes
}

} // namespace vm::test
