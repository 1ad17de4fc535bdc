/*
 * Builds the text of what() once, at construction, so what() itself cannot fail.
 */
#include "platform/error.h"

namespace vm {

// what_ must be initialised last: it reads the members, because the parameters are already moved
// from.
Error::Error(QString domain, int code, QString description)
    : domain_(std::move(domain)), code_(code), description_(std::move(description)),
      what_((domain_ + u' ' + QString::number(code_) + QStringLiteral(": ") + description_).toUtf8()) {}

const char* Error::what() const noexcept { return what_.constData(); }

FileError::FileError(int code, QString description)
    : Error(QString::fromLatin1(domainName), code, std::move(description)) {}

} // namespace vm
