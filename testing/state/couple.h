#pragma once

// Paired couples for the tests, the benchmarks and the gallery: the pieces every one of them is
// built from (a quiet log, two stores paired with each other, a state's environment), and two
// paired couple states on one in-memory cloud, in virtual time, with fake live rooms.

#include "state/app_state.h"
#include "store/diagnostics.h"
#include "store/local_store.h"
#include "store/sealing.h"
#include "testing/mailbox/memory_mailbox.h"
#include "testing/platform/virtual_clock.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace vm::test {

// The invite code the fixtures' couples paired with.
QString pairingCode();

// A log on `clock` in `folder`'s "logs", kept out of the system log.
std::unique_ptr<Diagnostics> quietLog(const QTemporaryDir& folder, Clock& clock = Clock::system());

// Stores the pairing of `mine` with `partner`, who typed `partnerName`, in `role`. Both keys are
// made before it is stored, as after a real pairing.
void storePairing(const LocalStore& mine, const LocalStore& partner, const QString& partnerName, Pairing::Role role,
                  const QString& code = pairingCode());
// Both sides of one pairing: `inviter` and `joiner`, each knowing the other by the given name.
void pairStores(const LocalStore& inviter, const QString& inviterName, const LocalStore& joiner,
                const QString& joinerName, const QString& code = pairingCode());

// What a couple state over `store` and `mailbox` is built from: its photos in `folder`, its log,
// its clock. The live room is the environment's default; callers without one turn it off.
AppState::Environment stateEnvironment(const LocalStore& store, Mailbox* mailbox, const QTemporaryDir& folder,
                                       Diagnostics* log, Clock& clock = Clock::system());

class FakeRoom final : public LiveRoom {
public:
    void start(std::function<void()> check, std::function<void(const QString&)> note) override {
        ++starts;
        onCheck = std::move(check);
        onNote = std::move(note);
    }
    bool partnerHere() const override { return here; }
    void ring() override {
        if (here)
            ++rings;
    }
    bool dropConnection() override {
        if (!connected)
            return false;
        ++drops;
        return true;
    }

    bool here = false;
    bool connected = false;
    int rings = 0;
    int drops = 0;
    int starts = 0;
    std::function<void()> onCheck;
    std::function<void(const QString&)> onNote;
};

// One machine: its store, its account on the shared cloud, its photo folder and its log.
struct Side {
    Side(VirtualClock& clock, std::shared_ptr<MemoryCloud> cloud, QString name);

    // Builds the couple state; the live room is a FakeRoom kept in `room`.
    AppState::Created create(bool liveRoom = true);
    // The state create() built, none when it failed.
    std::unique_ptr<AppState> build(bool liveRoom = true) { return create(liveRoom).state; }
    // Log texts without their time and side.
    QStringList texts() const;
    // Whether some log text equals `text`.
    bool logged(const QString& text) const { return texts().contains(text); }
    int countLogged(const QString& prefix) const;
    const QList<Metric>& metrics() const { return diagnostics->pendingMetrics(); }

    VirtualClock& clock;
    QString name;
    LocalStore store;
    MemoryMailbox mailbox;
    QTemporaryDir folder;
    std::unique_ptr<Diagnostics> diagnostics;
    FakeRoom* room = nullptr;
    // How the built state decodes its kept photos; none: as the app does.
    std::function<QImage(const QByteArray&)> decodeKeptPhoto;
    QList<std::pair<qint64, QList<SentEmoji>>> arrived; // emojis handed to the effect
    int hiddenChanges = 0;
};

// Two sides paired with each other (a inviter, b joiner), their states built but not started.
struct Couple {
    explicit Couple(bool build = true);
    void buildStates();
    // The pair key both sides derive.
    SymmetricKey key() const;
    // Writes records into the cloud as b would, sealed with the pair key.
    void publishB(const Outbox& outbox);
    void publishB(const Receipts& receipts);
    void startBoth();
    // Lets seconds of virtual time pass.
    void advance(double seconds) { clock.advance(seconds); }

    VirtualClock clock;
    std::shared_ptr<MemoryCloud> cloud;
    Side a;
    Side b;
    std::unique_ptr<AppState> stateA;
    std::unique_ptr<AppState> stateB;
};

// A small valid JPEG of the given colour.
QByteArray jpegBytes(Qt::GlobalColor colour = Qt::red, int side = 8);

} // namespace vm::test
