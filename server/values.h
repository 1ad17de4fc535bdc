#pragma once

#include "errors.h"

#include <QJsonObject>
#include <QString>
#include <string_view>
#include <variant>

namespace vm::cloud {

inline constexpr qsizetype kMaxBodyBytes = 32 * 1024 * 1024;
inline constexpr qsizetype kMaxAssetBytes = 20 * 1024 * 1024;
inline constexpr qsizetype kMaxPlainFieldBytes = 1024 * 1024; // all non-asset fields of a record
inline constexpr int kMaxFields = 64;
inline constexpr int kMaxBatch = 100;
inline constexpr int kMaxPage = 100;

// Seconds since 2001-01-01 00:00:00 UTC, the date form every client speaks.
double nowReferenceSeconds();

bool isUuid(QStringView s);        // uppercase 8-4-4-4-12 hex
bool isInviteCode(QStringView s);  // six symbols of the invite alphabet
bool isFieldName(QStringView s);
bool isRecordType(QStringView s);
bool isRecordName(QStringView s);
bool isSubscriptionId(QStringView s);

struct Record {
    QString type;
    QString name;
    QJsonObject fields; // name -> {"type": ..., "value": ...}, values in canonical form
    double created = 0;
    double modified = 0;
    QString creator; // account hash; never sent to clients
};

QJsonObject recordToJson(const Record& r);

// A record of a save request: checks names, field names, types, values and sizes and returns the
// record with every value in canonical form.
std::variant<Record, Error> parseRecord(const QJsonValue& v);

// A typed value {"type", "value"} in canonical form; `queryable` limits the types to those an
// equality filter may use.
std::variant<QJsonObject, Error> parseTypedValue(const QJsonValue& v, bool queryable);

// Equality of two canonical typed values as an equality filter sees it (same type, same value;
// numbers compared as numbers, never through rounded text).
bool sameTypedValue(const QJsonObject& a, const QJsonObject& b);
// A text key of a queryable typed value: equal keys exactly when sameTypedValue; empty for the
// types a filter cannot use.
QString typedValueKey(const QJsonObject& typed);

// Strict request text: valid UTF-8 (no overlong forms, no encoded surrogates) and \u escapes
// only as whole surrogate pairs, so no lone surrogate reaches a stored string.
bool isStrictJsonText(std::string_view text);

// Every {"type": "int64", "value": …} in the text holds a plain integer token in range (the
// main JSON parser turns 1e3 or 2.0 into integers and cannot tell).
bool int64ValuesArePlainIntegers(std::string_view text);

// What a record name says about the record: its kind and the ids it carries.
struct NameForm {
    enum Kind { Plain, Outbox, Receipts, Photo, Diag, Invite, Join, Approval, Decline } kind = Plain;
    QString ownerId; // outbox/receipts/photo/diag: the owner; decline: the declined joiner
    QString code;    // pairing records
    int slot = -1;   // join
    bool isPairing() const { return kind == Invite || kind == Join || kind == Approval || kind == Decline; }
};

std::variant<NameForm, Error> classifyName(const QString& name);

// The checks a record must pass against its own name: type and required fields. Returns the
// owner ids the record uses (claims), or an error.
std::variant<QStringList, Error> checkRecordForm(const Record& r, const NameForm& form);

// A string field of a record, or a null string when absent or of another type.
QString stringField(const Record& r, const QString& key);

} // namespace vm::cloud
