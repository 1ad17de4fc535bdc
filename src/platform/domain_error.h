#pragma once

#include <QString>
#include <stdexcept>

namespace vm {

// A failure that names its domain, a numeric code and a description: the three parts a log
// line shows for every failure.
class DomainError : public std::runtime_error {
public:
    DomainError(QString domain, int code, QString description)
        : std::runtime_error(description.toStdString()),
          domain_(std::move(domain)),
          code_(code),
          description_(std::move(description)) {}

    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QString& description() const { return description_; }

private:
    QString domain_;
    int code_;
    QString description_;
};

} // namespace vm
