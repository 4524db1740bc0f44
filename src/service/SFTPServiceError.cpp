/*
 * Builds SFTPServiceError values through named factories that set the code and only the fields
 * that code's message reads: fileTooLarge keeps two byte counts, alreadyExists, unsafeFilename and
 * notRegularFile keep an entry name, and the rest keep only the code. description() turns the code
 * into the sentence shown to the user, and what() into a short fixed text.
 */
#include "SFTPServiceError.h"

#include "DisplayFormat.h"

// Both values are byte counts, shown through DisplayFormat::byteCount. From readFile, size is the
// stat size, or the number of bytes read so far once they pass the limit.
SFTPServiceError SFTPServiceError::fileTooLarge(quint64 size, quint64 limit) {
    SFTPServiceError error(Code::fileTooLarge);
    error.m_size = size;
    error.m_limit = limit;
    return error;
}

// The name goes into the message exactly as given, between quotation marks.
SFTPServiceError SFTPServiceError::unsafeFilename(const QString& name) {
    SFTPServiceError error(Code::unsafeFilename);
    error.m_name = name;
    return error;
}

// Callers in the service pass RemotePath::lastComponent of the path, so the message names only the
// final component.
SFTPServiceError SFTPServiceError::alreadyExists(const QString& name) {
    SFTPServiceError error(Code::alreadyExists);
    error.m_name = name;
    return error;
}

SFTPServiceError SFTPServiceError::notConnected() {
    return SFTPServiceError(Code::notConnected);
}

SFTPServiceError SFTPServiceError::privateKeyInvalid() {
    return SFTPServiceError(Code::privateKeyInvalid);
}

SFTPServiceError SFTPServiceError::notRegularFile(const QString& name) {
    SFTPServiceError error(Code::notRegularFile);
    error.m_name = name;
    return error;
}

SFTPServiceError SFTPServiceError::agentNotRunning() {
    return SFTPServiceError(Code::agentNotRunning);
}

SFTPServiceError SFTPServiceError::agentHoldsNoKeys() {
    return SFTPServiceError(Code::agentHoldsNoKeys);
}

SFTPServiceError SFTPServiceError::agentKeysRefused() {
    return SFTPServiceError(Code::agentKeysRefused);
}

// Every Code value has its own case, so the end of the switch is reached only by a value outside
// the enum.
QString SFTPServiceError::description() const {
    switch (m_code) {
    case Code::fileTooLarge:
        return QStringLiteral("This file is ") + DisplayFormat::byteCount(m_size) +
               QStringLiteral(" — larger than the ") + DisplayFormat::byteCount(m_limit) +
               QStringLiteral(" limit for in-app editing.");
    case Code::unsafeFilename:
        return QStringLiteral("The server returned an unsafe filename (“") + m_name +
               QStringLiteral("”) and it was refused.");
    case Code::alreadyExists:
        return QStringLiteral("“") + m_name + QStringLiteral("” already exists here.");
    case Code::notConnected:
        return QStringLiteral("Not connected to a server.");
    case Code::privateKeyInvalid:
        return QStringLiteral("That private key couldn’t be loaded. It must be an OpenSSH ed25519 "
                              "or RSA key; if it’s encrypted, check the passphrase.");
    case Code::notRegularFile:
        return QStringLiteral("“") + m_name +
               QStringLiteral("” isn’t a regular file (it’s a device, pipe or socket), so it "
                              "can’t be read.");
    case Code::agentNotRunning:
        return QStringLiteral(
            "No SSH agent is running. Start one, or sign in with a password or a key file.");
    case Code::agentHoldsNoKeys:
        return QStringLiteral("The SSH agent holds no keys. Add one with ssh-add.");
    case Code::agentKeysRefused:
        return QStringLiteral("The server accepted none of the keys in the SSH agent.");
    }
    Q_UNREACHABLE();
}

// Only string literals are returned, so the pointer stays valid and nothing here can throw. A code
// outside the enum gets the generic text instead of being treated as unreachable.
const char* SFTPServiceError::what() const noexcept {
    switch (m_code) {
    case Code::fileTooLarge:
        return "file too large";
    case Code::unsafeFilename:
        return "unsafe filename";
    case Code::alreadyExists:
        return "already exists";
    case Code::notConnected:
        return "not connected";
    case Code::privateKeyInvalid:
        return "private key invalid";
    case Code::notRegularFile:
        return "not a regular file";
    case Code::agentNotRunning:
        return "no SSH agent";
    case Code::agentHoldsNoKeys:
        return "SSH agent holds no keys";
    case Code::agentKeysRefused:
        return "no agent key accepted";
    }
    return "service error";
}
