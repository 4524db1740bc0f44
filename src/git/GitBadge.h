#pragma once

#include "GitRepoInfo.h"

#include <QColor>
#include <QWidget>

// The capsule after the breadcrumbs that names the checked-out branch and commit: green on the
// default branch, blue otherwise; marked with a checkmark when the user asked for differences
// that do not rely on colour.
class GitBadge : public QWidget {
    Q_OBJECT

public:
    explicit GitBadge(const GitRepoInfo& info, QWidget* parent = nullptr);

    const GitRepoInfo& info() const { return m_info; }
    void setInfo(const GitRepoInfo& info);

    bool isOnDefaultBranch() const;
    bool isMarked() const;
    QColor tint() const;
    // The branch, or "detached"; longer than 28 characters: the first 14, "…", the last 13.
    QString displayName() const;
    QString toolTipText() const;
    QString accessibleValue() const;

    // "checkmark" when marked, otherwise "arrow.triangle.branch".
    QString symbolName() const;

    // Whether the user asked for differences that do not rely on colour (the application's
    // settings: the Linux desktop has no such switch).
    static bool differentiateWithoutColor();
    static void setDifferentiateWithoutColor(bool on);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Shows the tooltip as plain text: branch names and paths come from the server.
    bool event(QEvent* event) override;
    void refresh();
    QFont nameFont() const;
    int symbolSize() const;

    GitRepoInfo m_info;
};
