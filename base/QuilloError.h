// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <QString>

#include <new>
#include <stdexcept>

// Errors travel as exceptions carrying the text the user sees. Whatever a handler lets escape is
// shown by the application's error display and the program goes on.
class QuilloError : public std::runtime_error {
public:
    explicit QuilloError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// An operation that is not possible in the object's present state.
class InvalidOperationError : public QuilloError {
public:
    using QuilloError::QuilloError;
};

// The text the user sees for the exception being handled; call it only inside a catch block.
inline QString currentErrorMessage() {
    try {
        throw;
    } catch (const QuilloError& error) {
        return error.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
