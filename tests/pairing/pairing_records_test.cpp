/*
 * Sends pairing records through their JSON form and back, and pins the parts of that form that
 * stored or exchanged data relies on. The tests compare whole records after decoding, look for
 * exact fragments of the encoded text, and feed the decoders incomplete or malformed input, which
 * must give no record instead of a partly filled one. A last table fixes the wording shown for the
 * pairing errors.
 */
#include "pairing/pairing_records.h"

#include <gtest/gtest.h>

using namespace vm;

namespace {

// 32 copies of one byte, so records built with different fills cannot pass by mixing up their
// keys.
QByteArray key(char fill) {
    return QByteArray(32, fill);
}

} // namespace

TEST(PairingRecords, RoundTripWithBase64Keys) {
    const Pairing pairing{QStringLiteral("6F1C2B34-9A0E-4C5D-8E7F-0123456789AB"),
                          QStringLiteral("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9"),
                          QStringLiteral("Noa"),
                          QStringLiteral("K7P2QX"),
                          Pairing::Role::joiner,
                          key('\x01')};
    const QByteArray json = pairing.toJson();
    // The fragment is matched literally, so a space after the colon or a key written in another
    // encoding would fail here.
    EXPECT_TRUE(json.contains(R"("partnerKey":")" + key('\x01').toBase64() + '"')) << json.constData();
    EXPECT_TRUE(json.contains(R"("role":"joiner")"));
    EXPECT_EQ(Pairing::fromJson(json), pairing);

    const Invite invite{QStringLiteral("me"), QStringLiteral("Ari"), key('\xff'), Date{12.5}};
    // Bytes of 0xff encode to a run of slashes, so this also fails if the writer escapes a slash
    // or uses the URL-safe alphabet.
    EXPECT_TRUE(invite.toJson().contains(R"("inviterKey":")" + key('\xff').toBase64() + '"'));
    EXPECT_EQ(Invite::fromJson(invite.toJson()), invite);

    const Join join{QStringLiteral("you"), QStringLiteral("Noa"), key('\x7f')};
    EXPECT_EQ(Join::fromJson(join.toJson()), join);

    const PendingInvite pending{QStringLiteral("K7P2QX"), Date{-3}};
    // The whole text is compared, which fixes the key order and the number format: -3, not -3.0.
    EXPECT_EQ(pending.toJson(), QByteArray(R"({"code":"K7P2QX","createdAt":-3})"));
    EXPECT_EQ(PendingInvite::fromJson(pending.toJson()), pending);
}

TEST(PairingRecords, EveryKeyIsRequired) {
    const QByteArray k = key('\x02').toBase64();
    // Each refused row has a single fault; both inviter and joiner are valid roles, so the change
    // of role in the last two rows is not the cause.
    const struct {
        const char* name;
        QByteArray json;
        bool decodes;
    } cases[] = {
        {"complete", R"({"myId":"a","partnerId":"b","partnerName":"c","code":"ABCDEF","role":"inviter","partnerKey":")" + k + R"("})", true},
        {"no partnerKey", R"({"myId":"a","partnerId":"b","partnerName":"c","code":"ABCDEF","role":"inviter"})", false},
        {"null partnerKey", R"({"myId":"a","partnerId":"b","partnerName":"c","code":"ABCDEF","role":"inviter","partnerKey":null})", false},
        {"unknown role", R"({"myId":"a","partnerId":"b","partnerName":"c","code":"ABCDEF","role":"guest","partnerKey":")" + k + R"("})", false},
        {"key not Base64", R"({"myId":"a","partnerId":"b","partnerName":"c","code":"ABCDEF","role":"joiner","partnerKey":"**"})", false},
        {"no code", R"({"myId":"a","partnerId":"b","partnerName":"c","role":"joiner","partnerKey":")" + k + R"("})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pairing::fromJson(c.json).has_value(), c.decodes) << c.name;

    // These texts leave out, in turn, the invite's creation date, the join's name and the pending
    // invite's creation date.
    EXPECT_FALSE(Invite::fromJson(R"({"inviterId":"a","inviterName":"b","inviterKey":"AAAA"})"));
    EXPECT_FALSE(Join::fromJson(R"({"joinerId":"a","joinerKey":"AAAA"})"));
    EXPECT_FALSE(PendingInvite::fromJson(R"({"code":"ABCDEF"})"));
}

TEST(PairingRecords, ErrorMessages) {
    const struct {
        PairingError::Code error;
        const char* message;
    } cases[] = {
        {PairingError::invalidCode, "that code doesn't look right ♡ check it and try again"},
        {PairingError::usedCode, "that code was already used ♡ ask your love for a new one"},
        {PairingError::expiredCode, "this code has expired ♡ ask your love for a new one"},
        {PairingError::declined, "that didn't work ♡ ask your love for a new code"},
        {PairingError::emailNotSent, "couldn't send the email ♡ try again, or use your mail app"},
        {PairingError::tooManyEmails, "that's a lot of invites ♡ try again in an hour, or use your mail app"},
    };
    // The messages hold a heart outside ASCII, so the expected bytes are decoded as UTF-8 before
    // comparing.
    for (const auto& c : cases)
        EXPECT_EQ(PairingError(c.error).description(), QString::fromUtf8(c.message));
}
