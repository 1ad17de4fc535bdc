/*
 * Posts one invite as JSON to the mail service and turns the outcome into a plain return or a
 * PairingError. send is a coroutine: it asks url_ for the address, posts, starts a deadline on the
 * clock and suspends until the reply finishes by answer, failure or abort. The outcome is reduced
 * to one status number, and checkStatus decides what that means. The network access and the clock
 * are held by reference and must outlive the mailer.
 */
#include "onboarding/model/invite_mail.h"

#include "pairing/pairing_records.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace vm {

QByteArray InviteMailRequest::toJson() const {
    const QJsonObject json{{QStringLiteral("to"), to},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("code"), code},
                           {QStringLiteral("lang"), lang},
                           {QStringLiteral("beta"), beta}};
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

HttpInviteMailer::HttpInviteMailer(QNetworkAccessManager& network, QUrl url, Clock& clock)
    : HttpInviteMailer(network, [url = std::move(url)] { return url; }, clock) {}

HttpInviteMailer::HttpInviteMailer(QNetworkAccessManager& network, std::function<QUrl()> url, Clock& clock)
    : network_(network), url_(std::move(url)), clock_(clock) {}

void HttpInviteMailer::checkStatus(int status) {
    // Exactly 200 counts as sent: a 202 or 204 throws emailNotSent as well.
    if (status == 200)
        return;
    throw PairingError(status == 429 ? PairingError::tooManyEmails : PairingError::emailNotSent);
}

Task<void> HttpInviteMailer::send(InviteMailRequest request) {
    const QUrl url = url_();
    QNetworkRequest http(url);
    http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A redirect is not followed, so a 302 arrives as the status and ends as emailNotSent.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A proxy from the environment must never see loopback traffic.
    const QString host = url.host();
    const bool loopback = host == u"localhost" || QHostAddress(host).isLoopback();
    network_.setProxy(loopback ? QNetworkProxy(QNetworkProxy::NoProxy) : QNetworkProxy(QNetworkProxy::DefaultProxy));

    const QByteArray body = request.toJson();
    // The reply goes later (it may still be delivering its signals); the deadline dies with
    // this frame, also when the task is destroyed where it waits.
    struct Deadline {
        Clock& clock;
        Clock::TimerId id = 0;
        bool passed = false;
        ~Deadline() { clock.cancel(id); }
    };
    const auto later = [](QNetworkReply* r) { r->deleteLater(); };
    std::unique_ptr<QNetworkReply, decltype(later)> reply(network_.post(http, body), later);
    // Declared after reply and so destroyed before it: the timer is cancelled before the reply is
    // handed to deleteLater.
    Deadline deadline{clock_};
    deadline.id = clock_.schedule(timeout, Clock::Kind::Continuous,
                                  [&deadline, r = QPointer<QNetworkReply>(reply.get())] {
                                      deadline.id = 0;
                                      // Set before the abort, which can emit finished at once and
                                      // let the coroutine go on to read this flag.
                                      deadline.passed = true;
                                      if (r && !r->isFinished())
                                          r->abort();
                                  });
    co_await finished(reply.get(), clock_);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No answer (transport failure, the timeout) or no HTTP answer: not sent.
    checkStatus(deadline.passed || !status.isValid() ? 0 : status.toInt());
}

} // namespace vm
