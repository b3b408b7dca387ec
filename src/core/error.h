// The exception that ends a command and reaches the application's error box with its message.
#pragma once

#include <QString>
#include <stdexcept>

namespace ktm {

class KtmError : public std::runtime_error
{
public:
    explicit KtmError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace ktm
