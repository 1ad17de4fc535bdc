#pragma once

// Sending a picked picture as the shared photo, kept beside the couple state rather than in the
// Photo page: picking a file moves the pointer out of the notch, which closes and destroys its
// pages while the conversion and upload still run. A page opened later reads the same working
// and failure state here, and the send goes on whatever happens to the page that started it.

#include <QObject>
#include <QString>

#include <memory>

namespace vm {

class AppState;

class PhotoSend : public QObject {
    Q_OBJECT

public:
    static constexpr double quality = 0.8; // JPEG quality of the shared photo

    // `state` must outlive this object; sends still running when it is destroyed stop there.
    explicit PhotoSend(AppState& state, QObject* parent = nullptr);
    ~PhotoSend() override;

    // A picked picture is being converted or sent.
    bool isWorking() const { return running_ > 0; }
    // The conversion or the send of the last picture to finish failed; cleared by the next pick.
    bool failed() const { return failed_; }

    // Converts the picture file at `path` into the shared JPEG and sends it through the couple
    // state. Returns at once: the conversion runs off the main thread, and a picture that
    // can't be read (or is too large to decode) ends as a failure without changing anything.
    void send(const QString& path);

signals:
    void workingChanged(bool working);
    void failedChanged(bool failed);
    // One send ended: true when the photo went out.
    void finished(bool sent);

private:
    void setFailed(bool failed);
    void finish(bool sent);

    AppState& state_;
    int running_ = 0; // a second pick may start while the first still runs
    bool failed_ = false;
    // The running sends are bound to this object and die with it, before the state.
    std::unique_ptr<QObject> tasks_;
};

} // namespace vm
