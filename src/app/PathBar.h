#pragma once

#include <QWidget>

class SFTPBrowser;

// Where the user is: the parent button, the breadcrumbs from the server's root (with the git badge
// after them), a busy indicator while a listing runs, and the refresh button.
class PathBar : public QWidget {
    Q_OBJECT

public:
    explicit PathBar(SFTPBrowser& browser, QWidget* parent = nullptr);

    // The (name, path) crumbs of a path: "/a//b/" gives (a, /a) and (b, /a/b).
    static QVector<QPair<QString, QString>> crumbs(const QString& path);

private:
    SFTPBrowser& m_browser;
};
