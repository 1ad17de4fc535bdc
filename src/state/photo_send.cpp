#include "state/photo_send.h"

#include "platform/off_thread.h"
#include "platform/task.h"
#include "state/app_state.h"
#include "store/photo_cache.h"

namespace vm {

PhotoSend::PhotoSend(AppState& state, QObject* parent)
    : QObject(parent), state_(state), tasks_(std::make_unique<QObject>()) {}

PhotoSend::~PhotoSend() {
    // Destroys parked sends while the state they use still exists.
    tasks_.reset();
}

void PhotoSend::setFailed(bool failed) {
    if (failed == failed_)
        return;
    failed_ = failed;
    emit failedChanged(failed);
}

void PhotoSend::send(const QString& path) {
    if (running_++ == 0)
        emit workingChanged(true);
    setFailed(false);
    auto work = [](PhotoSend* self, QString path) -> Task<void> {
        AppState& state = self->state_;
        // Decoding, scaling and encoding a large picture takes long: off the main thread.
        QByteArray jpeg;
        try {
            // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
            auto converting = offThread([path] { return PhotoCache::jpeg(path, quality); }, state.clock());
            jpeg = co_await converting;
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception&) {
            self->finish(false);
            co_return;
        }
        const bool sent = co_await state.sendPhoto(std::move(jpeg));
        self->finish(sent);
    };
    spawn(work(this, path), tasks_.get());
}

void PhotoSend::finish(bool sent) {
    // The last send to end decides the failure; working lasts while any send still runs, so a
    // page never offers a new pick as if nothing were on its way.
    setFailed(!sent);
    if (--running_ == 0)
        emit workingChanged(false);
    emit finished(sent);
}

} // namespace vm
