#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// The account's home folder as the password database names it (which libssh reads, not $HOME)
// seen as an empty temporary folder by this thread and the threads it starts from now on, in a
// private mount namespace; nothing outside the test sees it. Needs root.
class PrivateAccountHome {
public:
    PrivateAccountHome() = default;
    PrivateAccountHome(const PrivateAccountHome&) = delete;
    PrivateAccountHome& operator=(const PrivateAccountHome&) = delete;
    ~PrivateAccountHome() {
        if (!m_home.isEmpty())
            ::umount2(m_home.constData(), MNT_DETACH);
    }

    bool enter(QString* error) {
        const passwd* account = ::getpwuid(::getuid());
        if (!account || !m_folder.isValid()) {
            *error = QStringLiteral("no home folder to replace");
            return false;
        }
        const QByteArray home = account->pw_dir;
        // Private, so that the mount below never reaches the rest of the machine.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(QFile::encodeName(m_folder.path()).constData(), home.constData(), nullptr,
                    MS_BIND, nullptr) != 0) {
            *error = QStringLiteral("cannot replace the home folder: ") +
                     QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_home = home;
        return true;
    }

    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_home;
};
