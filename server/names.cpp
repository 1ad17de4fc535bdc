/*
 * Decides whether names and ids have the right shape and whether a record agrees with its own
 * name. classifyName comes first and splits a name into a NameForm; checkRecordForm then takes
 * that form with the record, checks type and required fields, and returns the owner ids the record
 * claims. The functions share only constant tables, so they can run on several threads at once.
 * Lengths count bytes, and the accepted characters are all ASCII.
 */
#include "names.h"

#include <algorithm>
#include <optional>

namespace vm::cloud {

namespace {

// Plain comparisons do not depend on the locale and are well defined for negative char values,
// unlike isalpha.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Lowercase is refused, so an id has a single spelling and can be compared as plain text.
bool isUpperHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }

// [first][rest]{0,maxRest}, checked by hand: these run on every request of every loop.
template <typename First, typename Rest>
bool shaped(std::string_view s, size_t maxLen, First first, Rest rest) {
    // The empty test must come before s[0] is read.
    if (s.empty() || s.size() > maxLen || !first(s[0]))
        return false;
    for (size_t i = 1; i < s.size(); ++i)
        if (!rest(s[i]))
            return false;
    return true;
}

// Leaves out I, O, 0 and 1. parseInvite in mail.cpp spells out the same set as a pattern, so the
// two must change together.
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

} // namespace

bool isUuid(std::string_view s) {
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < 36; ++i) {
        // These positions split 36 characters into groups of 8, 4, 4, 4 and 12. Version and
        // variant digits are not checked.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isUpperHex(s[i]))
            return false;
    }
    return true;
}

bool isInviteCode(std::string_view s) {
    if (s.size() != 6)
        return false;
    for (char c : s)
        if (kCodeAlphabet.find(c) == std::string_view::npos)
            return false;
    return true;
}

bool isFieldName(std::string_view s) {
    return shaped(s, 64, isAsciiLetter, [](char c) { return isAsciiLetter(c) || isDigit(c) || c == '_'; });
}

bool isRecordType(std::string_view s) { return isFieldName(s); }

// The first character must be a letter or digit, so "..", "-x" and "_x" are refused.
bool isRecordName(std::string_view s) {
    const auto alnum = [](char c) { return isAsciiLetter(c) || isDigit(c); };
    return shaped(s, 255, alnum, [&](char c) { return alnum(c) || c == '.' || c == '_' || c == '-'; });
}

// Unlike a record name, this may also start with a dot, underscore or dash.
bool isSubscriptionId(std::string_view s) {
    const auto ok = [](char c) { return isAsciiLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '-'; };
    return shaped(s, 128, ok, ok);
}
// A name without a dash, or with an unlisted prefix such as "my-note", is Plain. Once the prefix
// is listed the rest must fit its form: "photo-1" is an error, not a Plain name. Prefixes are
// case-sensitive.
std::variant<NameForm, Error> classifyName(std::string_view name) {
    static constexpr std::string_view prefixes[] = {"outbox", "receipts", "photo", "diag",
                                                    "invite", "join", "approval", "decline"};
    NameForm f;
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos)
        return f;
    const std::string_view prefix = name.substr(0, dash);
    if (std::find(std::begin(prefixes), std::end(prefixes), prefix) == std::end(prefixes))
        return f;
    const std::string_view rest = name.substr(dash + 1);
    const auto bad = [&](const char* form) {
        return Error::invalid(QStringLiteral("a record named %1-… must be named %2").arg(qs(prefix), QLatin1String(form)));
    };
    if (prefix == "outbox" || prefix == "receipts" || prefix == "photo" || prefix == "diag") {
        if (!isUuid(rest))
            return bad("PREFIX-UUID (uppercase)");
        f.kind = prefix == "outbox" ? NameForm::Outbox
                 : prefix == "receipts" ? NameForm::Receipts
                 : prefix == "photo" ? NameForm::Photo
                                     : NameForm::Diag;
        f.ownerId = rest;
        return f;
    }
    // A shorter rest yields a shorter code, which isInviteCode then refuses.
    f.code = rest.substr(0, 6);
    if (!isInviteCode(f.code))
        return bad("PREFIX-CODE… with an invite code");
    // For "join-ABC234-3" the rest is "ABC234-3", the code "ABC234" and the tail "-3", which gives
    // slot 3.
    const std::string_view tail = rest.substr(std::min<size_t>(6, rest.size()));
    if (prefix == "invite" || prefix == "approval") {
        if (!tail.empty())
            return bad("PREFIX-CODE");
        f.kind = prefix == "invite" ? NameForm::Invite : NameForm::Approval;
        return f;
    }
    if (prefix == "join") {
        if (tail.size() != 2 || tail[0] != '-' || tail[1] < '0' || tail[1] > '4')
            return bad("join-CODE-n, n from 0 to 4");
        f.kind = NameForm::Join;
        f.slot = tail[1] - '0';
        return f;
    }
    // The empty test guards tail[0]; the UUID starts after the tail's dash.
    if (tail.empty() || tail[0] != '-' || !isUuid(tail.substr(1)))
        return bad("decline-CODE-UUID");
    f.kind = NameForm::Decline;
    f.ownerId = tail.substr(1);
    return f;
}
// Checks run both ways: the name dictates the type, and a type tied to a form is refused under
// other names. A Photo record named "my-note" fails although that name alone is fine.
std::variant<std::vector<std::string>, Error> checkRecordForm(const Record& r, const NameForm& form) {
    // Outbox is missing here because it fits two kinds, so it has its own test below.
    static constexpr std::pair<std::string_view, NameForm::Kind> typeKind[] = {
        {"Photo", NameForm::Photo}, {"Invite", NameForm::Invite}, {"Join", NameForm::Join},
        {"Approval", NameForm::Approval}, {"Decline", NameForm::Decline}};
    const auto needType = [&](std::string_view type) -> std::optional<Error> {
        if (r.type != type)
            return Error::invalid(QStringLiteral("a record named %1 must be of type %2").arg(qs(r.name), qs(type)));
        return std::nullopt;
    };
    const auto needUuidField = [&](std::string_view key) -> std::variant<std::string, Error> {
        const std::string* v = stringField(r, key);
        if (!v || !isUuid(*v))
            return Error::invalid(QStringLiteral("a %1 record needs a string field \"%2\" holding an uppercase UUID")
                                      .arg(qs(r.type), qs(key)));
        return *v;
    };

    // Types that belong to a name form may not appear under another name.
    if (r.type == "Outbox" && form.kind != NameForm::Outbox && form.kind != NameForm::Receipts)
        return Error::invalid("an Outbox record must be named outbox-UUID or receipts-UUID");
    for (const auto& [type, kind] : typeKind)
        if (r.type == type && kind != form.kind)
            return Error::invalid(QStringLiteral("a %1 record has a name outside its form").arg(qs(r.type)));

    std::vector<std::string> claims;
    const std::string* ownerField = stringField(r, "ownerId");
    switch (form.kind) {
    case NameForm::Outbox:
    case NameForm::Receipts:
    case NameForm::Photo: {
        if (auto e = needType(form.kind == NameForm::Photo ? "Photo" : "Outbox"))
            return *e;
        // A receipts record carries its UUID plus ".receipts" in ownerId, while its claim is the
        // bare UUID.
        const std::string want = form.kind == NameForm::Receipts ? form.ownerId + ".receipts" : form.ownerId;
        if (!ownerField || *ownerField != want)
            return Error::invalid(QStringLiteral("\"ownerId\" must be the string \"%1\"").arg(qs(want)));
        claims.push_back(form.ownerId);
        return claims;
    }
    // The name's UUID is claimed whatever ownerId says; a different UUID there becomes a second
    // claim below.
    case NameForm::Diag:
        claims.push_back(form.ownerId);
        break;
    case NameForm::Invite:
    case NameForm::Join: {
        if (auto e = needType(form.kind == NameForm::Invite ? "Invite" : "Join"))
            return *e;
        auto id = needUuidField(form.kind == NameForm::Invite ? "inviterId" : "joinerId");
        if (auto* e = std::get_if<Error>(&id))
            return *e;
        claims.push_back(std::get<std::string>(std::move(id)));
        break;
    }
    // joinerId must be a UUID but is not claimed here, unlike in a Join record.
    case NameForm::Approval: {
        if (auto e = needType("Approval"))
            return *e;
        auto id = needUuidField("joinerId");
        if (auto* e = std::get_if<Error>(&id))
            return *e;
        break;
    }
    // The joiner's UUID in the name is not claimed either.
    case NameForm::Decline:
        if (auto e = needType("Decline"))
            return *e;
        break;
    case NameForm::Plain:
        break;
    }
    // Stricter than the step below: a Metric's ownerId must be a bare UUID, with no ".receipts"
    // suffix.
    if (r.type == "Metric") {
        if (!ownerField || !isUuid(*ownerField))
            return Error::invalid("a Metric record needs a string field \"ownerId\" holding an uppercase UUID");
    }
    // Any other record that names an owner claims it, so nobody can write in another's name.
    if (ownerField) {
        std::string_view id = *ownerField;
        constexpr std::string_view receipts = ".receipts";
        // Stripping the 9-character suffix turns a 45-character "UUID.receipts" into its
        // 36-character UUID, so both spellings claim the same owner.
        if (id.size() >= receipts.size() && id.substr(id.size() - receipts.size()) == receipts)
            id.remove_suffix(receipts.size());
        // An ownerId that is no UUID adds no claim and is no error here; one already claimed is
        // not repeated.
        if (isUuid(id) && std::find(claims.begin(), claims.end(), id) == claims.end())
            claims.emplace_back(id);
    }
    return claims;
}

} // namespace vm::cloud
