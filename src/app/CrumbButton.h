#pragma once

#include <QAbstractButton>

// One breadcrumb of the path bar around any label widget (a name, or the root's symbol), which
// it takes over: monospaced, bold and in the primary colour for the current folder (which can't
// be clicked), regular and secondary otherwise, with a faint rounded fill under the pointer.
class CrumbButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CrumbButton(QWidget* label, QWidget* parent = nullptr);

    QWidget* label() const { return m_label; }
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    bool isHovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();

    QWidget* m_label;
    bool m_current = false;
    bool m_hovering = false;
};
