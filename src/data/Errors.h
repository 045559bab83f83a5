#pragma once

#include <QString>
#include <stdexcept>

namespace lumaro {

// Base of every error the program raises on purpose; the message is what the user reads.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A statement refused by the database server. message() is the server's own text.
class DbError : public Error
{
public:
    DbError(const QString& serverMessage, const QString& nativeCode = {})
        : Error(serverMessage)
        , m_nativeCode(nativeCode)
    {
    }
    QString nativeCode() const { return m_nativeCode; }

private:
    QString m_nativeCode;
};

// A dataset used against its state (posting while browsing, editing an empty list, ...).
class DatasetError : public Error
{
public:
    using Error::Error;
};

// An UPDATE or DELETE by key that found the row no longer as it was read: another terminal
// changed or removed it since.
class ChangedElsewhereError : public DatasetError
{
public:
    using DatasetError::DatasetError;
};

} // namespace lumaro
