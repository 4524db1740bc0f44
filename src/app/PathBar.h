#pragma once

#include <QWidget>

class CircleButton;
class CrumbButton;
class GitBadge;
class QAccessibleInterface;
class QHBoxLayout;
class QScrollArea;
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
    struct Crumb {
        QString path;
        QWidget* separator;
        CrumbButton* button;
    };

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The breadcrumbs from the root crumb, then the git badge; scrolled sideways when long.
    QScrollArea* buildCrumbArea();
    QWidget* buildBusyIndicator();
    void updateCrumbs();
    void updateBusy();
    void updateBadge();
    void fitCrumbArea();
    static QAccessibleInterface* accessibleInterface(const QString& className, QObject* object);

    SFTPBrowser& m_browser;
    CircleButton* m_parentButton;
    CircleButton* m_refreshButton;
    QScrollArea* m_crumbArea;
    QWidget* m_crumbRow;
    QHBoxLayout* m_crumbLayout;
    CrumbButton* m_rootCrumb;
    QVector<Crumb> m_crumbs;
    QWidget* m_badgeHolder;
    GitBadge* m_badge = nullptr;
    QWidget* m_busyHolder;
};
