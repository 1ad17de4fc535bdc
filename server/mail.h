#pragma once

#include "errors.h"
#include "json_text.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace vm::cloud {

struct InviteRequest {
    QString to;   // one plain address
    QString name; // the inviter's display name: body only, never a header
    QString code;
    QString lang; // en, fr, de
    bool beta = false;
};

// The invite a request body asks for, checked.
std::variant<InviteRequest, Error> parseInvite(const json::value* body);
bool isMailAddress(const QString& s);

// The whole RFC 5322 message of an invite, CRLF line ends.
QByteArray composeInvite(const InviteRequest& r, const QString& from, const QString& downloadUrl,
                         const QDateTime& now);

// Hands invite mails on: to an SMTP relay when one is set, else as files into the spool folder.
class Mailer : public QObject {
    Q_OBJECT
public:
    Mailer(QString spool, QString relay, QString from, QString downloadUrl, QObject* parent = nullptr);

    using Done = std::function<void(std::optional<Error>)>;
    void deliver(const InviteRequest& r, Done done);

private:
    std::optional<Error> spool(const QByteArray& message, const QString& code);
    void relay(const QString& to, const QByteArray& message, Done done);

    QString m_spool;
    QString m_relay;
    QString m_from;
    QString m_downloadUrl;
};

} // namespace vm::cloud
