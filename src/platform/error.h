#pragma once

#include <QString>

#include <exception>

namespace vm {

// The one base of every failure the app throws (through plain calls and through coroutine
// Tasks alike). A failure is named by three things, which is also how every failure line of the
// log spells it (see errorText in store/diagnostics.h): a domain (who defines the codes), a
// numeric code within that domain and a short English description.
//
// Deriving: a layer with its own failures derives a small class and picks a fixed domain, e.g.
//
//     class MailboxError : public vm::Error {
//     public:
//         enum Code { alreadyExists = 14 };
//         explicit MailboxError(Code c) : Error(QStringLiteral("VelmarinCloud"), c, text(c)) {}
//     };
//
// Catch by the most specific type you handle and by `const vm::Error&` otherwise. Errors are
// cheap to copy; they carry no payload beyond the three fields (keep extra data, such as a
// retry-after delay, as a member of the derived class).
class Error : public std::exception {
public:
    Error(QString domain, int code, QString description);

    const QString& domain() const noexcept { return domain_; }
    int code() const noexcept { return code_; }
    const QString& description() const noexcept { return description_; }

    // "<domain> <code>: <description>", UTF-8, for code that only knows std::exception.
    const char* what() const noexcept override;

private:
    QString domain_;
    int code_ = 0;
    QString description_;
    QByteArray what_;
};

// A failure of the file system (folder creation, atomic writes). The code is the
// QFileDevice::FileError value, or errno where no Qt code applies; the description names the
// file and what went wrong.
class FileError : public Error {
public:
    FileError(int code, QString description);
    static constexpr const char* domainName = "VelmarinFile";
};

} // namespace vm
