#pragma once

#include <QString>
#include <string>

namespace vm::cloud {

// The record database's numeric error codes, as clients see them in every error answer.
enum class Code : int {
    RecordDamaged = 1, // its stored data was lost or changed outside the service
    NetworkFailure = 4,
    ServiceUnavailable = 6,
    RateLimited = 7,
    NotAuthenticated = 9,
    PermissionFailure = 10,
    UnknownItem = 11,
    InvalidArguments = 12,
    ServerRecordChanged = 14,
    Cancelled = 20,
    ZoneBusy = 23,
    QuotaExceeded = 25,
};

struct Error {
    Code code = Code::InvalidArguments;
    QString reason;
    double retryAfter = 0; // seconds; only for 6, 7 and 23
    int httpStatus = 0;    // 0: the status that belongs to the code

    static Error invalid(QString why) { return {Code::InvalidArguments, std::move(why)}; }
    static Error denied(QString why) { return {Code::PermissionFailure, std::move(why)}; }
    static Error unknown(QString why) { return {Code::UnknownItem, std::move(why)}; }
    static Error taken(QString why) { return {Code::ServerRecordChanged, std::move(why)}; }

    static bool carriesRetryAfter(Code c) {
        return c == Code::ServiceUnavailable || c == Code::RateLimited || c == Code::ZoneBusy;
    }

    int status() const {
        if (httpStatus)
            return httpStatus;
        switch (code) {
        case Code::ServiceUnavailable:
        case Code::ZoneBusy: return 503;
        case Code::RateLimited: return 429;
        case Code::NotAuthenticated: return 401;
        case Code::PermissionFailure: return 403;
        case Code::UnknownItem: return 404;
        case Code::ServerRecordChanged: return 409;
        case Code::QuotaExceeded: return 413;
        case Code::RecordDamaged: return 500;
        default: return 400;
        }
    }

    // {"code", "reason"[, "retryAfter"]} as JSON text (values.cpp).
    std::string json() const;
};

inline const Error kStorageFailure{Code::ServiceUnavailable, "storage failure", 1.0};

} // namespace vm::cloud
