#pragma once

// The one request to the invite mail service: POST /v1/invite asks it to mail the code to the
// partner. Only the request and the meaning of the answers are fixed: 200 sent; 429 too many
// (PairingError tooManyEmails); any other status, a non-HTTP answer, no answer or the 15 s
// timeout: not sent (PairingError emailNotSent; the transport's own error is dropped).

#include "platform/clock.h"
#include "platform/task.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace vm {

struct InviteMailRequest {
    QString to;   // the partner's address, trimmed
    QString name; // the inviter's name, trimmed
    QString code;
    QString lang; // "en", "fr" or "de"
    bool beta = false;

    // One compact JSON object of exactly these five members.
    QByteArray toJson() const;
    friend bool operator==(const InviteMailRequest&, const InviteMailRequest&) = default;
};

class InviteMailer {
public:
    virtual ~InviteMailer() = default;
    // Returns when the mail is sent; throws PairingError emailNotSent or tooManyEmails.
    virtual Task<void> send(InviteMailRequest request) = 0;
};

// The mailer over HTTP. The network access is injected (tests point it at the real service).
class HttpInviteMailer : public InviteMailer {
public:
    static constexpr double timeout = 15; // s

    HttpInviteMailer(QNetworkAccessManager& network, QUrl url, Clock& clock = Clock::system());
    // The address read again for every mail (the app's service address may change meanwhile).
    HttpInviteMailer(QNetworkAccessManager& network, std::function<QUrl()> url, Clock& clock = Clock::system());
    Task<void> send(InviteMailRequest request) override;

    // The outcome of an answer: nothing for 200, else the PairingError it means. A status of 0
    // stands for no HTTP answer at all.
    static void checkStatus(int status);

private:
    QNetworkAccessManager& network_;
    std::function<QUrl()> url_;
    Clock& clock_;
};

} // namespace vm
