/*
 * Drives the service with several account tokens and checks which of them may write a given
 * record. A first save ties an owner id or a record name to its account, so the tests seed records
 * first and then try to write over them from another token. Refusals are told apart by status and
 * code: 403 with 10 for someone else's record or id, 409 with 14 for a taken name, 404 with 11 for
 * a pairing record whose invite is absent. Later steps depend on what earlier ones stored, so the
 * tables must run in their written order.
 */
#include "support/cloud_fixture.h"
#include <QCryptographicHash>

namespace vm::test {
namespace {

class Ownership : public CloudTest {};

// Alice and Bob each claim an id by saving an outbox; Bob's attempts below then touch Alice's id
// by record name, by the ownerId field, or by a plain name she already holds.
TEST_F(Ownership, OwnerIdsAndRecordsBelongToTheirFirstAccount) {
    const QByteArray alice = newToken(), bob = newToken();
    const QString a = newOwnerId(), b = newOwnerId();
    ASSERT_EQ(save(alice, "Outbox", "outbox-" + a, owner(a)).status, 200);
    ASSERT_EQ(save(bob, "Outbox", "outbox-" + b, owner(b)).status, 200);
    ASSERT_EQ(save(alice, "Note", "plain-1", {}).status, 200);

    // The name "m-1" holds no owner id, so only the ownerId field links this metric to Alice and
    // can cause the 403.
    QJsonObject metricOfA = owner(a);
    metricOfA.insert("kind", typed("string", "cloud"));
    struct Case {
        const char* what;
        QString type;
        QString name;
        QJsonObject fields;
        bool createOnly;
        int status;
        int code;
    };
    // The last two rows hit the same record: a plain overwrite meets the ownership rule (403),
    // while create-only reports the taken name (409), even to an account that does not own it.
    const Case cases[] = {
        {"overwrite another's outbox", "Outbox", "outbox-" + a, owner(a), false, 403, 10},
        {"receipts under another's id", "Outbox", "receipts-" + a, owner(a + ".receipts"), false, 403, 10},
        {"photo under another's id", "Photo", "photo-" + a, owner(a), false, 403, 10},
        {"diagnostics of another's id", "Diag", "diag-" + a, {{"text", typed("string", "x")}}, false, 403, 10},
        {"metric of another's id", "Metric", "m-1", metricOfA, false, 403, 10},
        {"plain record with another's ownerId", "Note", "plain-2", owner(a), false, 403, 10},
        {"overwrite another's plain record", "Note", "plain-1", {}, false, 403, 10},
        {"create-only on another's plain record", "Note", "plain-1", {}, true, 409, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply r = save(bob, c.type, c.name, c.fields, c.createOnly);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        EXPECT_EQ(r.code(), c.code);
    }
    // Nothing of that reached the store; Alice still writes her own, Bob reads it.
    EXPECT_EQ(fetch(alice, "receipts-" + a).status, 404);
    // A refused save must not leave a record behind; Alice's saves below then show that Bob's
    // attempts did not take those names either.
    EXPECT_EQ(fetch(alice, "plain-2").status, 404);
    EXPECT_EQ(save(alice, "Outbox", "receipts-" + a, owner(a + ".receipts")).status, 200);
    EXPECT_EQ(save(alice, "Metric", "m-1", metricOfA).status, 200);
    EXPECT_EQ(fetch(bob, "receipts-" + a).status, 200);
}

// One account's records share a creator value, whatever their type, and another account's differ.
// The value must not give away the token behind it.
TEST_F(Ownership, RecordsNameTheirCreatorOpaquely) {
    const QByteArray alice = newToken(), bob = newToken();
    const QString a = newOwnerId(), b = newOwnerId();
    ASSERT_EQ(save(alice, "Outbox", "outbox-" + a, owner(a)).status, 200);
    ASSERT_EQ(save(alice, "Note", "plain-a", {}).status, 200);
    ASSERT_EQ(save(bob, "Outbox", "outbox-" + b, owner(b)).status, 200);
    // Reads as Bob, so for Alice's records this is what a different account sees. A missing record
    // gives an empty string, which the length check on the first result catches.
    const auto creator = [&](const QString& name) {
        return fetch(bob, name).json.value("record").toObject().value("creator").toString();
    };
    const QString ofA = creator("outbox-" + a);
    EXPECT_EQ(ofA.size(), 32);
    EXPECT_EQ(creator("plain-a"), ofA);
    EXPECT_NE(creator("outbox-" + b), ofA);
    // Looks for the first 16 hex digits of the token's SHA-256 anywhere in the value, so a
    // shortened hash with a prefix would be caught as well.
    EXPECT_FALSE(ofA.contains(QCryptographicHash::hash(alice, QCryptographicHash::Sha256).toHex().left(16)));
}

// The pairing handshake: who may write which record, each once.
TEST_F(Ownership, PairingRecordsFollowTheHandshakeRules) {
    const QByteArray inviter = newToken(), joiner = newToken(), stranger = newToken();
    const QString i = newOwnerId(), j = newOwnerId(), s = newOwnerId();
    const QString code = "K7MPQ2";
    // The key is 32 raw bytes, sent as Base64 like other "bytes" fields.
    const auto invite = [&](const QString& inviterId) {
        return QJsonObject{{"inviterId", typed("string", inviterId)},
                           {"inviterName", typed("string", "Ana")},
                           {"inviterKey", typed("bytes", QString::fromLatin1(QByteArray(32, 'k').toBase64()))}};
    };
    const auto join = [&](const QString& joinerId) {
        return QJsonObject{{"joinerId", typed("string", joinerId)},
                           {"joinerName", typed("string", "Ben")},
                           {"joinerKey", typed("bytes", QString::fromLatin1(QByteArray(32, 'j').toBase64()))}};
    };
    const QJsonObject approveJ{{"joinerId", typed("string", j)}};
    const QJsonObject declineCode{{"code", typed("string", code)}};
    // A code of 0 marks a step that must succeed; the loop then checks only its status.
    struct Step {
        const char* what;
        QByteArray who;
        QString type;
        QString name;
        QJsonObject fields;
        bool createOnly;
        int status;
        int code;
    };
    // One running story, in which a row's result depends on the rows above. The same join gives
    // 404 before the invite and 200 after it, then 409 when repeated. The invite naming j comes
    // after that join, when j already belongs to the joiner, and so gets 403. Only the inviter's
    // account can approve or decline here, and a decline carries the declined id at the end of its
    // name.
    const Step steps[] = {
        {"join before the invite exists", joiner, "Join", "join-" + code + "-0", join(j), true, 404, 11},
        {"approval before the invite exists", inviter, "Approval", "approval-" + code, approveJ, true, 404, 11},
        {"invite", inviter, "Invite", "invite-" + code, invite(i), true, 200, 0},
        {"invite again by someone else", stranger, "Invite", "invite-" + code, invite(s), true, 409, 14},
        {"invite overwritten by its creator", inviter, "Invite", "invite-" + code, invite(i), false, 409, 14},
        {"join", joiner, "Join", "join-" + code + "-0", join(j), true, 200, 0},
        {"invite naming the joiner's id", inviter, "Invite", "invite-ABCDEF", invite(j), true, 403, 10},
        {"same slot again", joiner, "Join", "join-" + code + "-0", join(j), true, 409, 14},
        {"join in the joiner's name", stranger, "Join", "join-" + code + "-1", join(j), true, 403, 10},
        {"stranger joins in its own name", stranger, "Join", "join-" + code + "-1", join(s), true, 200, 0},
        {"joiner approves itself", joiner, "Approval", "approval-" + code, approveJ, true, 403, 10},
        {"stranger declines the joiner", stranger, "Decline", "decline-" + code + "-" + j, declineCode, true, 403, 10},
        {"inviter declines the stranger", inviter, "Decline", "decline-" + code + "-" + s, declineCode, true, 200, 0},
        {"decline again", inviter, "Decline", "decline-" + code + "-" + s, declineCode, true, 409, 14},
        {"inviter approves the joiner", inviter, "Approval", "approval-" + code, approveJ, true, 200, 0},
        {"second approval", inviter, "Approval", "approval-" + code, {{"joinerId", typed("string", s)}}, true, 409, 14},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        const HttpReply r = save(st.who, st.type, st.name, st.fields, st.createOnly);
        EXPECT_EQ(r.status, st.status) << r.body.toStdString();
        if (st.code) {
            EXPECT_EQ(r.code(), st.code);
        }
    }
    // The second approval named s, so reading j here proves that the first one was kept. The
    // stranger can read it although it may not write it.
    EXPECT_EQ(fetch(stranger, "approval-" + code).json["record"].toObject()["fields"].toObject()["joinerId"]
                  .toObject()["value"].toString(), j);
}

} // namespace
} // namespace vm::test
